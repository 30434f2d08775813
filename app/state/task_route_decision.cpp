#include "app/state/task_route_decision.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "app/logging/app_log.h"
#include "app/state/task_route_path.h"
#include "app/ws/ws_frame.h"
#include "ui/foundation/loop.h"

namespace corvane {

namespace json = boost::json;

namespace {

constexpr Duration kDecideTimeout = std::chrono::seconds(20);
constexpr Duration kRouteTimeout = std::chrono::seconds(35);
constexpr Duration kSendTimeout = std::chrono::seconds(15);
constexpr char kNotOffered[] = "the router named a session it was not offered";
constexpr char kNoAnswer[] = "the router did not answer";

std::string routeString(const json::object& o, const char* key) {
  const json::value* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

std::optional<double> routeNumber(const json::object& o, const char* key) {
  const json::value* v = o.if_contains(key);
  if (!v) return std::nullopt;
  if (v->is_double()) return v->get_double();
  if (v->is_int64()) return static_cast<double>(v->get_int64());
  if (v->is_uint64()) return static_cast<double>(v->get_uint64());
  return std::nullopt;
}

int64_t routeWhole(const json::object& o, const char* key) {
  const json::value* v = o.if_contains(key);
  if (!v) return 0;
  if (v->is_int64()) return v->get_int64();
  if (v->is_uint64()) return static_cast<int64_t>(std::min<uint64_t>(v->get_uint64(), INT64_MAX));
  if (v->is_double() && std::isfinite(v->get_double())) {
    double d = std::trunc(v->get_double());
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(d);
  }
  return 0;
}

TaskRouteDecision routeError(std::string text) {
  TaskRouteDecision d;
  d.error = std::move(text);
  return d;
}

TaskRouteDecision readDecision(const json::object& reply, const TaskRouteChoices& choices) {
  const std::string decided = routeString(reply, "decided");
  if (decided == "session") {
    const json::value* id = reply.if_contains("id");
    if (id && id->is_string()) {
      for (const auto& [key, session] : choices.sessions) {
        if (key != id->get_string()) continue;
        TaskRouteDecision d;
        d.kind = TaskRouteDecision::Kind::session;
        d.id = key;
        d.session = session;
        return d;
      }
    }
  } else if (decided == "new") {
    TaskRouteDecision d;
    d.kind = TaskRouteDecision::Kind::newAgent;
    if (const json::value* p = reply.if_contains("project"); p && p->is_string()) {
      for (const auto& entry : choices.projects) {
        if (entry.first == p->get_string()) d.project = entry;
      }
    }
    if (const json::value* a = reply.if_contains("agent"); a && a->is_string()) {
      for (const auto& [engine, name] : choices.agents) {
        if (engine == a->get_string()) d.agent = engine;
      }
    }
    return d;
  }
  return routeError(kNotOffered);
}

}  // namespace

RouteAnswer RouteAnswer::fromReply(const json::object& reply) {
  RouteAnswer a;
  a.agentId = routeString(reply, "agentId");
  a.machineId = routeString(reply, "machineId");
  a.name = routeString(reply, "name");
  a.confidence = routeNumber(reply, "confidence").value_or(0);
  a.reason = routeString(reply, "reason");
  if (const json::value* list = reply.if_contains("candidates"); list && list->is_array()) {
    for (const json::value& item : list->get_array()) {
      if (!item.is_object()) continue;
      const json::object& o = item.get_object();
      RouteCandidate c{routeString(o, "agentId"), routeString(o, "machineId"), routeString(o, "name"),
                       routeString(o, "machine"), routeString(o, "recent"),    routeString(o, "engine")};
      double confidence = routeNumber(o, "confidence").value_or(0);
      c.confidence = std::isnan(confidence) ? 0 : std::clamp(confidence, 0.0, 1.0);
      a.candidates.push_back(std::move(c));
    }
  }
  a.weighed = routeWhole(reply, "weighed");
  a.machines = routeWhole(reply, "machines");
  a.via = routeString(reply, "via");
  return a;
}

std::optional<std::string> localMachineId(const AgentsMachines& machines) {
  for (const auto& state : machines.agentStates()) {
    if (!state) continue;
    auto f = machines.facts(state->machineId);
    if (f && f->thisComputer) return state->machineId;
  }
  return std::nullopt;
}

Future<std::shared_ptr<MachineConn>> TaskRouter::readyConn(std::string machineId, bool makeOne) {
  std::shared_ptr<MachineConn> conn;
  if (makeOne) {
    try {
      auto opening = guard(machines_.openConn(machineId));
      conn = co_await opening;
    } catch (...) {
      co_return nullptr;
    }
  } else {
    conn = machines_.currentConn(machineId);
  }
  if (!conn || conn->isClosed() || !conn->isReady()) co_return nullptr;
  co_return conn;
}

Future<std::optional<TaskRouteDecision>> TaskRouter::routeDecide(std::string text, TaskRouteChoices choices) {
  if (decideUnsupported_ || !machines_.hasPool()) co_return std::nullopt;
  std::optional<std::string> local = localMachineId(machines_);
  if (!local) co_return std::nullopt;
  auto connecting = guard(readyConn(*local, true));
  std::shared_ptr<MachineConn> conn = co_await connecting;
  if (!conn) co_return std::nullopt;

  appLog().info("route", "deciding over " + std::to_string(choices.sessions.size()) + " sessions, " +
                             std::to_string(choices.projects.size()) + " projects, " +
                             std::to_string(choices.agents.size()) + " agents");
  json::object payload{{"text", text}};
  for (auto& [key, value] : choices.toPayload()) payload[key] = value;
  if (lastRoutedSession) {
    bool offered = std::any_of(choices.sessions.begin(), choices.sessions.end(),
                               [&](const auto& s) { return s.first == lastRoutedSession->id; });
    if (offered) {
      WallTime at = now ? now() : Loop::current().clock().wallNow();
      auto ago = std::chrono::duration_cast<std::chrono::milliseconds>(at - lastRoutedSession->at).count();
      payload["last"] = json::object{{"id", lastRoutedSession->id}, {"agoMs", ago}};
    }
  }
  try {
    auto asking = guard(conn->request("route_decide", std::move(payload), kDecideTimeout));
    json::object reply = co_await asking;
    co_return readDecision(reply, choices);
  } catch (const WsRequestFailure& refusal) {
    if (refusal.error() == "UNSUPPORTED") {
      decideUnsupported_ = true;
      co_return std::nullopt;
    }
    if (refusal.error() == "TAVRIK_UNAVAILABLE") co_return routeError(refusal.detail().value_or(""));
    co_return routeError("the router answered " + refusal.error());
  } catch (...) {
    appLog().warn("route", std::string(kNoAnswer) + ": " + describeException(std::current_exception()));
    co_return routeError(kNoAnswer);
  }
}

Future<std::optional<RouteAnswer>> TaskRouter::routeTask(std::string text) {
  std::optional<std::string> machine = host_.ownedActionMachine ? host_.ownedActionMachine() : std::nullopt;
  if (!machine) co_return std::nullopt;
  auto connecting = guard(readyConn(*machine, isViewer()));
  std::shared_ptr<MachineConn> conn = co_await connecting;
  if (!conn) co_return std::nullopt;
  try {
    auto asking = guard(conn->request("route_task", json::object{{"text", text}}, kRouteTimeout));
    json::object reply = co_await asking;
    co_return RouteAnswer::fromReply(reply);
  } catch (...) {
    co_return std::nullopt;
  }
}

Future<std::optional<std::string>> TaskRouter::sendRoutedTask(std::string agentId, std::string machineId,
                                                               std::string text) {
  const bool viewer = isViewer();
  std::optional<std::string> target;
  if (!viewer) {
    target = localMachineId(machines_);
  } else if (!machineId.empty()) {
    target = machineId;
  } else if (host_.ownedActionMachine) {
    target = host_.ownedActionMachine();
  }
  if (!target) co_return "Connect a machine to send a task.";
  const char* reconnect = "Reconnect this machine to send the task.";
  if (viewer) {
    auto f = machines_.facts(*target);
    if (!f || f->shared || f->needsLink || f->nodeOnline == false || !f->connected) co_return reconnect;
  }
  auto connecting = guard(readyConn(*target, viewer));
  std::shared_ptr<MachineConn> conn = co_await connecting;
  if (!conn) co_return reconnect;

  json::object reply;
  try {
    auto asking = guard(conn->request("route_send", json::object{{"agentId", agentId}, {"text", text}}, kSendTimeout));
    reply = co_await asking;
  } catch (...) {
    co_return "The daemon did not answer. Nothing was sent.";
  }
  if (reply.if_contains("ok") == nullptr || reply.at("ok") != json::value(true)) {
    std::string machine = routeString(reply, "machine");
    const json::value* r = reply.if_contains("reason");
    std::string reason = r && r->is_string() ? std::string(r->get_string()) : "it could not be delivered";
    if (!machine.empty()) co_return "Not sent to " + machine + " — " + reason + ".";
    co_return "Not sent — " + reason + ".";
  }
  const std::string shown = machineId.empty() ? *target : machineId;
  bool revealed = host_.revealAgentView && host_.revealAgentView(shown, agentId);
  if (!revealed && host_.selectAgent) host_.selectAgent(shown, agentId);
  co_return std::nullopt;
}

std::optional<TaskRouteDefault> taskRouteDefault(const std::optional<std::string>& machineId, const Agent* agent,
                                                 const std::vector<std::string>& recentFolders) {
  if (!machineId) return std::nullopt;
  std::string engine = agent && agent->engine ? *agent->engine : "";
  if (engine.empty() || engine == "terminal") engine = "claude";
  std::optional<std::string> folder;
  if (agent) {
    if (std::optional<AgentProject> p = agent->displayProject()) {
      folder = taskRouteFolder(p->worktree && p->root ? *p->root : p->cwd);
    }
  }
  for (std::size_t i = 0; !folder && i < recentFolders.size(); ++i) folder = taskRouteFolder(recentFolders[i]);
  if (!folder) return std::nullopt;
  return TaskRouteDefault{std::move(engine), std::move(*folder), *machineId};
}

std::optional<std::string> taskRoutePermission(const std::string& engine, const std::optional<LaunchSetup>& lastLaunch) {
  if (permissionModesOf(engine).empty()) return std::nullopt;
  if (lastLaunch && lastLaunch->engine == engine && !lastLaunch->permissionMode.empty()) {
    return lastLaunch->permissionMode;
  }
  return std::string("auto");
}

}  // namespace corvane
