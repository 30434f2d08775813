#include "app/core/sleep_aware.h"

namespace corvane {

int64_t SleepAwareTimer::neededTicks(Duration duration) {
  int64_t us = std::chrono::duration_cast<microseconds>(duration).count();
  int64_t n = (us + 999'999) / 1'000'000;
  return n < 1 ? 1 : n;
}

SleepAwareTimer::SleepAwareTimer(Duration duration, std::function<void()> callback)
    : state_(std::make_shared<State>()) {
  state_->callback = std::move(callback);
  Loop& loop = Loop::current();
  std::weak_ptr<State> weak = state_;
  if (duration <= Duration::zero()) {
    state_->timer = loop.startTimer(Duration::zero(), [weak] {
      auto s = weak.lock();
      if (!s || s->done) return;
      s->done = true;
      auto cb = std::move(s->callback);
      if (cb) cb();
    });
    return;
  }
  state_->needed = neededTicks(duration);
  auto period = microseconds(std::chrono::duration_cast<microseconds>(duration).count() / state_->needed);
  state_->timer = loop.startPeriodic(period, [weak](int64_t periods) {
    auto s = weak.lock();
    if (!s || s->done) return;
    s->tick += periods;
    bool slept = sleptSinceTick(s->tick, s->lastSeen);
    s->lastSeen = s->tick;
    if (slept) return;
    if (++s->counted < s->needed) return;
    s->done = true;
    s->timer.cancel();
    auto cb = std::move(s->callback);
    if (cb) cb();
  });
}

void SleepAwareTimer::cancel() {
  if (!state_) return;
  state_->done = true;
  state_->timer.cancel();
  state_->callback = nullptr;
}

bool SleepAwareTimer::isActive() const { return state_ && !state_->done; }

}  // namespace corvane
