#include "tools/gallery/gallery.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <sstream>

#include "app/shared/app_choice_picker.h"
#include "app/shared/app_dialog.h"
#include "app/shared/app_dropdown.h"
#include "app/shared/app_icon_button.h"
#include "app/shared/app_switch.h"
#include "app/shared/app_pane_icon.h"
#include "app/shared/app_select_field.h"
#include "app/shared/fingerprint_text.h"
#include "app/shared/product_feedback.h"
#include "app/shared/qr_code.h"
#include "app/shared/section_scaffold.h"
#include "app/shared/setting_row.h"
#include "app/shared/sidebar_item.h"
#include "app/shared/skeleton.h"
#include "app/shared/toolbar_pill.h"
#include "ui/qt/qt_canvas.h"
#include "ui/qt/qt_text_shaper.h"

namespace corvane::gallery {
using namespace ui;

const char* stateName(GalleryState s) {
  switch (s) {
    case GalleryState::normal: return "normal";
    case GalleryState::hovered: return "hovered";
    case GalleryState::pressed: return "pressed";
    case GalleryState::focused: return "focused";
    case GalleryState::disabled: return "disabled";
  }
  return "?";
}

namespace {

std::function<void()> action(bool disabled) {
  if (disabled) return {};
  return [] {};
}

std::vector<SelectOption<std::string>> options(int n) {
  std::vector<SelectOption<std::string>> out;
  const char* names[] = {"Graphite", "Dusk", "Midnight", "Slate", "Forest", "Ember", "Paper", "Mist", "Plum", "Night"};
  for (int i = 0; i < n; ++i) out.push_back({names[i], names[i], true, std::nullopt, {}, i == 1 ? std::optional<std::string>("dark") : std::nullopt});
  return out;
}

ViewPtr selectField(bool disabled, int n) {
  std::function<void(const std::string&)> changed;
  if (!disabled) changed = [](const std::string&) {};
  return make<AppSelectField<std::string>>({.value = "Dusk", .options = options(n), .onChanged = changed, .width = 180.0});
}

// Opens the first menu anchor's menu by tapping the subject.
void tapSubject(ViewTester& t) {
  t.tap(t.one(t.byKey(Key("gallery-subject"))));
  t.pump();
  t.pump();
}

ViewPtr menuRows(bool disabled) {
  return make<Column>(
      {.mainAxisSize = MainAxisSize::min,
       .children = {make<AppMenuItem>({.icon = AppGlyph::copy, .label = "Copy", .note = "Ctrl+C", .onTap = action(disabled)}),
                    make<AppMenuItem>({.icon = AppGlyph::check, .label = "Selected row", .description = "With a second line",
                                       .selected = true, .onTap = action(disabled)}),
                    make<AppMenuDivider>({}),
                    make<AppMenuItem>({.icon = AppGlyph::remove, .label = "Delete", .onTap = action(disabled), .danger = true})}});
}

ViewPtr dropdown(bool disabled) {
  return make<AppDropdown>(
      {.items = {make<AppMenuItem>({.icon = AppGlyph::refresh, .label = "Reload", .onTap = action(disabled)}),
                 make<AppMenuDivider>({}),
                 make<AppSubmenuItem>({.label = "Move to",
                                       .children = {make<AppMenuItem>({.label = "Left pane", .onTap = action(disabled)})},
                                       .icon = AppGlyph::chevronRight,
                                       .trailing = make<AppIcon>({.glyph = AppGlyph::chevronRight, .size = 16}),
                                       .width = 220}),
                 make<AppMenuItem>({.icon = AppGlyph::close, .label = "Close pane", .onTap = action(disabled)})},
       .builder = [](BuildContext&, MenuController& m) -> ViewPtr {
         return make<AppIconButton>({.icon = AppGlyph::more, .onPressed = [&m] { m.isOpen() ? m.close() : m.open(); }, .tooltip = "More"});
       }});
}

ViewPtr dialogOpener(bool disabled) {
  return make<Builder>({.builder = [disabled](BuildContext& ctx) -> ViewPtr {
    BuildContext* c = &ctx;
    return make<ToolbarPill>({.content = text("Open dialog", AppType::body({.color = ToolbarPill::tint(!disabled, false)})),
                              .onTap = disabled ? std::function<void()>() : std::function<void()>([c] {
                                showAppDialog(*c, [](BuildContext&) {
                                  return make<SizedBox>({.width = 200.0, .height = 60.0,
                                                         .child = coloredBox(AppMenu::fill(), make<Center>({.child = text("Dialog", AppType::body({.color = AppPalette::textPrimary()}))}))});
                                }).ignore();
                              })});
  }});
}

// One application object on the offscreen platform (unless the environment
// names another), made on first use.
void ensureQtApplication() {
  if (QCoreApplication::instance()) return;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string runtime = QDir::tempPath().toStdString() + "/corvane-gallery-runtime";
  QDir().mkpath(QString::fromStdString(runtime));
  QFile::setPermissions(QString::fromStdString(runtime), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  static int argc = 1;
  static char name[] = "corvane-gallery";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);  // lives as long as the process
  (void)app;
}

// Paints the tester's current scene into a PNG; true when every pixel is the same.
bool paintPng(ViewTester& t, Size size, const std::string& path) {
  QImage image(int(size.width), int(size.height), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QtCanvas canvas(painter);
    paintScene(canvas, t.binding().renderView().scene());
  }
  image.save(QString::fromStdString(path), "PNG");
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != first) return false;
    }
  }
  return true;
}

}  // namespace

