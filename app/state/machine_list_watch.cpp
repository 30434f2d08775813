#include "app/state/machine_list_watch.h"

#include <algorithm>

namespace corvane {

void MachineListWatch::start() {
  if (started_) return;
  started_ = true;
  schedule();
}

void MachineListWatch::reset() {
  step_ = 0;
  if (timer_.isActive()) {
    timer_.cancel();
    schedule();
  }
}

void MachineListWatch::stop() {
  timer_.cancel();
  started_ = false;
  step_ = 0;
  ++generation_;
}

void MachineListWatch::schedule() {
  const std::vector<Duration> delays = calls_.delays();
  if (delays.empty()) return;
  const size_t at = std::min<size_t>(static_cast<size_t>(step_), delays.size() - 1);
  timer_ = lifetime_.startTimer(delays[at], [this] { tick().ignore(); });
}

Future<void> MachineListWatch::tick() {
  timer_ = Timer();
  const int64_t generation = generation_;
  if (calls_.wanted()) {
    ++step_;
    try {
      auto reading = calls_.read();
      co_await lifetime_.guard(std::move(reading));
    } catch (...) {
    }
  } else {
    step_ = 0;
  }
  if (generation == generation_) schedule();
}

}  // namespace corvane
