#include "app/screens/pane_resize_handle.h"

#include <cmath>
#include <limits>

#include "app/shared/app_theme.h"
#include "ui/semantics/semantics_update.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/gesture_detector.h"

namespace corvane {

using namespace ui;

std::string paneResizeValueText(const PaneArrangement& arrangement, const PaneDivider& divider) {
  double edge = divider.at;
  if (!divider.before.empty()) {
    const auto index = static_cast<std::size_t>(divider.before.front());
    if (index < arrangement.rects().size()) {
      const PaneRect& r = arrangement.rects()[index];
      edge = divider.axis == PaneResizeAxis::x ? r.right : r.bottom;
    }
  }
  return std::to_string(static_cast<long>(std::lround(edge * 100))) + " percent";
}

namespace {

class PaneResizeHandleState final : public ViewState<PaneResizeHandle> {
 public:
  void dispose() override { restoreFocus_ = nullptr; }

  ViewPtr build(BuildContext&) override {
    const Args& a = view().args();
    const bool x = a.divider.axis == PaneResizeAxis::x;
    GestureDetector::Args g;
    auto start = [this](const DragStartDetails&) { beginDrag(); };
    auto update = [this, x](const DragUpdateDetails& d) { dragBy(x ? d.delta.dx : d.delta.dy); };
    auto end = [this](const DragEndDetails&) { endDrag(); };
    auto cancel = [this] { cancelDrag(); };
    if (x) {
      g.onHorizontalDragStart = start;
      g.onHorizontalDragUpdate = update;
      g.onHorizontalDragEnd = end;
      g.onHorizontalDragCancel = cancel;
    } else {
      g.onVerticalDragStart = start;
      g.onVerticalDragUpdate = update;
      g.onVerticalDragEnd = end;
      g.onVerticalDragCancel = cancel;
    }
    g.onDoubleTap = [this] { balance(); };
    g.child = make<MouseRegion>(
        {.onEnter = [this](const PointerEvent&) { setHovered(true); },
         .onExit = [this](const PointerEvent&) { setHovered(false); },
         .cursor = x ? MouseCursor::resizeColumn : MouseCursor::resizeRow,
         .child = presentation(x)});
    ViewPtr focusable = make<Focus>({.focusNode = &node(),
                                     .onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return onKey(e); },
                                     .onFocusChange = [this](bool f) { setState([&] { focused_ = f; }); },
                                     .child = make<GestureDetector>(std::move(g))});
    return make<Semantics>({.properties = semantics(x), .child = focusable});
  }

 private:
  using Args = PaneResizeHandleArgs;

  FocusNode& node() { return view().args().focusNode ? *view().args().focusNode : ownNode_; }

  void setHovered(bool on) {
    if (on != hovered_) setState([&] { hovered_ = on; });
  }

  // The 1 px line and the grip while hovered, focused or dragged.
  ViewPtr presentation(bool x) {
    const bool active = hovered_ || focused_ || from_ != nullptr;
    const Color accent = AppPalette::swarmAccent();
    auto bar = [](Color c, double w, double h, double radius) {
      BoxDecoration d;
      d.color = c;
      if (radius > 0) d.borderRadius = BorderRadius::circular(radius);
      return make<Center>({.child = make<SizedBox>({.width = w, .height = h, .child = make<DecoratedBox>({.decoration = d})})});
    };
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<ViewPtr> layers{make<SizedBox>({.width = inf, .height = inf})};
    if (active) {
      layers.push_back(Positioned::fill(bar(accent.withOpacity(0.35), x ? 1.0 : inf, x ? inf : 1.0, 0)));
      layers.push_back(Positioned::fill(bar(accent, x ? 3.0 : 36.0, x ? 36.0 : 3.0, 2)));
    }
    return make<Stack>({.fit = StackFit::expand, .children = layers, .key = Key(active ? "resize-active" : "resize-idle")});
  }

  SemanticsProperties semantics(bool x) {
    const Args& a = view().args();
    SemanticsProperties p;
    p.label = x ? "Resize pane columns" : "Resize pane rows";
    p.hint = "Arrow keys resize. Double-click balances. Escape returns to the pane.";
    if (a.arrangement) {
      p.value = paneResizeValueText(*a.arrangement, a.divider);
      p.increasedValue = paneResizeValueText(*stepped(kPaneResizeStep), a.divider);
      p.decreasedValue = paneResizeValueText(*stepped(-kPaneResizeStep), a.divider);
    }
    p.actions[bit(SemanticsAction::increase)] = [this] { step(kPaneResizeStep); };
    p.actions[bit(SemanticsAction::decrease)] = [this] { step(-kPaneResizeStep); };
    return p;
  }