bool paintScenePng(ViewTester& t, Size size, const std::string& path) { return paintPng(t, size, path); }

std::vector<GalleryEntry> galleryEntries() {
  std::vector<GalleryEntry> e;
  e.push_back({"menu-rows", {320, 160}, menuRows});
  e.push_back({"menu-search", {320, 60}, [](bool) -> ViewPtr {
                 static TextEditingController query;
                 static FocusNode node("gallery search");
                 return make<AppMenuSearchField>({.controller = &query, .focusNode = &node});
               }});
  e.push_back({"field-label", {200, 40}, [](bool) { return make<FieldLabel>({"Display name"}); }});
  e.push_back({"select-field", {320, 80}, [](bool d) { return selectField(d, 4); }});
  e.push_back({"select-field-open", {360, 420}, [](bool d) { return selectField(d, 10); }, tapSubject});
  e.push_back({"dropdown-open", {360, 240}, dropdown, tapSubject});
  e.push_back({"choice-picker", {720, 120}, [](bool d) -> ViewPtr {
                 std::function<void(const std::string&)> changed;
                 if (!d) changed = [](const std::string&) {};
                 return make<AppChoicePicker<std::string>>({.value = "Dusk", .options = options(5), .onChanged = changed,
                                                            .overflowLabel = "More machines", .tileSize = {150, 40}});
               }});
  e.push_back({"dialog", {400, 240}, dialogOpener, tapSubject});
  e.push_back({"setting-row", {480, 80}, [](bool d) {
                 return make<SettingRow>({.title = "Automatic tab names", .control = make<ToolbarPill>({.content = text("On"), .onTap = action(d), .on = true})});
               }});
  e.push_back({"setting-row-card", {480, 120}, [](bool d) {
                 return make<SettingRow>({.title = "Background", .description = "Shown behind the panes",
                                          .control = selectField(d, 3)});
               }});
  e.push_back({"switches", {160, 50}, [](bool d) -> ViewPtr {
                 std::function<void(bool)> changed;
                 if (!d) changed = [](bool) {};
                 return make<Row>({.mainAxisSize = MainAxisSize::min,
                                   .spacing = 12,
                                   .children = {make<AppSwitch>({.value = true, .onChanged = changed, .label = "On"}),
                                                make<AppSwitch>({.value = false, .onChanged = changed, .label = "Off"})}});
               }});
  e.push_back({"icon-button", {120, 60}, [](bool d) { return make<AppIconButton>({.icon = AppGlyph::close, .onPressed = action(d), .tooltip = "Close"}); }});
  e.push_back({"icon-button-busy", {120, 60}, [](bool d) { return make<AppIconButton>({.icon = AppGlyph::refresh, .onPressed = action(d), .tooltip = "Retry", .busy = true}); }});
  e.push_back({"toolbar-pills", {360, 60}, [](bool d) {
                 return make<Row>({.mainAxisSize = MainAxisSize::min, .spacing = 8, .children = {
                     make<ToolbarPill>({.content = text("Errors", AppType::body({.color = ToolbarPill::tint(!d, true)})), .onTap = action(d), .on = true}),
                     make<ToolbarPill>({.content = text("Export", AppType::body({.color = ToolbarPill::tint(!d, false)})), .onTap = action(d), .outlined = true})}});
               }});
  e.push_back({"tab-pills", {360, 60}, [](bool d) {
                 return make<Row>({.mainAxisSize = MainAxisSize::min, .children = {
                     make<AppTabPill>({.label = "Swarm", .selected = true, .onTap = action(d)}),
                     make<AppTabPill>({.label = "Backlog", .onTap = action(d)})}});
               }});
  e.push_back({"rating-stars", {200, 40}, [](bool) {
                 return make<Row>({.mainAxisSize = MainAxisSize::min, .children = {
                     make<AppRatingStar>({.fraction = 1, .outline = AppPalette::textSecondary(), .size = 20}),
                     make<AppRatingStar>({.fraction = 0.5, .outline = AppPalette::textSecondary(), .size = 20}),
                     make<AppRatingStar>({.fraction = 0, .outline = AppPalette::textSecondary(), .size = 20})}});
               }});
  e.push_back({"sidebar", {240, 140}, [](bool d) {
                 return make<SizedBox>({.width = 220.0, .child = make<Column>({.mainAxisSize = MainAxisSize::min, .children = {
                     make<RailSectionHeader>({"Settings"}),
                     make<SidebarItem>({.label = "Appearance", .onTap = action(d), .icon = AppGlyph::settings, .selected = true}),
                     make<SidebarItem>({.label = "A label long enough to fade at its end", .onTap = action(d), .icon = AppGlyph::info,
                                        .trailing = make<AppIcon>({.glyph = AppGlyph::more, .size = 14}), .trailingWidth = 22})}})});
               }});
  e.push_back({"skeletons", {320, 240}, [](bool) {
                 return make<SizedBox>({.width = 300.0, .child = make<Column>({.mainAxisSize = MainAxisSize::min, .children = {
                     make<SkeletonText>({.style = AppType::title(), .widthFactor = 0.5}),
                     make<SkeletonList>({.rowCount = 3, .semanticLabel = "Loading"})}})});
               }});
  e.push_back({"fingerprint", {420, 80}, [](bool) { return make<FingerprintText>({.fingerprint = "7F3A·C21B·99E0", .large = true}); }});
  e.push_back({"qr-code", {200, 200}, [](bool) { return make<QrCodeView>({.data = "corvane://join/7F3AC21B", .size = 160, .semanticLabel = "Join code"}); }});
  e.push_back({"command-row", {420, 60}, [](bool d) {
                 return make<SizedBox>({.width = 400.0, .child = make<CommandRow>({.command = "corvane login", .onTap = action(d)})});
               }});
  e.push_back({"empty-state", {360, 220}, [](bool) {
                 return make<EmptyState>({.icon = AppGlyph::search, .title = "No matches", .message = "Try another word."});
               }});
  e.push_back({"section-scaffold", {480, 240}, [](bool) {
                 return make<SizedBox>({.width = 460.0, .height = 220.0, .child = make<SectionScaffold>({.title = "Appearance", .subtitle = "Theme and background",
                                                                                                         .body = make<SectionHeading>({"Theme"})})});
               }});
  e.push_back({"pane-icons", {240, 40}, [](bool) {
                 std::vector<ViewPtr> icons;
                 for (int s = 0; s <= int(AppPaneSymbol::expandLeft); ++s) {
                   icons.push_back(make<AppPaneIcon>({.symbol = AppPaneSymbol(s), .color = AppPalette::textPrimary(), .size = 20}));
                 }
                 return make<Row>({.mainAxisSize = MainAxisSize::min, .spacing = 8, .children = icons});
               }});
  e.push_back({"product-feedback", {720, 160}, [](bool) {
                 return make<ProductFeedback>({.send = [](std::string, std::string) { return readyVoid(); }});
               }});
  return e;
}

