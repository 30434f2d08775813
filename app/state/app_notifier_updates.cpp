// Desktop updates: periodic checks, the offer (honouring a skipped
// version), one manual check at a time, skip and dismiss.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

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

namespace corvane {

namespace {

std::vector<int> versionParts(const std::string& v) {
  std::vector<int> parts;
  size_t start = 0;
  while (start <= v.size()) {
    const size_t dot = v.find('.', start);
    const std::string part = v.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    try {
      parts.push_back(std::stoi(part));
    } catch (const std::exception&) {
      parts.push_back(0);
    }
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  parts.resize(3, 0);
  return parts;
}

}  // namespace

bool updateVersionGreater(const std::string& a, const std::string& b) { return versionParts(a) > versionParts(b); }

std::optional<int> AppNotifier::updateDownloadPercent() const {
  if (!updateDownloadFraction_) return std::nullopt;
  return std::clamp(static_cast<int>(*updateDownloadFraction_ * 100), 0, 100);
}

void AppNotifier::downloadProgress(int64_t received, int64_t total) {
  if (total <= 0) return;
  const double fraction = std::clamp(static_cast<double>(received) / static_cast<double>(total), 0.0, 1.0);
  const int percent = fraction >= 1 ? 100 : static_cast<int>(fraction * 100);
  if (percent == lastDownloadPercent_) return;
  lastDownloadPercent_ = percent;
  if (fraction >= 1) {
    updateDownloadFraction_.reset();
  } else {
    updateDownloadFraction_ = fraction;
  }
  notify();
}

Future<std::optional<UpdateInfo>> AppNotifier::freshestUpdate(UpdateInfo info) {
  DesktopUpdateCheck check;
  try {
    auto checking = updater()->check();
    check = co_await guard(std::move(checking));
  } catch (...) {
    appLog().debug("state", "AppNotifier.installAvailableUpdate: refresh failed · " +
                                describeException(std::current_exception()));
    co_return info;
  }
  lastUpdateCheck_ = check;
  if (!check.update) {
    if (check.status == DesktopUpdateCheckStatus::upToDate) co_return std::nullopt;
    co_return info;
  }
  if (updateVersionGreater(check.update->version, info.version) && check.update->version != skippedUpdateVersion_) {
    co_return check.update;
  }
  co_return info;
}

Future<bool> AppNotifier::installAvailableUpdate(UpdateInfo info) {
  if (updatesOff_ || installingUpdate_ || updateLeftPartial_ || !updater()) co_return false;
  installingUpdate_ = true;
  updateDownloadFraction_.reset();
  lastDownloadPercent_ = -1;
  updateError_.reset();
  notify();
  std::string version = info.version;
  try {
    auto refreshing = freshestUpdate(info);
    std::optional<UpdateInfo> u = co_await guard(std::move(refreshing));
    if (!u) {
      availableUpdate_.reset();
      updateError_.reset();
    } else {
      availableUpdate_ = u;
      version = u->version;
      auto staging = updater()->downloadAndStage(*u, guard([this](int64_t received, int64_t total) {
        downloadProgress(received, total);
      }));
      std::optional<StagedUpdate> staged = co_await guard(std::move(staging));
      if (!staged) {
        updateError_ = "Could not download and verify Corvane " + version + ".";
      } else {
        auto applying = updater()->applyStaged(*staged, static_cast<int64_t>(::getpid()));
        const bool applied = co_await guard(std::move(applying));
        if (applied) {
          flushAppLog(true);
          endProcess(0);
        } else {
          updateError_ = "This copy of Corvane cannot install updates automatically.";
        }
      }
    }
  } catch (const WindowsPartialUpdateException& e) {
    updateLeftPartial_ = true;
    if (e.programNeedsRepair()) {
      updateError_ =
          "Corvane changed update files but could not finish. Close Corvane, rename Corvane.exe.old to Corvane.exe "
          "in the install folder, then open Corvane again.";
    } else if (e.filesChanged()) {
      updateError_ =
          "Corvane changed update files but could not finish. Close Corvane and open it again. The update may not "
          "be installed.";
    } else {
      updateError_ = "Corvane installed update files but could not open. Close Corvane and open it again.";
    }
  } catch (...) {
    updateError_ = "Could not install Corvane " + version + ": " + describeException(std::current_exception());
  }
  installingUpdate_ = false;
  updateDownloadFraction_.reset();
  notify();
  co_return false;
}

}  // namespace corvane
