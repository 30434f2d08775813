// The production loop: blocks on a condition variable until a task is
// posted from another thread or the next timer is due.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "ui/foundation/loop.h"

namespace corvane {

class RealLoop final : public Loop {
 public:
  explicit RealLoop(const Clock& clock = SystemClock::instance()) : clock_(clock) {}
  ~RealLoop() override;

  // Runs until stop() (also one that came before the call). Can be called
  // again after it returns.
  void run();
  // Any thread.
  void stop();
  const Clock& clock() const override { return clock_; }

 private:
  const Clock& clock_;
  std::atomic<bool> stopRequested_{false};
};

}  // namespace corvane
