// Stopping an agent and forgetting a removed one. The reply of
// `agent_delete` and the daemon's `agent_deleted` event may come in either
// order; both meet in removeAgent, and the stop answers once. A purge asks
// the daemon to review the deletion first, then deletes with the review.
#include <boost/json/serialize.hpp>

#include "app/logging/app_log.h"
#include "app/state/agent_json_fields.h"
#include "app/state/agents_state.h"
#include "app/ws/ws_frame.h"

namespace corvane {

namespace {

std::string refusalText(const std::string& prefix, const std::optional<std::string>& detail, const std::string& code) {
  return prefix + (detail && !detail->empty() ? *detail : code);
}

// "Delete failed: …" when the purge reply carries an error.
std::optional<std::string> purgeRefusal(const json::object& reply) {
  const auto* error = reply.if_contains("error");
  if (!error || error->is_null()) return std::nullopt;
  const std::string code = error->is_string() ? std::string(error->get_string()) : json::serialize(*error);
  return refusalText("Delete failed: ", jsonText(reply, "detail"), code);
}

}  // namespace

bool AgentsState::agentStopCurrent(const AgentKey& key, const std::shared_ptr<AgentStop>& stop) const {
  auto it = agentStops_.find(key);
  if (it == agentStops_.end() || it->second != stop) return false;
  if (!machineWorkCurrent(stop->generation, *stop->state)) return false;
  if (stop->removed) return true;
  const Agent* listed = stop->state->agent(key.second);
  return !listed || listed->sessionId == stop->agent.sessionId;
}

std::optional<Future<std::optional<std::string>>> AgentsState::pendingAgentStop(const std::string& machineId,
                                                                                const std::string& agentId) const {
  AgentKey key{machineId, agentId};
  auto it = agentStops_.find(key);
  if (it == agentStops_.end() || it->second->removed || it->second->done.isCompleted() ||
      !agentStopCurrent(key, it->second)) {
    return std::nullopt;
  }
  return it->second->done.future();
}

std::function<Future<std::optional<std::string>>()> AgentsState::prepareAgentStop(const std::string& machineId,
                                                                                  const std::string& agentId) {
  std::shared_ptr<AgentMachineState> state = stateOf(machineId);
  std::optional<Agent> agent;
  std::optional<int64_t> changeSeq;
  if (state) {
    if (const Agent* a = state->agent(agentId)) agent = *a;
    if (auto it = state->agentChangeSeqs.find(agentId); it != state->agentChangeSeqs.end()) changeSeq = it->second;
  }
  int64_t generation = authWork();
  return guard(
      [this, state, agent, changeSeq, generation, machineId, agentId]() -> Future<std::optional<std::string>> {
        bool current = state && agent && machineWorkCurrent(generation, *state);
        if (current) {
          auto it = state->agentChangeSeqs.find(agentId);
          std::optional<int64_t> now = it == state->agentChangeSeqs.end() ? std::nullopt : std::optional(it->second);
          const Agent* listed = state->agent(agentId);
          current = now == changeSeq && listed && listed->sessionId == agent->sessionId;
        }
        if (!current) {
          return Future<std::optional<std::string>>::ready(
              "The corvane changed. Close this prompt and check it before stopping.");
        }
        return deleteAgent(machineId, agentId);
      },
      Future<std::optional<std::string>>::ready("The corvane changed. Close this prompt and check it before stopping."));
}

Future<std::optional<std::string>> AgentsState::deleteAgent(std::string machineId, std::string agentId) {
  using Answer = std::optional<std::string>;
  std::shared_ptr<AgentMachineState> state = stateOf(machineId);
  if (!state) return Future<Answer>::ready("Machine not found");
  if (facts(machineId)->shared) return Future<Answer>::ready("Shared corvanes are view-only.");
  if (auto pending = pendingAgentStop(machineId, agentId)) return *pending;
  const Agent* listed = state->agent(agentId);
  if (!listed) return Future<Answer>::ready("The corvane is no longer listed. Refresh to check its status.");
  auto stop = std::make_shared<AgentStop>();
  stop->state = state;
  stop->agent = *listed;
  stop->generation = authWork();
  state->agentStopSeqs[agentId] = state->nextSeq();
  AgentKey key{machineId, agentId};
  agentStops_[key] = stop;
  tell();
  runAgentStop(key, stop).ignore();
  return stop->done.future();
}

void AgentsState::finishStop(const AgentKey& key, const std::shared_ptr<AgentStop>& stop,
                             std::optional<std::string> message) {
  if (auto it = agentStops_.find(key); it != agentStops_.end() && it->second == stop) agentStops_.erase(it);
  if (!stop->done.isCompleted()) stop->done.complete(std::move(message));
  if (stop->generation == authWork()) tell();
}

Future<void> AgentsState::runAgentStop(AgentKey key, std::shared_ptr<AgentStop> stop) {
  std::optional<std::string> message;
  bool remove = false;
  try {
    auto opening = guard(machines_.openConn(key.first));
    std::shared_ptr<MachineConn> conn = co_await opening;
    auto asking = guard(conn->request("agent_delete", json::object{{"agentId", key.second}}));
    json::object reply = co_await asking;
    if (stop->removed) {
      // The removal event came first.
    } else if (!agentStopCurrent(key, stop)) {
      message = "The corvane changed while stopping. Refresh to check its status.";
    } else if (const auto* error = reply.if_contains("error"); error && error->is_string()) {
      const auto* detail = reply.if_contains("detail");
      message = refusalText("Stop failed: ",
                            detail && detail->is_string() ? std::optional<std::string>(std::string(detail->get_string()))
                                                          : std::nullopt,
                            std::string(error->get_string()));
    } else if (const auto* deleted = reply.if_contains("deleted"); !(deleted && deleted->is_bool() && deleted->get_bool())) {
      message = "Could not confirm the pause. Refresh to check its status.";
    } else {
      remove = true;
    }
  } catch (const WsRequestFailure& refused) {
    if (!stop->removed) message = refusalText("Stop failed: ", refused.detail(), refused.error());
  } catch (const WsRequestTimeout&) {
    if (!stop->removed) message = "Could not confirm the stop. Refresh corvanes to check its status.";
  } catch (...) {
    if (!stop->removed) message = "Could not stop the corvane. Try again.";
  }
  if (remove) {
    auto removing = guard(removeAgent(stop->state, key.second));
    co_await removing;
  }
  finishStop(key, stop, message);
}

Future<void> AgentsState::removeAgent(std::shared_ptr<AgentMachineState> state, std::string agentId) {
  const std::string machineId = state->machineId;
  const bool panes = n_.paneShowsAgent && n_.paneShowsAgent(machineId, agentId);
  if (state->agentChangeSeqs.contains(agentId) && !state->agent(agentId) && !panes) co_return;
  AgentKey key{machineId, agentId};
  std::shared_ptr<AgentStop> stop;
  if (auto it = agentStops_.find(key); it != agentStops_.end() && agentStopCurrent(key, it->second)) {
    stop = it->second;
    stop->removed = true;
  }
  state->agentChangeSeqs[agentId] = state->nextSeq();
  firstMessages_.erase(key);
  agentRenames_.erase(key);
  state->listedNameChanges.erase(agentId);
  previews_.removeAgent(machineId, agentId);
  std::vector<Agent> list = state->agents();
  std::erase_if(list, [&](const Agent& a) { return a.id == agentId; });
  state->setAgents(std::move(list));
  std::erase_if(state->sessionAgents, [&](const auto& e) { return e.second == agentId; });
  cancelTurnActivity(machineId, agentId);
  if (state->paneAgentId == agentId) state->paneAgentId.reset();
  if (state->pendingAgentId == agentId) {
    state->pendingAgentId.reset();
    auto f = facts(machineId);
    if (f && (!f->local() || f->nodeOnline != false)) machines_.stopOfflineRetry(machineId);
  }
  if (n_.closeAgentPanes) {
    try {
      auto closing = guard(n_.closeAgentPanes(machineId, agentId));
      co_await closing;
    } catch (...) {
      appLog().warn("agents", "Agent stopped; local view cleanup failed: " + describeException(std::current_exception()));
    }
  }
  if (stop && !stop->done.isCompleted()) stop->done.complete(std::nullopt);
}

Future<std::optional<std::string>> AgentsState::purgeAgent(std::string machineId, std::string agentId) {
  std::shared_ptr<AgentMachineState> state = stateOf(machineId);
  const Agent* listed = state ? state->agent(agentId) : nullptr;
  if (!listed || !listed->createdAt) co_return "This corvane is no longer listed. Refresh and try again.";
  json::object base;
  base["agentId"] = agentId;
  if (listed->sessionId && !listed->sessionId->empty()) base["sessionId"] = *listed->sessionId;
  base["createdAt"] =
      std::chrono::floor<std::chrono::milliseconds>(listed->createdAt->time_since_epoch()).count();
  const std::string unconfirmed = "Could not confirm the deletion. Refresh corvanes to check.";
  std::optional<std::string> message;
  try {
    auto opening = guard(machines_.openConn(machineId));
    std::shared_ptr<MachineConn> conn = co_await opening;
    json::object inspect = base;
    inspect["mode"] = "inspect";
    auto reviewing = guard(conn->request("agent_purge", std::move(inspect), std::chrono::seconds(30)));
    json::object review = co_await reviewing;
    message = purgeRefusal(review);
    std::optional<std::string> reviewId = jsonText(review, "reviewId");
    if (!message && !reviewId) message = "Could not review this corvane for deletion.";
    if (!message) {
      json::object removal = base;
      removal["mode"] = "delete";
      removal["reviewId"] = *reviewId;
      auto deleting = guard(conn->request("agent_purge", std::move(removal), std::chrono::seconds(60)));
      json::object reply = co_await deleting;
      message = purgeRefusal(reply);
      if (!message && !jsonTrue(reply, "deleted")) message = unconfirmed;
    }
  } catch (const WsRequestFailure& refused) {
    message = refusalText("Delete failed: ", refused.detail(), refused.error());
  } catch (const WsRequestTimeout&) {
    message = unconfirmed;
  } catch (...) {
    message = "Could not delete the corvane. Try again.";
  }
  if (message) co_return message;
  auto removing = guard(removeAgent(state, agentId));
  co_await removing;
  machines_.forceMachineReload(machineId).ignore();
  tell();
  co_return std::nullopt;
}

}  // namespace corvane