  PaneArrangementPtr stepped(double delta) const {
    const Args& a = view().args();
    return a.arrangement->resize(a.divider, a.minFraction, a.divider.at + delta);
  }

  // A step the minimum size blocks reports nothing.
  void step(double delta) {
    const Args& a = view().args();
    if (!a.arrangement) return;
    PaneArrangementPtr next = stepped(delta);
    if (next != a.arrangement && a.onChange) a.onChange(next, true);
  }

  void balance() {
    const Args& a = view().args();
    if (!a.arrangement || !a.onChange) return;
    a.onChange(a.arrangement->resize(a.divider, a.minFraction, a.arrangement->balancedPosition(a.divider)), true);
  }

  KeyEventResult onKey(const KeyEvent& e) {
    if (e.kind != KeyEventKind::down && e.kind != KeyEventKind::repeat) return KeyEventResult::ignored;
    const HardwareKeyboard& kb = FocusManager::instance().keyboard();
    if (kb.isMetaPressed() || kb.isControlPressed() || kb.isAltPressed()) return KeyEventResult::ignored;
    if (e.logical == LogicalKey::escape()) {
      cancelDrag();
      if (view().args().onDone) view().args().onDone();
      return KeyEventResult::handled;
    }
    const bool x = view().args().divider.axis == PaneResizeAxis::x;
    const LogicalKey less = x ? LogicalKey::arrowLeft() : LogicalKey::arrowUp();
    const LogicalKey more = x ? LogicalKey::arrowRight() : LogicalKey::arrowDown();
    if (e.logical != less && e.logical != more) return KeyEventResult::ignored;
    const double size = kb.isShiftPressed() ? kPaneResizeLargeStep : kPaneResizeStep;
    step(e.logical == less ? -size : size);
    return KeyEventResult::handled;
  }

  void beginDrag() {
    const Args& a = view().args();
    restoreFocus_ = node().hasPrimaryFocus() ? nullptr : FocusManager::instance().primaryFocus();
    node().requestFocus();
    setState([&] {
      from_ = a.arrangement;
      last_ = from_;
      divider_ = a.divider;
      moved_ = 0;
    });
  }

  void dragBy(double delta) {
    if (!from_) return;
    moved_ += delta;
    const PaneSize& extent = view().args().extent;
    const double span = divider_.axis == PaneResizeAxis::x ? extent.width : extent.height;
    if (span <= 0) return;
    PaneArrangementPtr next = from_->resize(divider_, view().args().minFraction, divider_.at + moved_ / span);
    if (next == last_) return;
    last_ = next;
    if (view().args().onChange) view().args().onChange(next, false);
  }

  void endDrag() {
    if (!from_) return;
    PaneArrangementPtr done = last_ ? last_ : view().args().arrangement;
    setState([&] {
      from_.reset();
      last_.reset();
    });
    if (view().args().onChange) view().args().onChange(done, true);
    restorePreviousFocus();
  }

  // Puts back the arrangement from before the drag.
  void cancelDrag() {
    PaneArrangementPtr before = std::move(from_);
    last_.reset();
    if (before) {
      setState();
      if (view().args().onChange) view().args().onChange(before, true);
    }
    restorePreviousFocus();
  }

  // Only a node still in the focus tree is touched (it may be gone).
  static bool attached(const FocusNode& from, const FocusNode* wanted) {
    for (const FocusNode* child : from.children()) {
      if (child == wanted || attached(*child, wanted)) return true;
    }
    return false;
  }

  void restorePreviousFocus() {
    FocusNode* previous = std::exchange(restoreFocus_, nullptr);
    if (!mounted() || !previous || !node().hasPrimaryFocus()) return;
    if (attached(FocusManager::instance().rootScope(), previous) && previous->focusable()) previous->requestFocus();
  }

  FocusNode ownNode_{"Resize panes"};
  FocusNode* restoreFocus_ = nullptr;
  bool hovered_ = false;
  bool focused_ = false;
  PaneArrangementPtr from_;
  PaneArrangementPtr last_;
  PaneDivider divider_;
  double moved_ = 0;
};

}  // namespace

std::unique_ptr<State> PaneResizeHandle::createState() const { return std::make_unique<PaneResizeHandleState>(); }

}  // namespace corvane
