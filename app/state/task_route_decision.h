// Sending a typed task where the routing assistant says it belongs: a
// decision over the offered route choices (`route_decide`), the older
// single-answer router (`route_task`) when the daemon offers no decisions,
// a send through the daemon (`route_send`), and the defaults of a routed
// task that starts a new agent.
//
//   TaskRouter router(machines, host);
//   std::optional<TaskRouteDecision> d = co_await router.routeDecide(text, choices);
//   if (!d) answer = co_await router.routeTask(text);      // no decisions here
//
// UI loop only. Nothing here throws: failures are none or a sentence.
#pragma once

#include <boost/json/object.hpp>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/agent.h"
#include "app/core/launch_setup.h"
#include "app/state/agents_machines.h"
#include "app/state/task_route_choices.h"
#include "ui/foundation/controller.h"
#include "ui/foundation/future.h"

namespace corvane {

struct RouteCandidate {
  std::string agentId = {};
  std::string machineId = {};
  std::string name = {};
  std::string machine = {};
  std::string recent = {};
  std::string engine = {};
  double confidence = 0;  // 0..1
  bool operator==(const RouteCandidate&) const = default;
};

// The reply of `route_task`.
struct RouteAnswer {
  std::string agentId = {};
  std::string machineId = {};
  std::string name = {};
  double confidence = 0;  // as the daemon sent it
  std::string reason = {};
  std::vector<RouteCandidate> candidates = {};
  int64_t weighed = 0;
  int64_t machines = 0;
  std::string via = {};

  static RouteAnswer fromReply(const boost::json::object& reply);
  bool operator==(const RouteAnswer&) const = default;
};

// The outcome of `route_decide`: an error sentence, an offered session, or
// a new agent in an offered project (or none) with an offered engine (or none).
struct TaskRouteDecision {
  enum class Kind { error, session, newAgent };
  Kind kind = Kind::error;
  std::string error = {};
  std::string id = {};  // the session's key
  std::optional<TaskRouteSession> session = {};
  std::optional<std::pair<std::string, TaskRouteProject>> project = {};
  std::optional<std::string> agent = {};
};

// The session the last routed task reached.
struct RoutedSession {
  WallTime at = {};
  std::string id = {};  // taskRouteSessionId
};

// What the router asks of the workspace and the state core.
struct TaskRouterHost {
  std::function<bool()> viewer = nullptr;
  // The machine actions go to (this computer's on a desktop); none when none.
  std::function<std::optional<std::string>()> ownedActionMachine = nullptr;
  // Brings the agent's view forward; false when no view showed it.
  std::function<bool(const std::string& machineId, const std::string& agentId)> revealAgentView = nullptr;
  std::function<void(const std::string& machineId, const std::string& agentId)> selectAgent = nullptr;
};

// This computer's machine in the table, if listed.
std::optional<std::string> localMachineId(const AgentsMachines& machines);

class TaskRouter final : public Controller {
 public:
  static constexpr double kSendAtOnce = 0.85;  // route_task confidence the palette sends at

  TaskRouter(AgentsMachines& machines, TaskRouterHost host) : machines_(machines), host_(std::move(host)) {}

  // None when decisions are not offered here (the palette then uses routeTask).
  Future<std::optional<TaskRouteDecision>> routeDecide(std::string text, TaskRouteChoices choices);
  // None on any failure.
  Future<std::optional<RouteAnswer>> routeTask(std::string text);
  // None once sent and the agent shown, else the sentence.
  Future<std::optional<std::string>> sendRoutedTask(std::string agentId, std::string machineId, std::string text);

  bool routeDecideUnsupported() const { return decideUnsupported_; }
  std::optional<RoutedSession> lastRoutedSession;
  // The wall clock of `last.agoMs`; the loop's when null.
  std::function<WallTime()> now = nullptr;

 private:
  bool isViewer() const { return host_.viewer && host_.viewer(); }
  // A held connection that is ready; on a desktop the pool's only.
  Future<std::shared_ptr<MachineConn>> readyConn(std::string machineId, bool makeOne);

  AgentsMachines& machines_;
  TaskRouterHost host_;
  bool decideUnsupported_ = false;
};

// What a routed new agent starts with.
struct TaskRouteDefault {
  std::string engine = {};
  std::string folder = {};
  std::string machineId = {};
  bool operator==(const TaskRouteDefault&) const = default;
};

// From the focused pane's machine (else this computer's) and the agent it
// shows; the agent's folder when it may be routed to, else the first such
// folder of the machine's recent projects. None without a machine or folder.
std::optional<TaskRouteDefault> taskRouteDefault(const std::optional<std::string>& machineId, const Agent* agent,
                                                 const std::vector<std::string>& recentFolders);

// None for an engine without permission modes; else the mode of the last
// launch when it was of this engine and had one, else "auto".
std::optional<std::string> taskRoutePermission(const std::string& engine, const std::optional<LaunchSetup>& lastLaunch);

}  // namespace corvane
