#include "app/screens/pane_split_edges.h"

#include "app/shared/app_pane_icon.h"
#include "app/shared/app_theme.h"
#include "app/shortcuts/keymap_scope.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/gesture_detector.h"

namespace corvane {

using namespace ui;

namespace {

constexpr double kEdgeBand = 44;
constexpr double kHeaderBand = 60;
constexpr double kButton = 32;
constexpr double kButtonInset = 8;

const char* labelOf(PaneResizeAxis axis) {
  return axis == PaneResizeAxis::x ? "New Pane to the Right" : "New Pane Below";
}
const char* commandOf(PaneResizeAxis axis) { return axis == PaneResizeAxis::x ? "pane.split_right" : "pane.split_down"; }

}  // namespace

std::optional<PaneResizeAxis> splitEdgeAt(Offset p, Size size) {
  if (p.dy >= size.height - kEdgeBand && p.dx >= kEdgeBand && p.dx <= size.width - kEdgeBand) return PaneResizeAxis::y;
  if (p.dx >= size.width - kEdgeBand && p.dy >= kHeaderBand && p.dy < size.height - kEdgeBand) return PaneResizeAxis::x;
  return std::nullopt;
}

Rect splitButtonRect(PaneResizeAxis axis, Size size) {
  if (axis == PaneResizeAxis::x)
    return Rect::fromLTWH(size.width - kButtonInset - kButton, (size.height - kButton) / 2, kButton, kButton);
  return Rect::fromLTWH((size.width - kButton) / 2, size.height - kButtonInset - kButton, kButton, kButton);
}

std::string splitButtonTooltip(PaneResizeAxis axis, bool possible, const std::optional<std::string>& keyHint) {
  std::string label = labelOf(axis);
  if (!possible) return label + ": splitting unavailable";
  if (keyHint && !keyHint->empty()) label += " \u00B7 " + *keyHint;
  return label;
}

namespace {

class PaneSplitEdgesState final : public ViewState<PaneSplitEdges> {
 public:
  void didUpdate(const PaneSplitEdges&) override {
    if (!view().args().enabled) revealed_.reset();
  }

  ViewPtr build(BuildContext& c) override {
    AppKeymap* keymap = KeymapTheme::of(c);
    return make<LayoutBuilder>({.builder = [this, keymap](BuildContext&, const BoxConstraints& box) {
      size_ = {box.maxWidth, box.maxHeight};
      std::vector<ViewPtr> layers{Positioned::fill(view().args().child)};
      for (PaneResizeAxis axis : {PaneResizeAxis::x, PaneResizeAxis::y}) {
        if (!view().args().enabled || revealed_ != axis) continue;
        const Rect r = splitButtonRect(axis, size_);
        layers.push_back(make<Positioned>({.left = r.left,
                                           .top = r.top,
                                           .width = r.width(),
                                           .height = r.height(),
                                           .child = button(axis, keymap)}));
      }
      return make<Listener>({.onPointerDown = [this](const PointerEvent& e) { pressed(e); },
                             .onPointerHover = [this](const PointerEvent& e) { hovered(e); },
                             .behavior = HitTestBehavior::translucent,
                             .child = make<MouseRegion>({.onExit = [this](const PointerEvent&) { reveal(std::nullopt); },
                                                         .opaque = false,
                                                         .child = make<Stack>({.fit = StackFit::expand, .children = layers})})});
    }});
  }

 private:
  void reveal(std::optional<PaneResizeAxis> axis) {
    if (axis != revealed_ && mounted()) setState([&] { revealed_ = axis; });
  }

  void hovered(const PointerEvent& e) {
    if (!view().args().enabled || e.buttons != 0) return;
    reveal(splitEdgeAt(e.localPosition, size_));
  }

  void pressed(const PointerEvent& e) {
    if (!revealed_) return;
    if (!splitButtonRect(*revealed_, size_).contains(e.localPosition)) reveal(std::nullopt);
  }

  ViewPtr button(PaneResizeAxis axis, AppKeymap* keymap) {
    const bool x = axis == PaneResizeAxis::x;
    const bool possible = x ? view().args().canSplitRight : view().args().canSplitDown;
    SemanticsProperties p;
    p.label = labelOf(axis);
    p.tooltip = splitButtonTooltip(axis, possible, keymap ? keymap->hint(commandOf(axis)) : std::nullopt);
    BoxDecoration d;
    d.color = AppPalette::panelBg();
    d.shape = BoxShape::circle;
    d.border = Border::all({AppTheme::isDark() ? Color(0x20FFFFFF) : Color(0x29000000), 1});
    ViewPtr plate = make<DecoratedBox>(
        {.decoration = d,
         .child = make<Center>({.child = make<AppPaneIcon>(
                                    {.symbol = x ? AppPaneSymbol::splitRight : AppPaneSymbol::splitDown,
                                     .color = possible ? AppPalette::textPrimary() : AppPalette::textFaint(),
                                     .size = 16})})});
    std::function<void()> onTap;
    if (possible) {
      onTap = [this, axis] {
        reveal(std::nullopt);
        if (view().args().onSplit) view().args().onSplit(axis);
      };
    }
    return make<Semantics>(
        {.properties = p,
         .child = make<GestureDetector>(
             {.onTap = std::move(onTap),
              .child = make<MouseRegion>({.cursor = possible ? MouseCursor::click : MouseCursor::basic, .child = plate})}),
         .key = Key(std::string("pane-split-") + (x ? "right" : "down"))});
  }

  std::optional<PaneResizeAxis> revealed_;
  Size size_{};
};

}  // namespace

std::unique_ptr<State> PaneSplitEdges::createState() const { return std::make_unique<PaneSplitEdgesState>(); }

}  // namespace corvane