bool GalleryShot::blank() const {
  for (const PaintOp& op : ops) {
    switch (op.kind) {
      case PaintOp::Kind::paragraph:
      case PaintOp::Kind::path:
      case PaintOp::Kind::line:
      case PaintOp::Kind::circle:
      case PaintOp::Kind::image: return false;
      case PaintOp::Kind::rect:
      case PaintOp::Kind::rrect:
        if (op.paint.color != background) return false;
        break;
      default: break;
    }
  }
  return true;
}

GalleryShot renderShot(const GalleryEntry& entry, bool dark, GalleryState state, const std::optional<std::string>& pngDir) {
  if (pngDir) ensureQtApplication();
  AppTheme::brightness().setValue(dark ? Brightness::dark : Brightness::light);
  AppTheme::palette().setValue(dark ? CorvanePalette::graphite : CorvanePalette::cloud);
  GalleryShot shot;
  shot.control = entry.name;
  shot.theme = dark ? "dark" : "light";
  shot.state = stateName(state);
  shot.size = entry.size;
  shot.background = AppPalette::windowBg();
  {
    ViewTester t(entry.size);
    // The tester puts its own shaper back when it goes.
    if (pngDir) setTextShaper(std::make_shared<QtTextShaper>());
    ViewPtr subject = make<SizedBox>({.child = entry.build(state == GalleryState::disabled), .key = Key("gallery-subject")});
    t.mount(make<BrightnessScope>(
        {.child = make<Navigator>({.home = coloredBox(shot.background,
                                                      make<Padding>({.padding = EdgeInsets::all(10),
                                                                     .child = make<Align>({.alignment = Alignment::topLeft(),
                                                                                           .child = subject})}))})}));
    if (entry.after) entry.after(t);
    Rect at = t.rectOf(t.one(t.byKey(Key("gallery-subject"))));
    switch (state) {
      case GalleryState::hovered: t.hover(at.center()); break;
      case GalleryState::pressed:
        t.sendPointer({.kind = PointerEventKind::down, .pointer = 9000, .buttons = kPrimaryButton, .position = at.center()});
        break;
      case GalleryState::focused: t.pressKey(LogicalKey::tab()); break;
      default: break;
    }
    t.pump();
    t.pump();
    shot.ops = t.paintOps();
    shot.overflow = t.diagnostics();
    for (const BuildFailure& f : t.buildFailures()) shot.buildFailures.push_back(f.view + ": " + f.message);
    if (pngDir) {
      shot.png = *pngDir + "/" + shot.name() + ".png";
      shot.imageBlank = paintPng(t, entry.size, shot.png);
    }
  }
  AppTheme::brightness().setValue(Brightness::dark);
  AppTheme::palette().setValue(CorvanePalette::graphite);
  return shot;
}

