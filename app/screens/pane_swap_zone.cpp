#include "app/screens/pane_swap_zone.h"

#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "app/terminal/pane/pane_drag.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/text.h"

namespace corvane {

using namespace ui;

PaneDropAction paneDropAction(std::optional<PaneSide> side, bool canMove, bool beside) {
  if (!side) return PaneDropAction::swap;
  if (canMove) return PaneDropAction::moveBeside;
  return beside ? PaneDropAction::none : PaneDropAction::swap;
}

PaneDropPreview paneDropPreview(std::optional<PaneSide> side, bool canMove, bool beside) {
  if (side && beside) return PaneDropPreview::nothing;
  if (side && canMove) return PaneDropPreview::half;
  return PaneDropPreview::swap;
}

const char* paneSideName(PaneSide side) {
  switch (side) {
    case PaneSide::left: return "left";
    case PaneSide::right: return "right";
    case PaneSide::top: return "top";
    case PaneSide::bottom: return "bottom";
  }
  return "left";
}

namespace {

Color dropAccent() { return byBrightness(0xFF8BA9FF, 0xFF2F5BEA); }

class PaneSwapZoneState final : public ViewState<PaneSwapZone> {
 public:
  void initState() override {
    dragging_ = ListenerSubscription(paneDragging(), [this] { changed(); });
    pointer_ = ListenerSubscription(paneDragPointer(), [this] { changed(); });
    target_ = paneDropTargets().add({.rect = [this] { return box(); },
                                     .accepts = [this](PaneDragRef ref) { return reacts(ref); },
                                     .drop = [this](PaneDragRef ref) { drop(ref.paneId); }});
  }
  void dispose() override { paneDropTargets().remove(target_); }

  ViewPtr build(BuildContext&) override {
    const auto& a = view().args();
    const std::optional<PaneDragRef> dragged = paneDragging().value();
    // One shape whether or not a pane hovers, so the child keeps its state.
    std::vector<ViewPtr> layers{a.child};
    if (!dragged || !reacts(*dragged) || !hovered())
      return make<Stack>({.fit = StackFit::expand, .children = std::move(layers)});
    const std::optional<PaneSide> side = sideUnderPointer();
    const PaneDropPreview preview = previewFor(dragged->paneId, side);
    const Color accent = dropAccent();
    if (preview == PaneDropPreview::half) {
      const PaneSide s = *side;
      layers.push_back(Positioned::fill(make<LayoutBuilder>({.builder = [s, accent](BuildContext&, const BoxConstraints& c) -> ViewPtr {
        const bool across = s == PaneSide::left || s == PaneSide::right;
        const double w = across ? c.maxWidth / 2 : c.maxWidth;
        const double h = across ? c.maxHeight : c.maxHeight / 2;
        ViewPtr half = make<SizedBox>(
            {.width = w,
             .height = h,
             .child = make<DecoratedBox>({.decoration = {.color = accent.withOpacity(0.16), .border = Border::all({accent, 1})}}),
             .key = Key(std::string("pane-drop-") + paneSideName(s))});
        Alignment at = Alignment::centerLeft();
        if (s == PaneSide::right) at = Alignment::centerRight();
        if (s == PaneSide::top) at = Alignment::topCenter();
        if (s == PaneSide::bottom) at = Alignment::bottomCenter();
        return make<Align>({.alignment = at, .child = half});
      }})));
    } else if (preview == PaneDropPreview::swap) {
      ViewPtr chip = make<DecoratedBox>(
          {.decoration = {.color = AppPalette::cardBg(),
                          .border = Border::all({accent, 1}),
                          .borderRadius = BorderRadius::circular(6)},
           .child = make<Padding>({.padding = EdgeInsets::symmetric(12, 6),
                                   .child = text(PaneSwapZone::kSwapLabel,
                                                 AppType::monoLabel({.color = AppPalette::textPrimary(), .fontWeight = 500}))})});
      layers.push_back(Positioned::fill(make<DecoratedBox>({.decoration = {.color = accent.withOpacity(0.16)},
                                                            .child = make<Center>({.child = chip}),
                                                            .key = Key("pane-swap-preview")})));
    }
    return make<Stack>({.fit = StackFit::expand, .children = std::move(layers)});
  }

 private:
  WorkspaceState& workspace() const { return *view().args().workspace; }

  void changed() {
    if (!mounted()) return;
    const std::optional<PaneDragRef> dragged = paneDragging().value();
    const bool shows = dragged && reacts(*dragged) && hovered();
    // Rebuilt while it shows or just stopped showing.
    if (shows || shown_) setState();
    shown_ = shows;
  }

  // It takes a drag of another pane of an ordinary tab while laid out.
  bool reacts(PaneDragRef ref) const {
    const auto& a = view().args();
    if (!a.enabled || !a.workspace || ref.paneId == a.targetPaneId) return false;
    const std::string& kind = workspace().activeSwarm().kind;
    return kind != kCompanionsTabKind && kind != kDevicesTabKind;
  }

  std::optional<Rect> box() const {
    RenderBox* b = mounted() ? context().findRenderObject() : nullptr;
    if (!b || !b->hasSize()) return std::nullopt;
    return b->globalRect();
  }

  bool hovered() const {
    const std::optional<Offset> p = paneDragPointer().value();
    const std::optional<Rect> r = box();
    return p && r && r->contains(*p);
  }

  std::optional<PaneSide> sideUnderPointer() const {
    const std::optional<Offset> p = paneDragPointer().value();
    const std::optional<Rect> r = box();
    if (!p || !r) return std::nullopt;
    return paneSideAt({p->dx - r->left, p->dy - r->top}, {r->width(), r->height()});
  }

  struct DropFacts {
    std::optional<PaneSide> side;
    bool beside = false;
    bool canMove = false;
  };
  DropFacts dropFacts(int dragged, std::optional<PaneSide> side) const {
    const int target = view().args().targetPaneId;
    return {side, side && workspace().isPaneBeside(dragged, target, *side),
            side && workspace().canMovePaneBeside(dragged, target, *side)};
  }

  PaneDropPreview previewFor(int dragged, std::optional<PaneSide> side) const {
    const DropFacts f = dropFacts(dragged, side);
    return paneDropPreview(f.side, f.canMove, f.beside);
  }

  void drop(int dragged) {
    const int target = view().args().targetPaneId;
    const DropFacts f = dropFacts(dragged, sideUnderPointer());
    switch (paneDropAction(f.side, f.canMove, f.beside)) {
      case PaneDropAction::swap: workspace().reorderPane(dragged, target); break;
      case PaneDropAction::moveBeside: workspace().movePaneBeside(dragged, target, *f.side); break;
      case PaneDropAction::none: break;
    }
  }

  ListenerSubscription dragging_, pointer_;
  int target_ = 0;
  bool shown_ = false;
};

}  // namespace

std::unique_ptr<State> PaneSwapZone::createState() const { return std::make_unique<PaneSwapZoneState>(); }

}  // namespace corvane
