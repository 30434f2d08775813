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

class Listener final : public SingleChildView {
 public:
  struct Args {
    RenderPointerListener::Handler onPointerDown{}, onPointerMove{}, onPointerUp{}, onPointerCancel{}, onPointerHover{},
        onPointerSignal{};
    HitTestBehavior behavior = HitTestBehavior::deferToChild;
    ViewPtr child{};
    Key key{};
  };
  explicit Listener(Args a) : SingleChildView(a.child, a.key), a_(std::move(a)) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderBox& b) const override;

 private:
  RenderPointerListener::Handlers handlers() const;
  Args a_;
};

class MouseRegion final : public SingleChildView {
 public:
  struct Args {
    RenderMouseRegion::Handler onEnter{}, onExit{}, onHover{};
    MouseCursor cursor = MouseCursor::defer;
    bool opaque = true;  // hides regions behind it from the mouse
    ViewPtr child{};
    Key key{};
  };
  explicit MouseRegion(Args a) : SingleChildView(a.child, a.key), a_(std::move(a)) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderBox& b) const override;

 private:
  Args a_;
};

class IgnorePointer final : public SingleChildView {
 public:
  struct Args {
    bool ignoring = true;
    ViewPtr child{};
    Key key{};
  };
  explicit IgnorePointer(Args a) : SingleChildView(a.child, a.key), ignoring_(a.ignoring) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderIgnorePointer>(ignoring_);
  }
  void updateRenderObject(BuildContext&, RenderBox& b) const override { static_cast<RenderIgnorePointer&>(b).setIgnoring(ignoring_); }

 private:
  bool ignoring_;
};

class TapRegion final : public SingleChildView {
 public:
  struct Args {
    std::string groupId{};
    RenderTapRegion::Handler onTapOutside{}, onTapInside{};
    // True: a press outside the group reaches nothing but this region.
    bool consumeOutsideTaps = false;
    ViewPtr child{};
    Key key{};
  };
  explicit TapRegion(Args a) : SingleChildView(a.child, a.key), a_(std::move(a)) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderTapRegion>(config());
  }
  void updateRenderObject(BuildContext&, RenderBox& b) const override { static_cast<RenderTapRegion&>(b).configure(config()); }

 private:
  RenderTapRegion::Config config() const { return {a_.groupId, a_.onTapOutside, a_.onTapInside, a_.consumeOutsideTaps}; }
  Args a_;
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
