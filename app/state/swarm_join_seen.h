// Which of a user's Swarms are done with the offer to bring an agent in:
// those already offered and those the user had when the record was first
// made, kept per account under `swarm_join_seen.<account id>`. The offer
// thus comes once for each newly joined Swarm and never for old ones.
//
//   SwarmJoinSeen seen(store);
//   std::vector<std::string> fresh = co_await seen.fresh(userId, listedIds, knownIds);
//   co_await seen.mark(userId, swarmId);
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/core/corvane_file_store.h"
#include "ui/foundation/future.h"

namespace corvane {

// What the machines state asks of the join record.
class SwarmJoinRecord {
 public:
  virtual ~SwarmJoinRecord() = default;
  // The listed ids not seen before for the user, in list order; the first
  // call takes the known ids as its baseline.
  virtual Future<std::vector<std::string>> fresh(std::string userId, std::vector<std::string> listed,
                                                 std::set<std::string> known) = 0;
  virtual Future<void> mark(std::string userId, std::string swarmId) = 0;
};

class SwarmJoinSeen final : public SwarmJoinRecord {
 public:
  explicit SwarmJoinSeen(LocalKeyValueStore& store) : store_(store) {}

  static std::string keyFor(const std::string& accountId) { return "swarm_join_seen." + accountId; }
  Future<std::vector<std::string>> fresh(std::string userId, std::vector<std::string> listed,
                                         std::set<std::string> known) override;
  Future<void> mark(std::string userId, std::string swarmId) override;

 private:
  struct Record {
    bool baseline = false;
    std::vector<std::string> seen;  // in the order added, no repeats
  };
  Future<std::shared_ptr<Record>> load(const std::string& accountId);
  Future<std::shared_ptr<Record>> read(std::string accountId);
  Future<void> save(const std::string& accountId, std::shared_ptr<Record> record);
  Future<void> write(Future<void> before, std::string accountId, std::shared_ptr<Record> record);

  LocalKeyValueStore& store_;
  std::map<std::string, Future<std::shared_ptr<Record>>> loads_;
  std::map<std::string, std::set<std::string>> markedThisRun_;
  Future<void> writes_ = readyVoid();
};

}  // namespace corvane
