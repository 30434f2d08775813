// Where a scroll view stands: pixels between a minimum and a maximum extent
// (the minimum is negative when content grows backwards from a centre),
// moved by drags, wheel turns, jumps and animations, and the controller
// that hands positions to scroll views.
//
//   ScrollController controller;
//   co_await controller.animateTo(400, 160ms, Curves::easeOut());  // a drag stops it
//   controller.jumpTo(0);
#pragma once

#include <memory>
#include <vector>

#include "ui/animation/curves.h"
#include "ui/animation/ticker.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/future.h"
#include "ui/rendering/render_flex.h"

namespace corvane::ui {

enum class AxisDirection { down, up, right, left };

class ScrollPosition : public ChangeNotifier {
 public:
  ScrollPosition(Axis axis, bool reverse, double initialPixels) : axis_(axis), reverse_(reverse), pixels_(initialPixels) {}
  ~ScrollPosition() override;

  double pixels() const { return pixels_; }
  double minScrollExtent() const { return minExtent_; }
  double maxScrollExtent() const { return maxExtent_; }
  double viewportDimension() const { return viewport_; }
  bool hasContentDimensions() const { return hasDimensions_; }
  Axis axis() const { return axis_; }
  bool reverse() const { return reverse_; }
  AxisDirection axisDirection() const;
  double extentBefore() const { return std::max(0.0, pixels_ - minExtent_); }
  double extentAfter() const { return std::max(0.0, maxExtent_ - pixels_); }

  // Stops any animation, moves to `value` (clamped to the extents) and
  // notifies, as a programmatic move.
  virtual void jumpTo(double value);
  // Moves to `to` over `duration` on the frame clock; a drag, a jump or
  // another animation stops it, and the future completes then or on
  // arrival. A zero duration, or no ticker yet (not in a scroll view),
  // jumps.
  Future<void> animateTo(double to, Duration duration, CurvePtr curve = Curves::linear());
  bool isAnimating() const { return activity_ == Activity::animate; }
  // Ends a running animation where it stands (a drag keeps going).
  void goIdle();
  // Sets the pixels without notifying anyone and without clamping
  // (layout keeps the view steady; the next layout clamps).
  void correctPixels(double value) { pixels_ = value; }
  void correctBy(double delta) { pixels_ += delta; }
  // Sets the pixels unclamped and notifies.
  void forcePixels(double value);
  ValueNotifier<bool>& isScrollingNotifier() { return isScrolling_; }

  // From the viewport's layout. applyContentDimensions returns false when
  // the position corrected its pixels and the viewport must lay out again;
  // the base clamps pixels beyond the new extents quietly (and so asks
  // for that second layout).
  void applyViewportDimension(double viewport);
  virtual bool applyContentDimensions(double minExtent, double maxExtent);

  // A user drag moves the content by `delta` (positive: content follows the finger down).
  void dragStart();
  void dragUpdate(double delta);
  void dragEnd();
  bool isDragging() const { return activity_ == Activity::drag; }

  // The scroll view's ticker source (null: not in a view; animations jump).
  void setTickerProvider(TickerProvider* vsync);
  // Where notifications go (set by the scroll view).
  std::function<void(int kind, double delta, bool userDrag)> onScroll;

 protected:
  // After every notified change of pixels (drags, wheel, jumps, animations, forcePixels).
  virtual void didMove() {}

 private:
  enum class Activity { idle, drag, animate };
  void setPixels(double v, bool userDrag);  // clamped to the extents
  void changePixels(double v, bool userDrag);
  void tick(Duration elapsed);
  void endAnimation();
  void emit(int kind, double delta, bool userDrag) {
    if (onScroll) onScroll(kind, delta, userDrag);
  }
  Axis axis_;
  bool reverse_;
  double pixels_ = 0, minExtent_ = 0, maxExtent_ = 0, viewport_ = 0;
  bool hasDimensions_ = false;
  ValueNotifier<bool> isScrolling_{false};
  Activity activity_ = Activity::idle;
  TickerProvider* vsync_ = nullptr;
  std::unique_ptr<Ticker> ticker_;
  double from_ = 0, to_ = 0;
  Duration duration_{};
  CurvePtr curve_;
  std::optional<Completer<void>> done_;
};

// Hands positions to scroll views; subclasses may make their own positions.
class ScrollController : public ChangeNotifier {
 public:
  explicit ScrollController(double initialScrollOffset = 0) : initial_(initialScrollOffset) {}
  bool hasClients() const { return !positions_.empty(); }
  // The one attached position; throws std::logic_error unless exactly one.
  ScrollPosition& position() const;
  std::vector<ScrollPosition*> positions() const;
  double offset() const { return position().pixels(); }
  void jumpTo(double v) { position().jumpTo(v); }
  Future<void> animateTo(double v, Duration duration, CurvePtr curve = Curves::linear()) {
    return position().animateTo(v, duration, std::move(curve));
  }

  virtual std::shared_ptr<ScrollPosition> createScrollPosition(Axis axis, bool reverse);
  void attach(const std::shared_ptr<ScrollPosition>& p);
  void detach(const std::shared_ptr<ScrollPosition>& p);

 private:
  double initial_;
  std::vector<std::pair<std::shared_ptr<ScrollPosition>, ListenerSubscription>> positions_;
};

}  // namespace corvane::ui
