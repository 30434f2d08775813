// The machines and account family of API operations: the machine inventory
// with its caches, machine edits and the account's profile.
//
//   ApiMachines machines(api);
//   MachineInventory inventory = co_await machines.machines();
//
// Each unwraps and passes failures on. UI loop only; must not outlive its
// client. It may be destroyed while its calls are in flight: an inventory
// load then fails as after an account change.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "app/api/api_client.h"
#include "app/core/machine.h"

namespace corvane {

inline constexpr char kAccountChangedWhileLoading[] = "Account changed while loading machines.";

// The account's machines, the shared ones the user added, and the shares
// offered but not added yet.
struct MachineInventory {
  std::vector<Machine> machines;
  // The daemon marked the list stale, or the shares listing never loaded
  // for this account.
  bool stale = false;
  std::vector<Machine> offeredShares;
};

class ApiMachines {
 public:
  explicit ApiMachines(ApiClient& client) : client_(client) {}
  ~ApiMachines();
  ApiMachines(const ApiMachines&) = delete;
  ApiMachines& operator=(const ApiMachines&) = delete;

  // The inventory: GET /api/machines, then the shares listing when it is due
  // (never loaded for this account, shares changed, or 300 s old) and no
  // back-off runs. A failing shares listing keeps the cached shares and
  // backs off 60 s, 120 s, then 300 s on the client's clock; a sign-in
  // failure fails the call. An account change during the load fails it with
  // StateError kAccountChangedWhileLoading; only the latest load updates the
  // cache.
  Future<MachineInventory> machines();
  // The stale flag of the latest load.
  bool inventoryStale() const { return inventoryStale_; }
  // The user's shares changed: the next load lists them unless backing off.
  void sharesChanged() { ++sharesGeneration_; }
  // Forgets the previous account's inventory; its loads in flight fail.
  void resetAccountCache();
  Future<void> deleteMachine(std::string machineId);
  // The new name the service answered, if any.
  Future<std::optional<std::string>> renameMachine(std::string machineId, std::string name);
  Future<std::optional<boost::json::object>> me();
  Future<std::optional<boost::json::object>> updateMe(std::string name);

 private:
  bool sharesDue(MonoTime now) const;

  ApiClient& client_;
  bool inventoryStale_ = false;
  std::vector<Machine> sharedCache_;
  // Shared with the loads in flight, which fail once it moves on (also when
  // the family is destroyed) without touching the family.
  std::shared_ptr<int64_t> accountEpoch_ = std::make_shared<int64_t>(0);
  int64_t loadSeq_ = 0;
  std::optional<MonoTime> sharesFetchedAt_;
  int sharesFailures_ = 0;
  std::optional<MonoTime> sharesRetryAt_;
  int64_t sharesGeneration_ = 0;
  int64_t sharesGenerationLoaded_ = 0;
};

}  // namespace corvane
