// Views that take pointer input: raw listeners, mouse regions, tap regions,
// pointer blocking and the gesture detector that runs recognizers for the
// callbacks it is given.
//
//   make<GestureDetector>({.onTap = [] { ... }, .onDoubleTap = [] { ... }, .child = row});
//   make<MouseRegion>({.cursor = MouseCursor::click, .onEnter = ..., .child = button});
#pragma once

#include "ui/gestures/recognizers.h"
#include "ui/widgets/basic.h"

namespace corvane::ui {

struct ListenerArgs {
  RenderPointerListener::Handler onPointerDown{}, onPointerMove{}, onPointerUp{}, onPointerCancel{}, onPointerHover{},
      onPointerSignal{};
  HitTestBehavior behavior = HitTestBehavior::deferToChild;
  ViewPtr child{};
  Key key{};
};

class Listener final : public RenderBoxView<ListenerArgs, RenderPointerListener> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderPointerListener& box) const override {
    box.setHandlers({a.onPointerDown, a.onPointerMove, a.onPointerUp, a.onPointerCancel, a.onPointerHover, a.onPointerSignal});
    box.setBehavior(a.behavior);
  }
};

struct MouseRegionArgs {
  RenderMouseRegion::Handler onEnter{}, onExit{}, onHover{};
  MouseCursor cursor = MouseCursor::defer;
  bool opaque = true;  // hides regions behind it from the mouse
  ViewPtr child{};
  Key key{};
};

class MouseRegion final : public RenderBoxView<MouseRegionArgs, RenderMouseRegion> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderMouseRegion& box) const override {
    box.configure({a.onEnter, a.onExit, a.onHover, a.cursor}, a.opaque);
  }
};

struct IgnorePointerArgs {
  bool ignoring = true;
  ViewPtr child{};
  Key key{};
};

class IgnorePointer final : public RenderBoxView<IgnorePointerArgs, RenderIgnorePointer> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderIgnorePointer& box) const override { box.setIgnoring(a.ignoring); }
};

struct TapRegionArgs {
  std::string groupId{};
  RenderTapRegion::Handler onTapOutside{}, onTapInside{};
  // True: a press outside the group reaches nothing but this region.
  bool consumeOutsideTaps = false;
  ViewPtr child{};
  Key key{};
};

class TapRegion final : public RenderBoxView<TapRegionArgs, RenderTapRegion> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderTapRegion& box) const override {
    box.configure({a.groupId, a.onTapOutside, a.onTapInside, a.consumeOutsideTaps});
  }
};

class GestureDetector final : public StatefulView {
 public:
  struct Args {
    std::function<void(const TapDetails&)> onTapDown{}, onTapUp{};
    std::function<void()> onTap{}, onTapCancel{};
    std::function<void(const TapDetails&)> onSecondaryTapDown{}, onSecondaryTapUp{};
    std::function<void()> onSecondaryTap{}, onSecondaryTapCancel{};
    std::function<void()> onDoubleTap{};
    std::function<void()> onLongPress{}, onLongPressUp{};
    std::function<void(const LongPressDetails&)> onLongPressStart{}, onLongPressMoveUpdate{}, onLongPressEnd{};
    std::function<void(const DragStartDetails&)> onHorizontalDragStart{}, onVerticalDragStart{}, onPanStart{};
    std::function<void(const DragUpdateDetails&)> onHorizontalDragUpdate{}, onVerticalDragUpdate{}, onPanUpdate{};
    std::function<void(const DragEndDetails&)> onHorizontalDragEnd{}, onVerticalDragEnd{}, onPanEnd{};
    std::function<void()> onHorizontalDragCancel{}, onVerticalDragCancel{}, onPanCancel{};
    // Unset: opaque without a child, else defer to the child.
    std::optional<HitTestBehavior> behavior{};
    ViewPtr child{};
    Key key{};
  };
  explicit GestureDetector(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane::ui
