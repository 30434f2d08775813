// Desk dial turns on a scroll position: the glide after a turn ends, and a
// list driven by the dial.
//
//   DialInertia glide([&](double px) { scrollBy(px); });
//   glide.start(velocity);  // 16 ms steps until it slows below 40
//
//   DialListScroll dial(controller, /*reversed=*/true);
//   dial.handle(phase, dy, velocity);
//
// A positive step reveals older content, above: the direction of a
// terminal's dial scroll.
#pragma once

#include <functional>
#include <optional>

#include "ui/foundation/controller.h"
#include "ui/widgets/scroll_position.h"

namespace corvane {

class DialInertia final : public Controller {
 public:
  static constexpr double kPixelsPerStep = 2.5;
  // `step` gets pixels, positive towards older content.
  explicit DialInertia(std::function<void(double pixels)> step) : step_(std::move(step)) {}
  ~DialInertia() override { dispose(); }
  // Glides from `velocity` (dial steps per second); none below 40.
  void start(int velocity);
  void cancel();
  bool running() const { return velocity_ != 0; }

 private:
  void tick();
  std::function<void(double)> step_;
  double velocity_ = 0;
  std::optional<MonoTime> lastTick_;
  Timer timer_;
};

class DialListScroll {
 public:
  // `reversed`: the list grows upward from its bottom (offset 0 is the newest).
  DialListScroll(ui::ScrollController& controller, bool reversed);
  // Phase 0 (down) stops a glide, a non-zero delta scrolls by 2.5 pixels a
  // step, phase 2 (up) glides with the velocity.
  void handle(int phase, int delta, int velocity);
  void cancel() { glide_.cancel(); }

 private:
  void scrollBy(double pixels);
  ui::ScrollController& controller_;
  bool reversed_;
  DialInertia glide_;
};

}  // namespace corvane
