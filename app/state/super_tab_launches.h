// What the Swarm views and the Swarm launch flow ask of the state from
// outside their screens: the dial's scrolls of an open Swarm view, and the
// check, cancel and recovery of an agent a launch started with a creation
// id (`agent_create_status` / `agent_create_cancel`, 10 s each).
//
//   auto unregister = scrolls.add(swarmId, [](int phase, int64_t dy, int64_t v) { ... });
//   Agent agent = co_await recoverSuperTabCreation(road, machineId, creationId, true);
#pragma once

#include <boost/json/object.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/core/agent.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"

namespace corvane {

class SuperTabScrollHandlers {
 public:
  // Phase 0 down, 1 move, 2 up; distance and velocity rounded.
  using Handler = std::function<void(int phase, int64_t dy, int64_t velocity)>;
  // Replaces the Swarm's handler; the answer removes it only while it is
  // still this one.
  std::function<void()> add(const std::string& superTabId, Handler handler);
  // A dispatched `dial_scroll` (its `superTabId`, `phase`, `dy`,
  // `velocity`); whether a handler took it.
  bool scroll(const boost::json::object& payload) const;

 private:
  std::map<std::string, std::shared_ptr<Handler>> handlers_;
};

// The daemon requests of a launch and the sign-in facts they are checked
// against.
struct SuperTabLaunchRoad {
  std::function<Future<boost::json::object>(std::string machineId, std::string type, boost::json::object payload,
                                            Duration timeout)>
      request;
  std::function<int64_t()> epoch;
  std::function<std::optional<std::string>()> user;
};

inline constexpr Duration kSuperTabCreationTimeout = std::chrono::seconds(10);

// The daemon's answer; ACCOUNT_CHANGED when the account changed meanwhile.
Future<boost::json::object> cancelSuperTabCreation(SuperTabLaunchRoad road, std::string machineId,
                                                   std::string creationId);
// The created agent, else the Swarm failure its state stands for.
Future<Agent> recoverSuperTabCreation(SuperTabLaunchRoad road, std::string machineId, std::string creationId,
                                      bool cancelIfMissing);

}  // namespace corvane
