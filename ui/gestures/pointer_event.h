// Pointer events as the platform reports them (positions in window
// coordinates) and the per-target copy with its local position. Mouse
// regions also receive enter and exit events.
//
//   PointerEvent e{.kind = PointerEventKind::down, .pointer = 1, .buttons = kPrimaryButton, .position = {10, 10}};
#pragma once

#include <chrono>
#include <cstdint>
#include <unordered_map>

#include "ui/foundation/clock.h"
#include "ui/painting/geometry.h"

namespace corvane::ui {

enum class PointerEventKind { down, move, up, cancel, hover, scroll, enter, exit };
enum class PointerDeviceKind { mouse, touch, trackpad };

inline constexpr int kPrimaryButton = 1;
inline constexpr int kSecondaryButton = 2;
inline constexpr int kMiddleButton = 4;

struct PointerEvent {
  PointerEventKind kind = PointerEventKind::hover;
  int pointer = 0;  // one id per down..up sequence
  PointerDeviceKind device = PointerDeviceKind::mouse;
  int buttons = 0;  // the buttons held (on up: the ones just released)
  Offset position{};       // window coordinates
  Offset localPosition{};  // the receiving box's coordinates
  Offset delta{};          // since the previous event of this pointer
  Offset scrollDelta{};    // wheel: positive dy scrolls content up
  Duration timeStamp{};
};

// A render box that receives pointer events it was hit by. Only live
// targets get events: a box destroyed mid-gesture is skipped.
class PointerTarget {
 public:
  PointerTarget() : serial_(++counter()) { live()[this] = serial_; }
  PointerTarget(const PointerTarget&) = delete;
  PointerTarget& operator=(const PointerTarget&) = delete;
  virtual ~PointerTarget() { live().erase(this); }
  virtual void handlePointerEvent(const PointerEvent& event) = 0;
  uint64_t serial() const { return serial_; }
  // True while the target that had `serial` at `t` still exists (never dereferences `t`).
  static bool isLive(const PointerTarget* t, uint64_t serial) {
    auto it = live().find(t);
    return it != live().end() && it->second == serial;
  }

 private:
  static std::unordered_map<const PointerTarget*, uint64_t>& live() {
    static std::unordered_map<const PointerTarget*, uint64_t> map;
    return map;
  }
  static uint64_t& counter() {
    static uint64_t n = 0;
    return n;
  }
  uint64_t serial_;
};

// Inverse of an affine transform (identity when singular).
Transform2D invertTransform(const Transform2D& m);

}  // namespace corvane::ui
