#include "app/screens/workspace_tab_chip.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/text_units.h"
#include "app/shared/app_dropdown.h"
#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "app/shortcuts/desktop_chrome.h"
#include "ui/painting/custom_painter.h"
#include "ui/semantics/semantics_update.h"
#include "ui/text/paragraph.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/text.h"

namespace corvane {

using namespace ui;

namespace {

constexpr double kTopRadius = 10;
constexpr double kFootRadius = 8;

double measureIn(BuildContext& context, const std::string& text, const TextStyle& style) {
  if (text.empty()) return 0;
  Paragraph p(TextSpan{.text = text, .style = style}, {.maxLines = 1, .softWrap = false, .textScale = appTextScaleOf(context)});
  p.layout(std::numeric_limits<double>::infinity());
  return p.width();
}

TextStyle hintStyle(std::optional<Color> color = std::nullopt) {
  TextStyle s = DesktopChrome::metadata(color);
  s.fontFamilyFallback = {"Ubuntu", "Noto Sans", "DejaVu Sans", "sans-serif", "Apple Symbols"};
  return s;
}

// The browser-style tab: feet curving out at the bottom, rounded top.
class TabShapePainter final : public CustomPainter {
 public:
  explicit TabShapePainter(Color fill) : fill_(fill) {}
  void paint(Canvas& canvas, Size size) override {
    if (fill_.alpha() == 0) return;
    const double half = std::min(size.width, size.height) / 2;
    const double top = std::min(kTopRadius, half), foot = std::min(kFootRadius, half);
    const double w = size.width, h = size.height;
    Path p;
    p.moveTo(0, h);
    p.quadraticBezierTo(foot, h, foot, h - foot);
    p.lineTo(foot, top);
    p.quadraticBezierTo(foot, 0, foot + top, 0);
    p.lineTo(w - foot - top, 0);
    p.quadraticBezierTo(w - foot, 0, w - foot, top);
    p.lineTo(w - foot, h - foot);
    p.quadraticBezierTo(w - foot, h, w, h);
    p.close();
    canvas.drawPath(p, Paint::fill(fill_));
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto* o = dynamic_cast<const TabShapePainter*>(&old);
    return !o || o->fill_ != fill_;
  }

 private:
  Color fill_;
};

class DesktopWorkspaceTabState final : public ViewState<DesktopWorkspaceTab> {
 public:
  void initState() override { listenToHints(); }
  void didUpdate(const DesktopWorkspaceTab& old) override {
    if (old.args().hintsVisible != view().args().hintsVisible) listenToHints();
  }

  ViewPtr build(BuildContext&) override { return wrap(body()); }

