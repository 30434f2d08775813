#include "ui/animation/ticker.h"

namespace corvane::ui {

void Ticker::start() {
  if (active_) return;
  active_ = true;
  startTime_.reset();
  schedule();
}

void Ticker::stop() {
  active_ = false;
  if (callback_) binding_.cancelFrameCallback(*callback_);
  callback_.reset();
}

void Ticker::setMuted(bool m) {
  if (m == muted_) return;
  muted_ = m;
  if (muted_) {
    if (callback_) binding_.cancelFrameCallback(*callback_);
    callback_.reset();
  } else {
    schedule();
  }
}

void Ticker::schedule() {
  if (!active_ || muted_ || callback_) return;
  // A callback of this frame may destroy the ticker before its own turn.
  callback_ = binding_.scheduleFrameCallback(lifetime_.guard([this](Duration t) { tick(t); }));
}

void Ticker::tick(Duration frameTime) {
  callback_.reset();
  if (!startTime_) startTime_ = frameTime;
  onTick_(frameTime - *startTime_);
  schedule();
}

}  // namespace corvane::ui
