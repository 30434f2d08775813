// Scroll views: a single-child scroll view, a lazily built list, a scroll
// view of slivers around a centre; and ensureVisible to bring a view into
// sight. Positions and controllers are in scroll_position.h, the
// notifications the scroll views send in scroll_notification.h.
//
//   ScrollController controller;
//   make<ListView>({.itemCount = 10000, .itemBuilder = row, .scroll = {.controller = &controller}});
//   controller.jumpTo(400);
#pragma once

#include <memory>

#include "ui/rendering/render_viewport.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/scroll_notification.h"
#include "ui/widgets/scroll_position.h"
#include "ui/widgets/sliver.h"

namespace corvane::ui {

// How the scroll views below behave: with `scrollbars`, each wraps itself
// in a Scrollbar on its own position (styled by the ScrollbarTheme).
struct ScrollBehavior {
  bool scrollbars = false;
};

class ScrollConfiguration final : public InheritedView {
 public:
  struct Args {
    ScrollBehavior behavior{};
    ViewPtr child{};
    Key key{};
  };
  explicit ScrollConfiguration(Args a) : InheritedView(a.child, a.key), behavior_(a.behavior) {}
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const ScrollConfiguration&>(old).behavior_.scrollbars != behavior_.scrollbars;
  }
  // The nearest behaviour (the default without one); the context rebuilds when it changes.
  static ScrollBehavior of(BuildContext& context);

 private:
  ScrollBehavior behavior_;
};

struct ScrollArgs {
  Axis scrollDirection = Axis::vertical;
  bool reverse = false;
  ScrollController* controller = nullptr;  // null: a private one
};

class SingleChildScrollView final : public StatefulView {
 public:
  struct Args {
    ScrollArgs scroll{};
    bool shrinkWrap = false;  // only as long as the child where the room allows
    ViewPtr child{};
    Key key{};
  };
  explicit SingleChildScrollView(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args a_;
};

// A list that builds only the items in sight (and `cacheExtent` pixels
// around them).
class ListView final : public StatefulView {
 public:
  struct Args {
    int itemCount = 0;
    std::function<ViewPtr(BuildContext&, int index)> itemBuilder{};
    ScrollArgs scroll{};
    double cacheExtent = 250;
    // True: the item stays built (keeping its state) when out of sight.
    std::function<bool(int index)> keepAlive{};
    // Where the item with `key` went after a change, so that it keeps its state.
    std::function<std::optional<int>(const Key&)> findChildIndex{};
    Key key{};
  };
  explicit ListView(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args a_;
};

// A scroll view of slivers. Scroll offset 0 is the leading edge of the
// sliver keyed `center` (the first sliver without one); the slivers after
// it grow forwards, those before it backwards from it, so that slivers
// before the centre can grow without moving what is on screen. The
// minimum extent is then negative.
//
//   make<CustomScrollView>({.slivers = {earlier, make<SliverList>(older), make<SliverList>(newer, Key("c"))},
//                           .center = Key("c"), .scroll = {.controller = &scroll}});
class CustomScrollView final : public StatefulView {
 public:
  struct Args {
    std::vector<ViewPtr> slivers{};
    Key center{};
    ScrollArgs scroll{};
    double cacheExtent = 250;
    Key key{};
  };
  explicit CustomScrollView(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args a_;
};

// Scrolls the nearest scroll view above `context` so that the view lands
// at `alignment` of the viewport, counted in the scroll direction (0: the
// leading edge, 0.5: centre, 1: the trailing edge).
void ensureVisible(BuildContext& context, double alignment = 0);

// The position and the viewport box of the nearest scroll view above
// `context` (null when there is none).
ScrollPosition* scrollPositionOf(const BuildContext& context);
RenderBox* scrollViewportOf(const BuildContext& context);

}  // namespace corvane::ui