  ViewPtr body() {
    const auto& a = view().args();
    const bool enabled = static_cast<bool>(a.onSelect);
    const bool hintShown = enabled && a.hintsVisible && a.hintsVisible->value() && a.shortcutHint && !a.shortcutHint->empty();
    const bool indicatorUsed = hintShown || a.activity;
    const Color fg = AppPalette::textPrimary();
    const Color labelInk = !enabled ? fg.withOpacity(0.38) : (a.selected || hovered_) ? fg : fg.withOpacity(0.65);
    const Color fill = a.selected ? AppPalette::swarmField() : hovered_ ? fg.withOpacity(0.06) : kTransparent;
    return make<LayoutBuilder>({.builder = [=, this](BuildContext& inner, const BoxConstraints& box) -> ViewPtr {
      const auto& args = view().args();
      const double width = box.maxWidth;
      TabChipLayout l = tabChipLayout(
          {.width = width,
           .label = DesktopWorkspaceTab::labelWidth(inner, args.label),
           .indicator = tabIndicatorWidth(hintShown ? DesktopWorkspaceTab::hintWidth(inner, args.shortcutHint) : 0,
                                          args.activity != nullptr),
           .shared = DesktopWorkspaceTab::sharedWidth(inner, args.sharedCount),
           .indicatorUsed = indicatorUsed,
           .enabled = enabled,
           .hovered = hovered_});
      const double indicator = tabIndicatorWidth(hintShown ? DesktopWorkspaceTab::hintWidth(inner, args.shortcutHint) : 0,
                                                 args.activity != nullptr);
      const double shared = DesktopWorkspaceTab::sharedWidth(inner, args.sharedCount);
      TextStyle labelStyle = DesktopChrome::control();
      labelStyle.color = labelInk;
      if (args.emphasized) labelStyle.fontWeight = 600;
      std::vector<ViewPtr> layers;
      layers.push_back(make<Positioned>(
          {.left = 0.0, .top = 0.0, .right = 0.0, .bottom = 0.0,
           .child = make<CustomPaint>({.painter = std::make_shared<TabShapePainter>(fill)})}));
      const double height = box.maxHeight;
      layers.push_back(make<Positioned>(
          {.left = l.labelLeft, .top = 0.0, .width = l.labelWidth, .height = height,
           .child = make<Center>({.child = make<Text>({.data = args.label,
                                                       .style = labelStyle,
                                                       .textAlign = TextAlign::center,
                                                       .softWrap = false,
                                                       .overflow = TextOverflow::ellipsis,
                                                       .maxLines = 1}),
                                  .key = Key("tab-label:" + args.tabId)})}));
      double x = l.labelLeft + l.labelWidth + 6;
      if (args.sharedCount) {
        layers.push_back(make<Positioned>(
            {.left = x, .top = 0.0, .width = shared, .height = height,
             .child = make<Center>({.child = text("⧉ " + std::to_string(*args.sharedCount), DesktopChrome::metadata(labelInk)),
                                    .key = Key("tab-shared:" + args.tabId)})}));
        x += shared + 6;
      }
      if (indicatorUsed) {
        ViewPtr slot = hintShown ? make<Text>({.data = *args.shortcutHint,
                                               .style = hintStyle(labelInk),
                                               .softWrap = false,
                                               .overflow = TextOverflow::ellipsis,
                                               .maxLines = 1,
                                               .key = Key("tab-shortcut:" + args.tabId)})
                                 : args.activity;
        layers.push_back(make<Positioned>({.left = x, .top = 0.0, .width = indicator, .height = height,
                                           .child = make<Center>({.child = slot})}));
      }
      const bool closeShown = enabled && hovered_ && args.onClose;
      ViewPtr close = make<GestureDetector>(
          {.onTap = closeShown ? args.onClose : nullptr,
           .child = make<SizedBox>({.width = 28, .height = 28,
                                    .child = make<Center>({.child = text("×", {.color = fg, .fontSize = 14.0})})}),
           .key = Key("tab-close:" + args.tabId)});
      close = make<IgnorePointer>({.ignoring = !closeShown, .child = make<Opacity>({.opacity = closeShown ? 1.0 : 0.0, .child = close})});
      layers.push_back(make<Positioned>({.top = (height - 28) / 2, .right = 14.0, .width = 28.0, .height = 28.0,
                                         .child = excludeSemantics(close, !closeShown)}));
      return make<Stack>({.children = layers});
    }});
  }

  // The chip's node: a selected container with one button inside.
  ViewPtr wrap(ViewPtr body) {
    const auto& a = view().args();
    const bool enabled = static_cast<bool>(a.onSelect);
    std::string spoken = a.label;
    if (a.sharedCount) spoken += ", " + tabSharedLabel(*a.sharedCount);
    if (a.statusLabel) spoken += ", " + *a.statusLabel;
    SemanticsProperties button;
    button.label = spoken;
    button.flags = uint64_t(SemanticsFlag::isButton) | uint64_t(SemanticsFlag::hasEnabledState) |
                   (enabled ? uint64_t(SemanticsFlag::isEnabled) : 0);
    if (enabled) button.actions[uint64_t(SemanticsAction::tap)] = a.onSelect;
    if (a.onClose) button.customActions.push_back({CustomSemanticsAction{.label = "Close tab", .hint = ""}, a.onClose});
    const bool hasMenu = enabled && tabHasMenu(a.menu);
    if (hasMenu) button.customActions.push_back({CustomSemanticsAction{.label = "Tab options", .hint = ""}, [this] { openMenu(); }});
    SemanticsProperties chip;
    chip.container = true;
    if (a.selected) chip.flags = uint64_t(SemanticsFlag::isSelected);
    std::function<void(const TapDetails&)> secondary;
    if (hasMenu) secondary = [this](const TapDetails& d) { openMenu(d.localPosition); };
    ViewPtr tappable = make<GestureDetector>({.onTap = a.onSelect,
                                              .onSecondaryTapDown = secondary,
                                              .onDoubleTap = enabled ? a.onRename : nullptr,
                                              .child = body});
    ViewPtr hover = make<MouseRegion>({.onEnter = [this](const PointerEvent&) { setHovered(true); },
                                       .onExit = [this](const PointerEvent&) { setHovered(false); },
                                       .cursor = enabled ? MouseCursor::click : MouseCursor::basic,
                                       .child = tappable});
    ViewPtr node = make<Semantics>({.properties = chip,
                                    .child = make<Semantics>({.properties = button, .child = hover})});
    if (a.tooltip && !a.tooltip->empty())
      node = make<Tooltip>({.message = *a.tooltip, .excludeFromSemantics = true, .child = node});
    if (!hasMenu) return node;
    TabMenuActions actions = a.menu;
    actions.onRename = a.onRename;
    return make<AppDropdown>({.items = tabMenuItems(actions, a.tabId),
                              .controller = &menu_,
                              .width = 240,
                              .maxHeight = 480,
                              .alignmentOffset = {0, 0},
                              .child = node});
  }

