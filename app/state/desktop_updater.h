// The seam to the desktop updater: periodic and single update checks. The
// state object decides what is offered (app_notifier_updates.cpp).
//
//   Timer t = updater.startChecking([&](DesktopUpdateCheck c) { record(c); });
#pragma once

#include <functional>
#include <optional>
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

class DesktopUpdater {
 public:
  virtual ~DesktopUpdater() = default;
  // A check at once and then every 300 s, each result handed to `onResult`,
  // until the timer is cancelled.
  virtual Timer startChecking(std::function<void(DesktopUpdateCheck)> onResult) = 0;
  virtual Future<DesktopUpdateCheck> check() = 0;
};

}  // namespace corvane
