// The seam between the application state and the desktop updater: the
// update offered by the metadata, the outcome of a check, a staged update
// and the updater's operations. The state object decides what is offered
// (app/state/app_notifier_updates.cpp); windows_desktop_updater.h is the
// updater itself.
//
//   Timer t = updater.startChecking([&](DesktopUpdateCheck c) { record(c); });
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "ui/foundation/future.h"

namespace corvane {

class WindowsUpdateSwap;

// One build the metadata offers.
struct UpdateInfo {
  std::string version;
  // The https address of the build's zip archive.
  std::string url{};
  // Lower-case hexadecimal SHA-256 of the archive.
  std::string sha256{};
  // The archive's exact length in bytes.
  int64_t size = 0;
  bool operator==(const UpdateInfo&) const = default;
};

enum class DesktopUpdateCheckStatus { available, upToDate, disabled, failed };

struct DesktopUpdateCheck {
  DesktopUpdateCheckStatus status = DesktopUpdateCheckStatus::upToDate;
  std::optional<UpdateInfo> update;
};

// A manual check's answer: the check, and whether its update is the skipped version.
struct ManualUpdateCheck {
  DesktopUpdateCheck check;
  bool skipped = false;
};

// A downloaded, verified and staged update; single use.
struct StagedUpdate {
  UpdateInfo info;
  // The temporary folder holding the downloaded archive.
  std::string folder;
  // The install root it was staged into, and the swap holding the staging.
  std::string installRoot{};
  std::shared_ptr<WindowsUpdateSwap> swap{};
};

// The staged files are not signed by the running program's publisher, or
// their signer could not be checked. Its text is the user-facing message.
class UpdateRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The swap changed files of the install but could not finish, or the new
// version could not be started.
class WindowsPartialUpdateException : public std::runtime_error {
 public:
  WindowsPartialUpdateException(const std::string& message, bool programNeedsRepair, bool filesChanged)
      : std::runtime_error(message), programNeedsRepair_(programNeedsRepair), filesChanged_(filesChanged) {}
  // Corvane.exe is no longer an ordinary file.
  bool programNeedsRepair() const { return programNeedsRepair_; }
  // The swap itself stopped part-way (false: only the start failed).
  bool filesChanged() const { return filesChanged_; }

 private:
  bool programNeedsRepair_;
  bool filesChanged_;
};

class DesktopUpdater {
 public:
  virtual ~DesktopUpdater() = default;
  // A check at once and then every 300 s, each result handed to `onResult`,
  // until the timer is cancelled.
  virtual Timer startChecking(std::function<void(DesktopUpdateCheck)> onResult) = 0;
  virtual Future<DesktopUpdateCheck> check() = 0;
  // None when the download or its verification failed; fails with
  // UpdateRefused when the signature check refuses the staged files.
  virtual Future<std::optional<StagedUpdate>> downloadAndStage(UpdateInfo info,
                                                               std::function<void(int64_t received, int64_t total)> onProgress) = 0;
  // Swaps the staged version in and starts it; false when nothing was
  // changed. Fails with WindowsPartialUpdateException for a half-done install.
  virtual Future<bool> applyStaged(StagedUpdate staged, int64_t processId) = 0;
};

}  // namespace corvane
