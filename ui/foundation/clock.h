// Time sources. All application code reads time through a `Clock` so tests
// can run on a virtual one (FakeLoop owns a FakeClock and advances it).
//
//   MonoTime t0 = loop.clock().now();
//   ... (loop.clock().now() - t0) >= 1s ...
//
// Monotonic time keeps counting while the computer sleeps (CLOCK_BOOTTIME),
// so code that must ignore sleep (the sleep-aware timer) can notice a jump.
#pragma once

#include <chrono>
#include <cstdint>

namespace corvane {

using Duration = std::chrono::nanoseconds;
using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;
using namespace std::chrono_literals;

// Monotonic clock that includes time spent suspended.
struct BootClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<BootClock>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept;
};

using MonoTime = BootClock::time_point;
using WallTime = std::chrono::system_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual MonoTime now() const = 0;
  virtual WallTime wallNow() const = 0;
};

class SystemClock final : public Clock {
 public:
  MonoTime now() const override { return BootClock::now(); }
  WallTime wallNow() const override { return std::chrono::system_clock::now(); }
  static SystemClock& instance();
};

// A clock that moves only when told. Wall time moves with monotonic time
// unless set on its own (to test day changes, clock jumps).
class FakeClock final : public Clock {
 public:
  explicit FakeClock(WallTime wallStart = defaultWallStart()) : wall_(wallStart) {}
  MonoTime now() const override { return mono_; }
  WallTime wallNow() const override { return wall_; }
  void advance(Duration d) {
    mono_ += d;
    wall_ += std::chrono::duration_cast<WallTime::duration>(d);
  }
  void setWall(WallTime w) { wall_ = w; }
  // 2026-01-15 12:00:00 UTC: a fixed, unremarkable start for tests.
  static WallTime defaultWallStart() { return WallTime(std::chrono::seconds(1768478400)); }

 private:
  MonoTime mono_{std::chrono::seconds(1000)};
  WallTime wall_;
};

}  // namespace corvane
