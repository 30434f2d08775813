// Desktop updates: periodic checks, the offer (honouring a skipped
// version), one manual check at a time, skip and dismiss.
#include "app/logging/app_log.h"
#include "app/platform/failure.h"
#include "app/state/app_notifier.h"

namespace corvane {

DesktopUpdater* AppNotifier::updater() {
  if (!updaterMade_) {
    updaterMade_ = true;
    if (deps_.makeUpdater) updater_ = deps_.makeUpdater();
  }
  return updater_.get();
}

bool AppNotifier::updateChecksEnabled() const { return !updatesOff_; }

void AppNotifier::startUpdateChecking() {
  if (updateTimer_.isActive()) return;
  DesktopUpdater* u = updater();
  if (!u) return;
  updateTimer_ = u->startChecking(guard([this](DesktopUpdateCheck check) {
    recordUpdateCheck(check);
    notify();
  }));
}

void AppNotifier::recordUpdateCheck(const DesktopUpdateCheck& check, bool manual) {
  lastUpdateCheck_ = check;
  if (updateLeftPartial_ || installingUpdate_) return;
  if (check.update) {
    const UpdateInfo& u = *check.update;
    if (manual || u.version != skippedUpdateVersion_) {
      if (!availableUpdate_ || availableUpdate_->version != u.version) updateError_.reset();
      availableUpdate_ = u;
      return;
    }
    if (availableUpdate_ && availableUpdate_->version == u.version) return;
  } else if (check.status != DesktopUpdateCheckStatus::upToDate) {
    return;
  }
  availableUpdate_.reset();
  updateError_.reset();
}

Future<ManualUpdateCheck> AppNotifier::checkForUpdates() {
  if (updatesOff_ || !updater()) {
    return Future<ManualUpdateCheck>::ready({DesktopUpdateCheck{DesktopUpdateCheckStatus::disabled, std::nullopt}, false});
  }
  if (manualCheck_) return *manualCheck_;
  Completer<ManualUpdateCheck> done;
  manualCheck_ = done.future();
  checkingForUpdates_ = true;
  notify();
  Future<ManualUpdateCheck> answer = *manualCheck_;
  runManualCheck(std::move(done)).ignore();
  return answer;
}

Future<void> AppNotifier::runManualCheck(Completer<ManualUpdateCheck> done) {
  try {
    auto checking = updater()->check();
    DesktopUpdateCheck check = co_await guard(std::move(checking));
    recordUpdateCheck(check, true);
    const bool skipped = check.update && check.update->version == skippedUpdateVersion_;
    done.complete(ManualUpdateCheck{check, skipped});
  } catch (...) {
    appLog().debug("state", "AppNotifier.checkForUpdates: " + describeException(std::current_exception()));
    DesktopUpdateCheck failed{DesktopUpdateCheckStatus::failed, std::nullopt};
    recordUpdateCheck(failed, true);
    done.complete(ManualUpdateCheck{failed, false});
  }
  manualCheck_.reset();
  checkingForUpdates_ = false;
  notify();
}

Future<void> AppNotifier::skipAvailableUpdate(UpdateInfo info) {
  if (installingUpdate_) co_return;
  skippedUpdateVersion_ = info.version;
  auto saving = configStore_.saveSkippedDesktopUpdateVersion(info.version);
  co_await guard(std::move(saving));
  if (availableUpdate_ && availableUpdate_->version == info.version) {
    availableUpdate_.reset();
    updateError_.reset();
  }
  notify();
}

void AppNotifier::dismissUpdateError() {
  if (!updateError_) return;
  updateError_.reset();
  if (updateLeftPartial_) availableUpdate_.reset();
  notify();
}

}  // namespace corvane
