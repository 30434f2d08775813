#include "app/state/usage_controller.h"

namespace corvane {

std::vector<ProviderUsage> UsageController::readings() const {
  std::vector<ProviderUsage> out;
  for (const MachineUsage& m : remote_) {
    if (m.local) out.insert(out.end(), m.readings.begin(), m.readings.end());
  }
  return out;
}

std::vector<UsageAccount> UsageController::accounts() const {
  std::vector<MachineUsage> others;
  for (const MachineUsage& m : remote_) {
    if (!m.local) others.push_back(m);
  }
  return groupUsageAccounts(readings(), others);
}

Future<void> UsageController::refresh() {
  const uint64_t epoch = ++remoteEpoch_;
  std::optional<std::vector<MachineUsage>> read;
  try {
    auto reading = guard(readRemote_());
    read = co_await reading;
  } catch (...) {
  }
  if (isDisposed() || epoch != remoteEpoch_) co_return;
  if (read) remote_ = std::move(*read);
  notifyListeners();
}

void UsageController::forgetRemote() {
  if (isDisposed()) return;
  ++remoteEpoch_;
  remote_.clear();
  notifyListeners();
}

}  // namespace corvane
