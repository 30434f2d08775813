#include "app/screens/layout_palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/measurement/views/desktop_dialog_header.h"
#include "app/shared/app_dialog.h"
#include "app/shared/app_pressable.h"
#include "app/shared/app_theme.h"
#include "app/shortcuts/desktop_chrome.h"
#include "app/shortcuts/keymap_scope.h"
#include "app/state/workspace_state.h"
#include "ui/painting/canvas.h"
#include "ui/painting/custom_painter.h"
#include "ui/rendering/render_box.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/scroll_view.h"
#include "ui/widgets/text.h"
#include "ui/widgets/view_binding.h"

namespace corvane {

using namespace ui;

double layoutStripWidth(int choiceCount) {
  const int k = choiceCount > 4 ? 3 : std::clamp(choiceCount, 1, 4);
  return kLayoutTileWidth * k + 28 + 10 * (k - 1);
}

int layoutTilesPerRow(int choiceCount, double availableWidth, double tileWidth) {
  const int fit = static_cast<int>(std::floor((availableWidth - 28 + 10) / (tileWidth + 10)));
  return std::clamp(fit, 1, std::max(choiceCount, 1));
}

int layoutCursorIn(int choiceCount, std::optional<int> stored, std::optional<int> current) {
  if (choiceCount <= 0) return 0;
  return std::clamp(stored.value_or(current.value_or(0)), 0, choiceCount - 1);
}

int layoutCursorMoved(int cursor, int choiceCount, int perRow, int dx, int dy) {
  if (choiceCount <= 1) return 0;
  if (dx != 0) return ((cursor + dx) % choiceCount + choiceCount) % choiceCount;
  perRow = std::max(perRow, 1);
  const int rows = (choiceCount + perRow - 1) / perRow;
  if (rows <= 1) return cursor;
  const int column = cursor % perRow;
  const int row = ((cursor / perRow + dy) % rows + rows) % rows;
  return std::min(column + perRow * row, choiceCount - 1);
}

std::optional<int> currentLayoutChoice(const WorkspaceState& workspace, int n, const std::vector<PanePreset>& choices,
                                       bool tallWindow) {
  const std::optional<PanePreset> preset = workspace.presetFor(n);
  if (!preset) return std::nullopt;
  if (auto at = std::find(choices.begin(), choices.end(), *preset); at != choices.end())
    return static_cast<int>(at - choices.begin());
  std::vector<PaneRect> tiles;
  if (const PaneArrangementPtr& shown = workspace.activeSwarm().arranged;
      shown && static_cast<int>(shown->size()) == n) {
    tiles = shown->rects();
  } else {
    const PanePreset shape = *preset == PanePreset::splitLong && tallWindow ? PanePreset::rows : *preset;
    tiles = tilesFor(shape, n, workspace.gridColumns());
  }
  const std::optional<PanePreset> match = matchingPanePreset(n, tiles);
  if (!match) return std::nullopt;
  auto at = std::find(choices.begin(), choices.end(), *match);
  if (at == choices.end()) return std::nullopt;
  return static_cast<int>(at - choices.begin());
}

namespace {

// The open palette's advance, or none.
std::function<bool()>* openLayoutPalette = nullptr;

class LayoutShapePainter final : public CustomPainter {
 public:
  LayoutShapePainter(PanePreset preset, int paneCount, Color color)
      : preset_(preset), paneCount_(paneCount), color_(color) {}
  void paint(Canvas& canvas, Size size) override {
    Paint fill = Paint::fill(color_.withOpacity(0.55));
    for (const PaneRect& t : tilesFor(preset_, paneCount_)) {
      const double w = t.width() * size.width, h = t.height() * size.height;
      const double dx = std::clamp(w * 0.12, 0.0, 1.5), dy = std::clamp(h * 0.12, 0.0, 1.5);
      const Rect r{t.left * size.width + dx, t.top * size.height + dy, t.right * size.width - dx,
                   t.bottom * size.height - dy};
      canvas.drawRRect(BorderRadius::circular(2).toRRect(r), fill);
    }
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto* o = dynamic_cast<const LayoutShapePainter*>(&old);
    return !o || o->preset_ != preset_ || o->paneCount_ != paneCount_ || o->color_ != color_;
  }

 private:
  PanePreset preset_;
  int paneCount_;
  Color color_;
};

enum class LayoutKeyDirection { none, left, right, up, down };

class LayoutPaletteState final : public ViewState<LayoutPalette> {
 public:
  void initState() override {
    advance_ = [this] { return advance(); };
    openLayoutPalette = &advance_;
    node_.onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return onKey(e); };
    if (auto* b = ViewBinding::instanceOrNull())
      b->addPostFrameCallback(lifetime().guard([this] {
        if (mounted()) node_.requestFocus();
      }));
  }
  void dispose() override {
    if (openLayoutPalette == &advance_) openLayoutPalette = nullptr;
    ViewState::dispose();
  }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    const int n = paneCount();
    const std::vector<PanePreset>& choices = panePresetsForCount(n);
    const int count = static_cast<int>(choices.size());
    const double scale = MediaScope::textScaleOf(context);
    const double tileWidth = std::clamp(kLayoutTileWidth * scale, kLayoutTileWidth, 2 * kLayoutTileWidth);
    const double maxWidth = layoutStripWidth(count) * std::clamp(scale, 1.0, 2.0);
    const std::optional<int> current = currentChoice(context, n, choices);
    const int cursor = layoutCursorIn(count, cursor_, current);

