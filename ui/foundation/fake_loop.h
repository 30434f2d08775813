// A loop on a virtual clock for tests. Nothing runs until the test says so.
//
//   FakeLoop loop;                 // becomes Loop::current() for its life
//   auto f = doSomethingAsync();
//   loop.advance(20s);             // fires timers in due order, one by one
//   EXPECT_TRUE(f.isComplete());
#pragma once

#include <condition_variable>
#include <mutex>

#include "ui/foundation/loop.h"

namespace corvane {

class FakeLoop final : public Loop {
 public:
  explicit FakeLoop(WallTime wallStart = FakeClock::defaultWallStart()) : clock_(wallStart) {}
  ~FakeLoop() override;

  // Runs ready tasks, microtasks and timers due now, until nothing is ready.
  void runUntilIdle();
  // Moves time forward to each due timer in turn, running everything that
  // becomes ready, then to now + d.
  void advance(Duration d);
  // Moves time forward without firing anything on the way (a busy loop or a
  // suspended computer); then runs what is due, so periodic timers see the
  // skipped periods.
  void jump(Duration d);
  // Runs work (without moving the virtual clock) until `done` holds, waiting
  // in real time only for tasks posted by other threads (background workers,
  // I/O threads). False when `realTimeout` passes first.
  bool runUntil(const std::function<bool()>& done, Duration realTimeout = std::chrono::seconds(30));
  // Sets wall time alone (day changes, clock corrections).
  void setWall(WallTime w) { clock_.setWall(w); }

  const Clock& clock() const override { return clock_; }
  FakeClock& fakeClock() { return clock_; }

 private:
  void runReady(bool lookAtSockets);
  FakeClock clock_;
};

}  // namespace corvane
