// A small scheduler that rereads the machine list while it is wanted: each
// tick asks `wanted`, and when yes runs `read` and moves one step along the
// delays of the moment (the last delay repeats); a tick that is not wanted
// goes back to the first delay.
//
//   MachineListWatch watch({.wanted = ..., .read = ..., .delays = ...});
//   watch.start();   // the first tick after delays()[0]
//   watch.reset();   // the next tick after the first delay again
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"
#include "ui/foundation/lifetime.h"

namespace corvane {

class MachineListWatch {
 public:
  struct Calls {
    std::function<bool()> wanted;
    std::function<Future<void>()> read;
    std::function<std::vector<Duration>()> delays;  // never empty
  };
  explicit MachineListWatch(Calls calls) : calls_(std::move(calls)) {}

  void start();
  void reset();
  void stop();
  bool started() const { return started_; }
  int step() const { return step_; }

 private:
  void schedule();
  Future<void> tick();

  Calls calls_;
  Timer timer_;
  int step_ = 0;
  bool started_ = false;
  int64_t generation_ = 0;
  Lifetime lifetime_;
};

}  // namespace corvane