 private:
  void listenToHints() {
    hints_.cancel();
    if (ValueNotifier<bool>* h = view().args().hintsVisible) hints_ = lifetime().listen(*h, [this] { setState(); });
  }
  void setHovered(bool on) {
    if (hovered_ != on) setState([&] { hovered_ = on; });
  }
  // Only when the chip is enabled and has a menu; no position: below the chip.
  void openMenu(std::optional<Offset> at = {}) {
    const auto& a = view().args();
    if (a.onSelect && tabHasMenu(a.menu)) menu_.open(at);
  }

  MenuController menu_;
  bool hovered_ = false;
  ListenerSubscription hints_;
};

}  // namespace

TabChipLayout tabChipLayout(const TabChipLayoutInput& in) {
  TabChipLayout l;
  l.right = in.enabled && in.hovered ? 42 : 14;
  l.after = (in.indicatorUsed ? in.indicator + 6 : 0) + (in.shared > 0 ? in.shared + 6 : 0);
  l.labelWidth = std::min(in.label, std::max(0.0, in.width - 14 - l.right - l.after));
  const double group = l.after + l.labelWidth;
  l.labelLeft = std::max(14.0, std::min((in.width - group) / 2, in.width - l.right - group));
  return l;
}

double tabIndicatorWidth(double hintWidth, bool hasActivity) {
  return std::clamp(std::max(hasActivity ? 16.0 : 0.0, hintWidth), 0.0, 72.0);
}

std::string tabSharedLabel(int count) {
  return "shared tab, " + std::to_string(count) + (count == 1 ? " corvane" : " corvanes");
}

std::optional<std::string> workspaceTabTooltip(const std::string& label, const std::string& name, bool truncated) {
  std::string out;
  if (truncated) out = label;
  const std::string_view trimmedName = trimWhiteSpace(name);
  if (!trimmedName.empty() && trimmedName != trimWhiteSpace(label)) {
    if (!out.empty()) out += '\n';
    out += std::string(trimmedName);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::unique_ptr<State> DesktopWorkspaceTab::createState() const { return std::make_unique<DesktopWorkspaceTabState>(); }

double DesktopWorkspaceTab::labelWidth(BuildContext& context, const std::string& label) {
  return measureIn(context, label, DesktopChrome::control());
}

double DesktopWorkspaceTab::sharedWidth(BuildContext& context, std::optional<int> count) {
  if (!count) return 0;
  return measureIn(context, std::to_string(*count), DesktopChrome::metadata()) + 16;
}

double DesktopWorkspaceTab::hintWidth(BuildContext& context, const std::optional<std::string>& hint) {
  return hint ? measureIn(context, *hint, hintStyle()) : 0;
}

double DesktopWorkspaceTab::naturalWidth(BuildContext& context, const std::string& label, bool hasActivity,
                                         std::optional<int> sharedCount, const std::optional<std::string>& hint) {
  double w = labelWidth(context, label) + 14 + 42;
  if (sharedCount) w += sharedWidth(context, sharedCount) + 6;
  if (hasActivity || (hint && !hint->empty())) w += tabIndicatorWidth(hintWidth(context, hint), hasActivity) + 6;
  return w;
}

}  // namespace corvane
