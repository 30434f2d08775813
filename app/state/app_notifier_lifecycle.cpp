// The application's lifecycle as the state sees it (foreground, visible,
// the time away) and the landing marker of the task palette.
#include "app/state/app_notifier.h"

namespace corvane {

namespace {

AppVisibility visibilityOf(std::optional<ui::AppLifecycleState> state) {
  using ui::AppLifecycleState;
  if (!state) return AppVisibility::resumed;
  switch (*state) {
    case AppLifecycleState::resumed: return AppVisibility::resumed;
    case AppLifecycleState::inactive: return AppVisibility::inactive;
    case AppLifecycleState::hidden: return AppVisibility::hidden;
    case AppLifecycleState::paused: return AppVisibility::paused;
    case AppLifecycleState::detached: return AppVisibility::detached;
  }
  return AppVisibility::resumed;
}

}  // namespace

void AppNotifier::appLifecycleChanged(std::optional<ui::AppLifecycleState> state) {
  using ui::AppLifecycleState;
  const bool wasForeground = foreground_.value();
  const bool wasVisible = visible_.value();
  foreground_.setValue(!state || *state == AppLifecycleState::resumed);
  visible_.setValue(!state || *state == AppLifecycleState::resumed || *state == AppLifecycleState::inactive);
  if (wasVisible && !visible_.value()) machines_->pauseBackgroundRereads();
  if (!wasVisible && visible_.value()) machines_->resumeBackgroundRereads();
  if (runtimeHealth_) runtimeHealth_->lifecycleChanged(visibilityOf(state));
  announceVisibleAgents();
  if (wasForeground && !foreground_.value()) {
    backgroundSince_ = clock().now();
    phoneOffersLeftForeground();
  }
  if (wasForeground || !foreground_.value()) return;
  std::optional<MonoTime> awaySince = backgroundSince_;
  backgroundSince_.reset();
  phoneOffersReturned(awaySince);
  machines_->returnedToForeground();
}

AppNotifier::Landing AppNotifier::markLanding(std::string machineId, std::string agentId) {
  Landing mark{std::move(agentId), now(), std::move(machineId), ++landingSeq_};
  landing_.setValue(mark);
  return mark;
}

void AppNotifier::endLanding(int64_t seq) {
  if (landing_.value() && landing_.value()->seq == seq) landing_.setValue(std::nullopt);
}

}  // namespace corvane
