#include "app/state/activity_clock.h"

namespace corvane {

namespace {

int64_t clockEpochMillis(WallTime time) {
  return std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

int64_t clockFloorMod(int64_t a, int64_t b) {
  int64_t r = a % b;
  return r < 0 ? r + b : r;
}

int64_t clockFloorDiv(int64_t a, int64_t b) { return (a - clockFloorMod(a, b)) / b; }

}  // namespace

int activityFrameAt(WallTime time) { return static_cast<int>(clockFloorMod(clockFloorDiv(clockEpochMillis(time), 100), 10)); }

ActivityClock::ActivityClock(Loop& loop, ObserveLifecycle observe, std::optional<ui::AppLifecycleState> state)
    : loop_(loop), observe_(std::move(observe)), state_(state) {}

ActivityClock::~ActivityClock() {
  timer_.cancel();
  if (unobserve_) unobserve_();
}

ListenerId ActivityClock::addListener(std::function<void()> listener) {
  ListenerId id = ChangeNotifier::addListener(std::move(listener));
  if (!observing_) {
    observing_ = true;
    if (observe_) unobserve_ = observe_([this](ui::AppLifecycleState s) { didChangeAppLifecycleState(s); });
  }
  schedule();
  return id;
}

void ActivityClock::removeListener(ListenerId id) {
  ChangeNotifier::removeListener(id);
  if (hasListeners()) return;
  timer_.cancel();
  frame_.reset();
  if (observing_) {
    observing_ = false;
    if (unobserve_) {
      auto unobserve = std::move(unobserve_);
      unobserve_ = nullptr;
      unobserve();
    }
  }
}

void ActivityClock::didChangeAppLifecycleState(ui::AppLifecycleState state) {
  state_ = state;
  schedule();
}

void ActivityClock::schedule() {
  bool inFront = !state_ || *state_ == ui::AppLifecycleState::resumed;
  if (!hasListeners() || !inFront) {
    timer_.cancel();
    return;
  }
  if (timer_.isActive()) return;
  WallTime now = loop_.clock().wallNow();
  if (!frame_) frame_ = activityFrameAt(now);
  auto delay = std::chrono::milliseconds(100 - clockFloorMod(clockEpochMillis(now), 100));
  timer_ = loop_.startTimer(delay, [this] { fire(); });
}

void ActivityClock::fire() {
  timer_.detach();  // it has fired; its task is running
  int now = frame();
  if (now != frame_) {
    frame_ = now;
    notifyListeners();
  }
  schedule();
}

}  // namespace corvane
