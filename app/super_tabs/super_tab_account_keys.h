// Which account each Swarm key of the per-user store belongs to, the
// store as one account may write it, and the record of accounts that
// signed out on this computer.
//
//   swarmKeyAccount("super_tab.p1.t1");            // "p1"
//   SwarmAccountStorage storage(store, [](auto& a) { return a == "p1"; });
//   co_await forgetSwarmAccounts(store, "p2", "p1");  // p1 signed out
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/corvane_file_store.h"
#include "ui/foundation/future.h"

namespace corvane {

// The account a `super_tab.` key belongs to; none for keys of no account.
std::optional<std::string> swarmKeyAccount(std::string_view key);

// The accounts that signed out, oldest first: `leaving` (unless it is
// `accountId`) moves to the end, `accountId` leaves the list, at most 16
// stay; an empty list removes the key.
Future<void> forgetSwarmAccounts(LocalKeyValueStore& store, std::optional<std::string> accountId,
                                 std::optional<std::string> leaving);

inline constexpr const char* kSwarmSignedOutKey = "super_tab.signed_out";
inline constexpr size_t kSwarmSignedOutKept = 16;

// A write of a key whose account `accepts` refuses completes without
// writing; reads and deletes pass through.
class SwarmAccountStorage : public LocalKeyValueStore {
 public:
  SwarmAccountStorage(LocalKeyValueStore& store, std::function<bool(const std::string&)> accepts)
      : store_(store), accepts_(std::move(accepts)) {}
  Future<std::optional<std::string>> read(std::string key) override { return store_.read(std::move(key)); }
  Future<void> write(std::string key, std::string value) override;
  Future<void> deleteKey(std::string key) override { return store_.deleteKey(std::move(key)); }

 private:
  LocalKeyValueStore& store_;
  std::function<bool(const std::string&)> accepts_;
};

}  // namespace corvane