std::vector<GalleryShot> renderGallery(const std::optional<std::string>& pngDir) {
  std::vector<GalleryShot> shots;
  for (const GalleryEntry& e : galleryEntries()) {
    for (bool dark : {false, true}) {
      for (GalleryState s : {GalleryState::normal, GalleryState::hovered, GalleryState::pressed, GalleryState::focused,
                             GalleryState::disabled}) {
        shots.push_back(renderShot(e, dark, s, pngDir));
      }
    }
  }
  return shots;
}

std::string shotProblems(const GalleryShot& shot) {
  std::ostringstream out;
  if (shot.imageBlank) out << shot.name() << ": blank image\n";
  for (const LayoutDiagnostic& d : shot.overflow) out << shot.name() << ": overflow " << d.renderObject << ": " << d.message << "\n";
  for (const std::string& f : shot.buildFailures) out << shot.name() << ": build failed: " << f << "\n";
  return out.str();
}

std::string describeScene(const GalleryShot& shot) {
  std::ostringstream out;
  out << shot.name() << " " << shot.size.width << "x" << shot.size.height << "\n";
  for (const PaintOp& op : shot.ops) {
    if (op.kind == PaintOp::Kind::save || op.kind == PaintOp::Kind::restore) continue;
    Rect r = op.kind == PaintOp::Kind::path ? op.transform.applyRect(op.path.bounds())
             : op.kind == PaintOp::Kind::rrect ? op.transform.applyRect(op.rrect.rect)
                                              : op.globalBounds();
    out << int(op.kind) << " " << std::hex << op.paint.color.argb << std::dec << " " << r.left << "," << r.top << " "
        << r.width() << "x" << r.height();
    if (!op.text.empty()) out << " \"" << op.text << "\"";
    out << "\n";
  }
  for (const LayoutDiagnostic& d : shot.overflow) out << "overflow " << d.renderObject << ": " << d.message << "\n";
  return out.str();
}

}  // namespace corvane::gallery