    std::vector<ViewPtr> body;
    body.push_back(make<DesktopDialogHeader>({.title = count == 0 ? "Layout" : "Layout · " + std::to_string(n) + " panes",
                                              .onClose = [this] { close(); },
                                              .padding = EdgeInsets{14, 14, 14, 10}}));
    if (count == 0) {
      body.push_back(make<Padding>({.padding = EdgeInsets{14, 14, 0, 18},
                                    .child = make<Text>({.data = "Add another pane to choose a layout.",
                                                         .style = DesktopChrome::text(),
                                                         .key = Key("layout-empty")})}));
    } else {
      std::vector<ViewPtr> tiles;
      for (int i = 0; i < count; ++i)
        tiles.push_back(tile(choices[static_cast<std::size_t>(i)], n, i, current == i, cursor == i, tileWidth));
      body.push_back(make<Padding>(
          {.padding = EdgeInsets{14, 14, 0, 0},
           .child = make<LayoutBuilder>({.builder = [this, count, tileWidth, tiles](BuildContext&,
                                                                                    const BoxConstraints& c) -> ViewPtr {
             perRow_ = layoutTilesPerRow(count, c.maxWidth + 28, tileWidth);
             return make<Wrap>({.spacing = 10, .runSpacing = 10, .children = tiles});
           }})}));
      body.push_back(make<Padding>(
          {.padding = EdgeInsets{14, 14, 12, 14},
           .child = make<Text>({.data = "Arrows to move · Enter or 1–" + std::to_string(count) +
                                        " to apply.\nChanging layout resets pane sizes.",
                                .style = DesktopChrome::metadata(),
                                .key = Key("layout-caption")})}));
    }
    BoxDecoration d;
    d.color = byBrightness(0xFF2E2E2E, 0xFFFFFFFF);
    d.border = Border::all({AppMenu::rim(), 1});
    d.borderRadius = BorderRadius::circular(16);
    ViewPtr panel = make<DecoratedBox>(
        {.decoration = d,
         .child = make<Clip>(
             {.borderRadius = BorderRadius::circular(16),
              .child = make<SingleChildScrollView>(
                  {.shrinkWrap = true,
                   .child = make<Column>({.mainAxisSize = MainAxisSize::min,
                                          .crossAxisAlignment = CrossAxisAlignment::stretch,
                                          .children = std::move(body)})})})});
    panel = make<ConstrainedBox>({.constraints = BoxConstraints{maxWidth, maxWidth, 0, kInfinity},
                                   .child = panel,
                                   .key = Key("layout-panel")});
    return make<KeymapRegion>(
        {.context = KeymapContext::workspace,
         .commands = KeymapCommands{{"pane.layout", [this] { advance(); }}},
         .focus = &node_,
         .child = make<Focus>(
             {.focusNode = &node_,
              .child = make<Center>({.child = make<Padding>({.padding = EdgeInsets::all(24), .child = panel})})})});
  }

 private:
  int paneCount() const { return static_cast<int>(view().args().workspace->activeSwarm().panes.size()); }

  std::optional<int> currentChoice(BuildContext& context, int n, const std::vector<PanePreset>& choices) const {
    const Size window = MediaScope::of(context).size;
    return currentLayoutChoice(*view().args().workspace, n, choices, window.height > window.width);
  }

  ViewPtr tile(PanePreset preset, int n, int index, bool inUse, bool highlighted, double width) {
    const Color accent = byBrightness(0xFF8BA9FF, 0xFF2F5BEA);
    const std::string number = std::to_string(index + 1);
    return make<SizedBox>(
        {.width = width,
         .child = make<AppPressable>(
             {.builder =
                  [=](const PressStates& s) -> ViewPtr {
                    BoxDecoration face;
                    face.color = DesktopChrome::rowFill(highlighted, s.hovered, s.pressed);
                    face.borderRadius = BorderRadius::circular(8);
                    face.border = Border::all({highlighted ? accent : AppMenu::rim(), highlighted ? 1.5 : 1});
                    std::vector<ViewPtr> caption{make<Text>({.data = number, .style = DesktopChrome::metadata()})};
                    if (inUse) {
                      caption.push_back(make<Spacer>({}));
                      caption.push_back(make<Text>({.data = "In use", .style = DesktopChrome::metadata(accent)}));
                    }
                    return make<DecoratedBox>(
                        {.decoration = face,
                         .child = make<Padding>(
                             {.padding = EdgeInsets::all(8),
                              .child = make<Column>(
                                  {.mainAxisSize = MainAxisSize::min,
                                   .crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .spacing = 6,
                                   .children = {make<CustomPaint>(
                                                    {.painter = std::make_shared<LayoutShapePainter>(preset, n, accent),
                                                     .size = Size{width - 16, (width - 16) * 0.62}}),
                                                make<Row>({.children = std::move(caption)})}})})});
                  },
              .onPressed = [this, preset] { apply(preset); },
              .focusable = false,
              .label = "Layout " + number,
              .value = inUse ? std::optional<std::string>("in use") : std::nullopt,
              .selected = highlighted,
              .key = Key("layout-choice:" + number)}),
         .key = Key(tileKeys_[static_cast<std::size_t>(index)])});
  }

