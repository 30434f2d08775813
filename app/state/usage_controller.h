// The latest provider usage readings of the account's own machines, read
// on demand; the newest read wins.
//
//   UsageController usage([&] { return machines.readRemoteUsage(); });
//   co_await usage.refresh();
//   for (const UsageAccount& a : usage.accounts()) show(a);
//
// UI loop only.
#pragma once

#include <functional>
#include <vector>

#include "app/core/provider_usage.h"
#include "ui/foundation/controller.h"
#include "ui/foundation/future.h"

namespace corvane {

class UsageController final : public Controller {
 public:
  using ReadRemote = std::function<Future<std::vector<MachineUsage>>()>;
  explicit UsageController(ReadRemote readRemote) : readRemote_(std::move(readRemote)) {}

  // This computer's readings (those of every local machine), in order.
  std::vector<ProviderUsage> readings() const;
  std::vector<UsageAccount> accounts() const;
  const std::vector<MachineUsage>& remote() const { return remote_; }

  // Ends with the read; a failed read keeps the readings. Never fails.
  Future<void> refresh();
  // Empties the readings; a read running meanwhile is dropped.
  void forgetRemote();

 private:
  ReadRemote readRemote_;
  std::vector<MachineUsage> remote_;
  uint64_t remoteEpoch_ = 0;
};

}  // namespace corvane
