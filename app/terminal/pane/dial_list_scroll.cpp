#include "app/terminal/pane/dial_list_scroll.h"

#include <algorithm>
#include <cmath>

#include "ui/foundation/loop.h"

namespace corvane {

using namespace std::chrono_literals;

void DialInertia::start(int velocity) {
  cancel();
  if (std::abs(velocity) < 40) return;
  velocity_ = velocity;
  lastTick_ = Loop::current().now();
  timer_ = startPeriodic(16ms, [this](int64_t) { tick(); });
}

void DialInertia::cancel() {
  timer_.cancel();
  velocity_ = 0;
  lastTick_.reset();
}

void DialInertia::tick() {
  const MonoTime now = Loop::current().now();
  const double dt = std::min(lastTick_ ? std::chrono::duration<double>(now - *lastTick_).count() : 0.0, 0.05);
  lastTick_ = now;
  const double pixels = velocity_ * dt * kPixelsPerStep;
  velocity_ *= std::pow(0.002, dt);
  const bool stops = std::abs(velocity_) < 40;
  if (stops) cancel();
  step_(pixels);
}

DialListScroll::DialListScroll(ui::ScrollController& controller, bool reversed)
    : controller_(controller), reversed_(reversed), glide_([this](double px) { scrollBy(px); }) {}

void DialListScroll::handle(int phase, int delta, int velocity) {
  if (phase == 0) glide_.cancel();
  if (delta != 0) scrollBy(delta * DialInertia::kPixelsPerStep);
  if (phase == 2) glide_.start(velocity);
}

void DialListScroll::scrollBy(double pixels) {
  if (controller_.positions().size() != 1) return glide_.cancel();
  ui::ScrollPosition& p = controller_.position();
  if (!p.hasContentDimensions()) return;
  const double next =
      std::clamp(p.pixels() + (reversed_ ? pixels : -pixels), p.minScrollExtent(), p.maxScrollExtent());
  if (next == p.pixels()) return glide_.cancel();
  p.jumpTo(next);
}

}  // namespace corvane
