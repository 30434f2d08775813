// Time-outs that the computer's sleep does not fire early.
//
//   SleepAwareTimer t(20s, [] { fail(); });     // counts 20 awake ticks of 1 s
//   Future<int> f = awakeTimeout(fetch(), 5s, [] { throw TimeoutError(5s); });
//
// A tick that follows a gap of more than one period (a wake from sleep, a
// stalled loop) is not counted, so the far side gets the full time after a
// wake. Loop thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "ui/foundation/future.h"
#include "ui/foundation/loop.h"

namespace corvane {

// True when a periodic timer's tick count moved on by more than one since
// `lastTick`: the loop slept or stalled through whole periods.
inline bool sleptSinceTick(int64_t tick, int64_t lastTick) { return tick - lastTick > 1; }

// A one-shot timer whose waiting time counts only while the computer is
// awake. Starts at construction; cancelled when destroyed or cancel()ed.
class SleepAwareTimer {
 public:
  SleepAwareTimer() = default;
  SleepAwareTimer(Duration duration, std::function<void()> callback);
  SleepAwareTimer(SleepAwareTimer&&) noexcept = default;
  SleepAwareTimer& operator=(SleepAwareTimer&&) noexcept = default;

  void cancel();
  // True until the timer has fired or been cancelled.
  bool isActive() const;

  // ⌈duration / 1 s⌉, at least 1 (exposed for tests).
  static int64_t neededTicks(Duration duration);

 private:
  struct State {
    Timer timer;
    std::function<void()> callback;
    int64_t counted = 0;
    int64_t needed = 1;
    int64_t tick = 0;
    int64_t lastSeen = 0;
    bool done = false;
  };
  std::shared_ptr<State> state_;
};

// Completes like `future`, unless `timeout` of awake time passes first; then
// `onTimeout` runs and the result fails with what it throws.
template <class T>
Future<T> awakeTimeout(Future<T> future, Duration timeout, std::function<void()> onTimeout) {
  Completer<T> out;
  auto timer = std::make_shared<SleepAwareTimer>();
  *timer = SleepAwareTimer(timeout, [out, onTimeout]() mutable {
    if (out.isCompleted()) return;
    try {
      onTimeout();
      out.fail(std::runtime_error("time-out callback did not throw"));
    } catch (...) {
      out.completeError(std::current_exception());
    }
  });
  future.onComplete([future, out, timer]() mutable {
    timer->cancel();
    if (out.isCompleted()) {
      future.ignore();
      return;
    }
    if (future.hasError()) {
      out.completeError(future.error());
    } else if constexpr (std::is_void_v<T>) {
      out.complete();
    } else {
      out.complete(future.value());
    }
  });
  return out.future();
}

}  // namespace corvane