  bool onCurrentPage() {
    Route* route = Route::of(context());
    return !route || route->isCurrent();
  }

  void close() {
    if (Route* route = Route::of(context()); route && route->navigator()) route->navigator()->pop();
  }

  void apply(PanePreset preset) {
    WorkspaceState* w = view().args().workspace;
    w->setPreset(paneCount(), preset);
    close();
  }

  bool advance() {
    if (!mounted() || !onCurrentPage()) return false;
    const int n = paneCount();
    const std::vector<PanePreset>& choices = panePresetsForCount(n);
    const int count = static_cast<int>(choices.size());
    if (count > 0) select((layoutCursorIn(count, cursor_, currentChoice(context(), n, choices)) + 1) % count);
    return true;
  }

  void select(int i) {
    if (cursor_ == i) return;
    cursor_ = i;
    setState([] {});
    if (scrollScheduled_) return;
    scrollScheduled_ = true;
    if (auto* b = ViewBinding::instanceOrNull())
      b->addPostFrameCallback(lifetime().guard([this] {
        scrollScheduled_ = false;
        if (mounted() && onCurrentPage() && cursor_) reveal(*cursor_);
      }));
  }

  // Scrolls just far enough that tile `i` shows whole (its bottom first).
  void reveal(int i) {
    Element* tile = tileKeys_[static_cast<std::size_t>(i)].currentElement();
    if (!tile) return;
    ScrollPosition* p = scrollPositionOf(*tile);
    RenderBox* viewport = scrollViewportOf(*tile);
    RenderBox* box = tile->findRenderObject();
    if (!p || !viewport || !box || !box->hasSize()) return;
    const Rect r = box->transformTo(viewport).applyRect(Rect::fromOffsetSize({}, box->size()));
    if (r.bottom > p->viewportDimension()) {
      p->jumpTo(std::min(p->pixels() + r.bottom - p->viewportDimension(), p->maxScrollExtent()));
    } else if (r.top < 0) {
      p->jumpTo(std::max(p->pixels() + r.top, 0.0));
    }
  }

  KeyEventResult onKey(const KeyEvent& e) {
    if (e.kind == KeyEventKind::up) return KeyEventResult::ignored;
    const HardwareKeyboard& kb = FocusManager::instance().keyboard();
    if (kb.isMetaPressed() || kb.isControlPressed() || kb.isAltPressed() || kb.isShiftPressed())
      return KeyEventResult::ignored;
    const int n = paneCount();
    const std::vector<PanePreset>& choices = panePresetsForCount(n);
    const int count = static_cast<int>(choices.size());
    if (count == 0) return KeyEventResult::ignored;
    const int cursor = layoutCursorIn(count, cursor_, currentChoice(context(), n, choices));
    const LogicalKey k = e.logical;
    if (k == LogicalKey::enter() || k == LogicalKey::space()) {
      apply(choices[static_cast<std::size_t>(cursor)]);
      return KeyEventResult::handled;
    }
    for (int d = 1; d <= 6; ++d) {
      if (k != LogicalKey::character(static_cast<char32_t>(U'0' + d))) continue;
      if (d <= count) apply(choices[static_cast<std::size_t>(d - 1)]);
      return KeyEventResult::handled;
    }
    int dx = 0, dy = 0;
    if (k == LogicalKey::arrowLeft() || k == LogicalKey::character(U'h')) dx = -1;
    else if (k == LogicalKey::arrowRight() || k == LogicalKey::character(U'l')) dx = 1;
    else if (k == LogicalKey::arrowUp() || k == LogicalKey::character(U'k')) dy = -1;
    else if (k == LogicalKey::arrowDown() || k == LogicalKey::character(U'j')) dy = 1;
    else return KeyEventResult::ignored;
    select(layoutCursorMoved(cursor, count, perRow_, dx, dy));
    return KeyEventResult::handled;
  }

  FocusNode node_{"layout-palette"};
  std::array<GlobalKey, 6> tileKeys_{};
  int perRow_ = 1;
  bool scrollScheduled_ = false;
  std::optional<int> cursor_{};
  std::function<bool()> advance_{};
};

}  // namespace

std::unique_ptr<State> LayoutPalette::createState() const { return std::make_unique<LayoutPaletteState>(); }

bool advanceLayoutPalette() { return openLayoutPalette && (*openLayoutPalette)(); }

Future<std::any> showLayoutPalette(BuildContext& context, WorkspaceState& workspace) {
  if (advanceLayoutPalette()) return Future<std::any>::ready(std::any{});
  WorkspaceState* w = &workspace;
  return showAppDialog(context, [w](BuildContext&) -> ViewPtr { return make<LayoutPalette>({.workspace = w}); });
}

}  // namespace corvane
