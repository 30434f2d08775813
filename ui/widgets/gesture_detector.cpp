#include "ui/widgets/gesture_detector.h"

namespace corvane::ui {

namespace {

class GestureDetectorState final : public ViewState<GestureDetector> {
 public:
  ViewPtr build(BuildContext&) override {
    const auto& a = view().args();
    tap_.onTapDown = a.onTapDown;
    tap_.onTapUp = a.onTapUp;
    tap_.onTap = a.onTap;
    tap_.onTapCancel = a.onTapCancel;
    tap_.onSecondaryTapDown = a.onSecondaryTapDown;
    tap_.onSecondaryTapUp = a.onSecondaryTapUp;
    tap_.onSecondaryTap = a.onSecondaryTap;
    tap_.onSecondaryTapCancel = a.onSecondaryTapCancel;
    doubleTap_.onDoubleTap = a.onDoubleTap;
    longPress_.onLongPress = a.onLongPress;
    longPress_.onLongPressUp = a.onLongPressUp;
    longPress_.onLongPressStart = a.onLongPressStart;
    longPress_.onLongPressMoveUpdate = a.onLongPressMoveUpdate;
    longPress_.onLongPressEnd = a.onLongPressEnd;
    auto setDrag = [](DragGestureRecognizer& r, auto start, auto update, auto end, auto cancel) {
      r.onStart = start;
      r.onUpdate = update;
      r.onEnd = end;
      r.onCancel = cancel;
    };
    setDrag(horizontal_, a.onHorizontalDragStart, a.onHorizontalDragUpdate, a.onHorizontalDragEnd, a.onHorizontalDragCancel);
    setDrag(vertical_, a.onVerticalDragStart, a.onVerticalDragUpdate, a.onVerticalDragEnd, a.onVerticalDragCancel);
    setDrag(pan_, a.onPanStart, a.onPanUpdate, a.onPanEnd, a.onPanCancel);
    HitTestBehavior behavior = a.behavior.value_or(a.child ? HitTestBehavior::deferToChild : HitTestBehavior::opaque);
    return make<Listener>({.onPointerDown =
                               [this](const PointerEvent& e) {
                                 for (GestureRecognizer* r : all()) r->addPointer(e);
                               },
                           .behavior = behavior,
                           .child = a.child});
  }
  void dispose() override {
    for (GestureRecognizer* r : all()) r->dispose();
  }

 private:
  std::vector<GestureRecognizer*> all() { return {&tap_, &doubleTap_, &longPress_, &horizontal_, &vertical_, &pan_}; }
  TapGestureRecognizer tap_;
  DoubleTapGestureRecognizer doubleTap_;
  LongPressGestureRecognizer longPress_;
  DragGestureRecognizer horizontal_{DragAxis::horizontal}, vertical_{DragAxis::vertical}, pan_{DragAxis::free};
};

}  // namespace

std::unique_ptr<State> GestureDetector::createState() const { return std::make_unique<GestureDetectorState>(); }

}  // namespace corvane::ui
