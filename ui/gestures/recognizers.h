// Gesture recognizers: each is given the pointers that go down on its view
// (addPointer), follows them through the gesture binding's routes and
// competes for them in the arena.
//
//   TapGestureRecognizer tap; tap.onTap = [] { ... };
//   listener.onPointerDown = [&](const PointerEvent& e) { tap.addPointer(e); };
#pragma once

#include <functional>
#include <map>
#include <optional>

#include "ui/foundation/loop.h"
#include "ui/gestures/gesture_binding.h"

namespace corvane::ui {

inline constexpr double kTouchSlop = 18;          // movement before a drag starts
inline constexpr double kDoubleTapSlop = 100;     // distance between the two taps
inline constexpr Duration kPressTimeout = std::chrono::milliseconds(100);
inline constexpr Duration kDoubleTapTimeout = std::chrono::milliseconds(300);
inline constexpr Duration kLongPressTimeout = std::chrono::milliseconds(500);

struct TapDetails {
  Offset globalPosition{}, localPosition{};
  int buttons = 0;
};

// Follows its pointers and leaves the arena for each when disposed.
class GestureRecognizer : public GestureArenaMember {
 public:
  GestureRecognizer() = default;
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;
  ~GestureRecognizer() override;
  // A pointer went down on this recognizer's view.
  void addPointer(const PointerEvent& down);
  // Stops following every pointer (rejecting the gestures not yet decided).
  virtual void dispose();

 protected:
  // False: this recognizer is not interested in the pointer.
  virtual bool acceptsPointer(const PointerEvent& down) const = 0;
  virtual void handleEvent(const PointerEvent& e) = 0;
  void startTracking(int pointer);
  void stopTracking(int pointer);
  void resolve(int pointer, GestureDisposition d);
  void resolveAll(GestureDisposition d);
  bool tracking(int pointer) const { return pointers_.count(pointer) != 0; }
  // Local position of a window position, as the view was at the down.
  Offset toLocal(Offset global) const { return toLocal_.apply(global); }

 private:
  std::map<int, bool> pointers_;
  Transform2D toLocal_;
};

// Taps with the primary or the secondary button.
class TapGestureRecognizer final : public GestureRecognizer {
 public:
  std::function<void(const TapDetails&)> onTapDown, onTapUp;
  std::function<void()> onTap, onTapCancel;
  std::function<void(const TapDetails&)> onSecondaryTapDown, onSecondaryTapUp;
  std::function<void()> onSecondaryTap, onSecondaryTapCancel;

  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  bool acceptsPointer(const PointerEvent& down) const override;
  void handleEvent(const PointerEvent& e) override;

 private:
  void checkDown();
  void checkUp();
  void cancel();
  void reset();
  std::optional<PointerEvent> down_, up_;
  bool won_ = false, sentDown_ = false;
  Timer deadline_;
};

class DoubleTapGestureRecognizer final : public GestureRecognizer {
 public:
  std::function<void(const TapDetails&)> onDoubleTapDown;
  std::function<void()> onDoubleTap, onDoubleTapCancel;

  ~DoubleTapGestureRecognizer() override { reset(); }
  void acceptGesture(int) override {}
  void rejectGesture(int pointer) override;
  void dispose() override;

 protected:
  bool acceptsPointer(const PointerEvent& down) const override;
  void handleEvent(const PointerEvent& e) override;

 private:
  void reset();
  std::optional<PointerEvent> firstDown_;  // the first tap, once it went up
  std::optional<PointerEvent> current_;    // the tap in progress
  Timer timeout_;
};

struct LongPressDetails {
  Offset globalPosition{}, localPosition{};
};

class LongPressGestureRecognizer final : public GestureRecognizer {
 public:
  std::function<void()> onLongPress, onLongPressUp;
  std::function<void(const LongPressDetails&)> onLongPressStart, onLongPressMoveUpdate, onLongPressEnd;

  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  bool acceptsPointer(const PointerEvent& down) const override;
  void handleEvent(const PointerEvent& e) override;

 private:
  std::optional<PointerEvent> down_;
  void reset();
  void start();
  bool pastDeadline_ = false, won_ = false, accepted_ = false;
  Timer deadline_;
};

struct DragStartDetails {
  Offset globalPosition{}, localPosition{};
};
struct DragUpdateDetails {
  Offset delta{};
  double primaryDelta = 0;  // along the axis (0 for pan)
  Offset globalPosition{}, localPosition{};
};
struct DragEndDetails {
  Offset velocity{};  // pixels per second
  double primaryVelocity = 0;
};

enum class DragAxis { horizontal, vertical, free };

class DragGestureRecognizer final : public GestureRecognizer {
 public:
  explicit DragGestureRecognizer(DragAxis axis) : axis_(axis) {}
  std::function<void(const DragStartDetails&)> onDown, onStart;
  std::function<void(const DragUpdateDetails&)> onUpdate;
  std::function<void(const DragEndDetails&)> onEnd;
  std::function<void()> onCancel;

  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  bool acceptsPointer(const PointerEvent& down) const override;
  void handleEvent(const PointerEvent& e) override;

 private:
  void reset();
  double along(Offset d) const;
  Offset project(Offset d) const;
  DragAxis axis_;
  std::optional<int> pointer_;
  bool accepted_ = false;
  Offset pending_{}, last_{}, startPosition_{};
  struct Sample {
    Duration t;
    Offset p;
  };
  std::vector<Sample> samples_;
};

}  // namespace corvane::ui
