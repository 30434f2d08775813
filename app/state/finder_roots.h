// The finder folder chosen for each agent (machine id, agent id), newest
// last, at most 200, kept per user in the state document under
// `finder.roots.` and the padded base64url of the user id (`finder.roots`
// alone without a user) as [[machineId, agentId, folder], …].
//
//   FinderRoots roots([&] { return &document; }, [&] { return userId; });
//   co_await roots.load();
//   roots.set("m1", "a1", "/src/app");
//   std::optional<std::string> root = roots.rootOf("m1", "a1");
//
// UI loop only; writes run one after another, their failures dropped.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/core/corvane_file_store.h"
#include "ui/foundation/async.h"
#include "ui/foundation/lifetime.h"

namespace corvane {

class FinderRoots {
 public:
  static constexpr char kKey[] = "finder.roots";
  static constexpr std::size_t kMaxEntries = 200;

  explicit FinderRoots(std::function<LocalKeyValueStore*()> storeOf,
                       std::function<std::optional<std::string>()> userOf = {})
      : storeOf_(std::move(storeOf)), userOf_(std::move(userOf)) {}

  // Reads the user's stored roots once; later calls for the same user give
  // the same future, another user's starts afresh.
  Future<void> load();
  std::optional<std::string> rootOf(const std::string& machineId, const std::string& agentId) const;
  void set(const std::string& machineId, const std::string& agentId, const std::string& root);
  void forget(const std::string& machineId, const std::string& agentId);

 private:
  struct Entry {
    std::string machineId;
    std::string agentId;
    std::string root;
  };
  void save();
  std::string key() const;

  std::function<LocalKeyValueStore*()> storeOf_;
  std::function<std::optional<std::string>()> userOf_;
  std::optional<Future<void>> loading_;
  std::string loadedKey_;
  std::vector<Entry> entries_;  // oldest first
  SerialQueue writes_;
  Lifetime lifetime_;
};

}  // namespace corvane
