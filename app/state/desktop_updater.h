// The seam to the desktop updater: periodic and single update checks. The
// state object decides what is offered (app_notifier_updates.cpp).
//
//   Timer t = updater.startChecking([&](DesktopUpdateCheck c) { record(c); });
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "ui/foundation/future.h"

namespace corvane {

struct UpdateInfo {
  std::string version;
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

// A downloaded, verified and staged update.
struct StagedUpdate {
  UpdateInfo info;
  std::string folder;
};

// The swap stopped half-way.
class WindowsPartialUpdateException : public std::runtime_error {
 public:
  WindowsPartialUpdateException(const std::string& message, bool programNeedsRepair, bool filesChanged)
      : std::runtime_error(message), programNeedsRepair_(programNeedsRepair), filesChanged_(filesChanged) {}
  // Corvane.exe is no longer an ordinary file.
  bool programNeedsRepair() const { return programNeedsRepair_; }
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
  // None when the download or its verification failed.
  virtual Future<std::optional<StagedUpdate>> downloadAndStage(UpdateInfo info,
                                                               std::function<void(int64_t received, int64_t total)> onProgress) = 0;
  // Swaps the staged version in and starts it; false when this copy cannot.
  virtual Future<bool> applyStaged(StagedUpdate staged, int64_t processId) = 0;
};

// Versions of three dotted numbers, compared part by part.
bool updateVersionGreater(const std::string& a, const std::string& b);

}  // namespace corvane
