// What the routing assistant may send a typed task to: the running or
// recently stopped sessions of the usable machines, their project folders
// and the engines for a new agent, with the wire form of the choice request
// and a cache of each session's recent turns that the task palette warms.
//
//   TaskRoutes routes(loop, machines);
//   co_await routes.warmTaskRoute(input);
//   json::object payload = routes.taskRouteChoices(input).toPayload();
#pragma once

#include <boost/json/object.hpp>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/state/agent_session_preview_store.h"
#include "app/state/agents_machines.h"
#include "app/state/session_list.h"
#include "ui/foundation/controller.h"
#include "ui/foundation/future.h"

namespace corvane {

// Machine id, a line break, agent id.
std::string taskRouteSessionId(const std::string& machineId, const std::string& agentId);

struct TaskRouteSession {
  std::optional<std::string> about = {};
  std::string agentId = {};
  std::vector<std::string> asks = {};  // newest first, at most 2
  std::optional<std::string> conversation = {};
  std::string engine = {};
  std::string machine = {};
  std::string machineId = {};
  std::string name = {};
  std::optional<Duration> stoppedFor = {};
};

struct TaskRouteProject {
  std::string folder = {};
  std::string machineId = {};
  std::string name = {};
};

struct TaskRouteChoices {
  std::vector<std::pair<std::string, TaskRouteSession>> sessions = {};
  std::vector<std::pair<std::string, TaskRouteProject>> projects = {};
  std::vector<std::pair<std::string, std::string>> agents = {};  // engine id, display name
  boost::json::object toPayload() const;
};

// What the choices are built from.
struct TaskRouteInput {
  const std::vector<SessionMachine>* machines = nullptr;  // the machine table, in order
  std::function<std::vector<std::string>(const std::string& machineId)> recentFolders = nullptr;
  const SessionPreviewStore* previews = nullptr;
  std::function<std::string(const std::string& engine)> engineName = nullptr;
  WallTime now = {};
};

class TaskRoutes final : public Controller {
 public:
  static constexpr std::size_t kMaxSessions = 80;
  static constexpr Duration kRecentFresh = std::chrono::seconds(120);

  TaskRoutes(Loop& loop, AgentsMachines& machines) : loop_(loop), machines_(machines) {}

  // No I/O.
  TaskRouteChoices taskRouteChoices(const TaskRouteInput& input) const;
  // Reads the recent turns of every offered session not read in the last
  // 120 s, all at once; never fails.
  Future<void> warmTaskRoute(TaskRouteInput input);
  // `agent_recent` (3 turns, 4 s); empty on any failure.
  Future<boost::json::object> readRecentTurns(std::string machineId, std::string agentId);

 private:
  struct Recent {
    std::optional<std::string> about;
    std::vector<std::string> asks;
    MonoTime at;
  };
  Loop& loop_;
  AgentsMachines& machines_;
  std::map<std::string, Recent> recent_;
};

}  // namespace corvane
