// Scrolling: a position (pixels within extents) that a scroll view moves on
// drags and wheel turns and that code moves with jumpTo; notifications that
// bubble from the scroll view to listeners above it, telling a user drag
// from a programmatic move; a single-child scroll view and a lazily built
// list; and ensureVisible to bring a view into sight.
//
//   ScrollController controller;
//   make<ListView>({.itemCount = 10000, .itemBuilder = row, .controller = &controller});
//   controller.jumpTo(400);
#pragma once

#include <memory>

#include "ui/rendering/render_viewport.h"
#include "ui/widgets/gesture_detector.h"

namespace corvane::ui {

enum class AxisDirection { down, up, right, left };

class ScrollPosition : public ChangeNotifier {
 public:
  ScrollPosition(Axis axis, bool reverse, double initialPixels) : axis_(axis), reverse_(reverse), pixels_(initialPixels) {}
  double pixels() const { return pixels_; }
  double minScrollExtent() const { return 0; }
  double maxScrollExtent() const { return maxExtent_; }
  double viewportDimension() const { return viewport_; }
  bool hasContentDimensions() const { return hasDimensions_; }
  Axis axis() const { return axis_; }
  AxisDirection axisDirection() const;
  double extentBefore() const { return std::max(0.0, pixels_); }
  double extentAfter() const { return std::max(0.0, maxExtent_ - pixels_); }
  // Moves to `value` (clamped to the extents) and notifies, as a programmatic move.
  virtual void jumpTo(double value);
  // Sets the pixels without notifying anyone (layout keeps the view steady).
  void correctPixels(double value) { pixels_ = value; }
  ValueNotifier<bool>& isScrollingNotifier() { return isScrolling_; }

  // From the viewport's layout; pixels beyond the new end are clamped quietly.
  void applyDimensions(double viewport, double content);
  // A user drag moves the content by `delta` (positive: content follows the finger down).
  void dragStart();
  void dragUpdate(double delta);
  void dragEnd();
  // Where notifications go (set by the scroll view).
  std::function<void(int kind, double delta, bool userDrag)> onScroll;

 private:
  void setPixels(double v, bool userDrag);
  Axis axis_;
  bool reverse_;
  double pixels_ = 0, maxExtent_ = 0, viewport_ = 0;
  bool hasDimensions_ = false;
  ValueNotifier<bool> isScrolling_{false};
};

// Hands positions to scroll views; subclasses may make their own positions.
class ScrollController : public ChangeNotifier {
 public:
  explicit ScrollController(double initialScrollOffset = 0) : initial_(initialScrollOffset) {}
  bool hasClients() const { return !positions_.empty(); }
  // The one attached position; throws std::logic_error unless exactly one.
  ScrollPosition& position() const;
  double offset() const { return position().pixels(); }
  void jumpTo(double v) { position().jumpTo(v); }

  virtual std::shared_ptr<ScrollPosition> createScrollPosition(Axis axis, bool reverse);
  void attach(const std::shared_ptr<ScrollPosition>& p);
  void detach(const std::shared_ptr<ScrollPosition>& p);

 private:
  double initial_;
  std::vector<std::pair<std::shared_ptr<ScrollPosition>, ListenerSubscription>> positions_;
};

enum class ScrollNotificationKind { start, update, end };

struct ScrollNotification {
  ScrollNotificationKind kind = ScrollNotificationKind::update;
  double pixels = 0, minScrollExtent = 0, maxScrollExtent = 0, viewportDimension = 0;
  AxisDirection axisDirection = AxisDirection::down;
  double scrollDelta = 0;
  bool userDrag = false;  // a finger or pointer drag, not code or a wheel
  int depth = 0;          // 0: the scroll view right below the listener
};

// Hears the scroll notifications of the scroll views below; returning
// true stops them from bubbling further.
class ScrollNotificationListener final : public StatelessView {
 public:
  struct Args {
    std::function<bool(const ScrollNotification&)> onNotification{};
    ViewPtr child{};
    Key key{};
  };
  explicit ScrollNotificationListener(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ViewPtr build(BuildContext& context) const override;

 private:
  Args a_;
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

// Scrolls the nearest scroll view above `context` so that the view lands
// at `alignment` of the viewport (0: start, 0.5: centre, 1: end).
void ensureVisible(BuildContext& context, double alignment = 0);

}  // namespace corvane::ui
