// The shared clock that animates the marks of working agents: it ticks on
// every 100 ms boundary of the wall clock, only while something listens and
// the application is in front, and tells listeners only when the frame
// (0 to 9) changed. It never runs a periodic timer.
//
//   ActivityClock clock(loop);
//   auto id = clock.addListener([&] { repaint(spinner[clock.frame()]); });
//   clock.didChangeAppLifecycleState(ui::AppLifecycleState::hidden);   // stops
//   clock.removeListener(id);
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "ui/foundation/change_notifier.h"
#include "ui/foundation/loop.h"
#include "ui/scheduler/platform_dispatcher.h"

namespace corvane {

// Milliseconds since the epoch / 100, rounded down, modulo 10.
int activityFrameAt(WallTime time);

class ActivityClock final : public ChangeNotifier {
 public:
  // `observe` registers a lifecycle listener and answers its removal; none
  // leaves the clock to `didChangeAppLifecycleState` calls alone.
  using ObserveLifecycle =
      std::function<std::function<void()>(std::function<void(ui::AppLifecycleState)> onChange)>;
  explicit ActivityClock(Loop& loop, ObserveLifecycle observe = {},
                         std::optional<ui::AppLifecycleState> state = std::nullopt);
  ~ActivityClock() override;

  ListenerId addListener(std::function<void()> listener) override;
  void removeListener(ListenerId id) override;
  int frame() const { return activityFrameAt(loop_.clock().wallNow()); }
  void didChangeAppLifecycleState(ui::AppLifecycleState state);
  bool ticking() const { return timer_.isActive(); }

 private:
  void schedule();
  void fire();

  Loop& loop_;
  ObserveLifecycle observe_;
  std::function<void()> unobserve_;
  std::optional<ui::AppLifecycleState> state_;
  Timer timer_;
  std::optional<int> frame_;
  bool observing_ = false;
};

}  // namespace corvane
