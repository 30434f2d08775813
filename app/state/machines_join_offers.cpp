// The offers of newly joined Swarms: the join record tells which Swarms
// are new for the user, and each that the user does not own gets the
// bring-agent offer, one after another.
#include "app/logging/app_log.h"
#include "app/state/machines_state.h"

namespace corvane {

Future<void> MachinesState::addMachineWhereNew(std::vector<std::string> swarmIds, std::set<std::string> placedIds) {
  if (joinCheck_ || !joinOffers_.record || !joinOffers_.userId) return readyVoid();
  std::optional<std::string> user = joinOffers_.userId();
  if (!user) return readyVoid();
  Future<void> run = runJoinCheck(std::move(swarmIds), std::move(placedIds), *user);
  if (run.isComplete()) return run;
  joinCheck_ = run;
  return run;
}

Future<void> MachinesState::runJoinCheck(std::vector<std::string> swarmIds, std::set<std::string> placedIds,
                                         std::string userId) {
  try {
    auto asking = joinOffers_.record->fresh(userId, std::move(swarmIds), std::move(placedIds));
    std::vector<std::string> fresh = co_await lifetime_.guard(std::move(asking));
    for (const std::string& swarmId : fresh) {
      if (joinOffers_.userId() != userId) break;
      const std::string key = userId + "/" + swarmId;
      BringAgentOffers* offers = joinOffers_.offers;
      if (!offers || offers->offered().contains(key)) continue;
      if (joinOffers_.ownsSwarm && joinOffers_.ownsSwarm(swarmId, userId)) {
        offers->noteOffered(userId, swarmId);
        continue;
      }
      auto offering = offers->offer(swarmId);
      co_await lifetime_.guard(std::move(offering));
    }
  } catch (const std::exception& failure) {
    appLog().info("super-tabs", std::string("joined Swarms not checked: ") + failure.what());
  } catch (...) {
    appLog().info("super-tabs", "joined Swarms not checked: unknown failure");
  }
  joinCheck_.reset();
}

Future<void> MachinesState::addMachineOnJoin(std::string swarmId, std::string role) {
  if (role != "collaborator" || !joinOffers_.offers) return readyVoid();
  return joinOffers_.offers->offer(std::move(swarmId));
}

}  // namespace corvane
