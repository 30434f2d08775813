// Renaming an agent on its machine, in this client's list and in the open
// Swarms; one rename per agent at a time.
#include "app/core/text_units.h"
#include "app/state/agents_state.h"
#include "app/ws/ws_frame.h"

namespace corvane {

bool AgentsState::renameInList(AgentMachineState& state, const std::string& agentId, const std::string& name) {
  std::string trimmed(trimWhiteSpace(name));
  const Agent* listed = state.agent(agentId);
  if (!listed || trimmed.empty() || listed->name == trimmed) return false;
  std::vector<Agent> list = state.agents();
  Agent renamed = listed->copyWith({.name = trimmed});
  for (Agent& a : list) {
    if (a.id == agentId) {
      a = renamed;
      break;
    }
  }
  state.setAgents(std::move(list));
  recordAgentName(state, renamed);
  syncAgentName(state, renamed);
  return true;
}

bool AgentsState::agentRenameCurrent(const AgentKey& key, const std::shared_ptr<AgentRename>& rename) const {
  auto it = agentRenames_.find(key);
  if (it == agentRenames_.end() || it->second != rename) return false;
  if (!machineWorkCurrent(rename->generation, *rename->state)) return false;
  const Agent* listed = rename->state->agent(key.second);
  return listed && listed->sessionId == rename->agent.sessionId;
}

std::optional<std::string> AgentsState::pendingAgentName(const std::string& machineId,
                                                         const std::string& agentId) const {
  AgentKey key{machineId, agentId};
  auto it = agentRenames_.find(key);
  if (it == agentRenames_.end() || !agentRenameCurrent(key, it->second)) return std::nullopt;
  return it->second->name;
}

Future<std::optional<std::string>> AgentsState::renameAgent(std::string machineId, std::string agentId,
                                                            std::string name) {
  using Answer = std::optional<std::string>;
  std::shared_ptr<AgentMachineState> state = stateOf(machineId);
  if (!state) return Future<Answer>::ready("Machine not found");
  std::string trimmed(trimWhiteSpace(name));
  if (trimmed.empty()) return Future<Answer>::ready("Name cannot be empty");
  if (facts(machineId)->shared) return Future<Answer>::ready("Shared corvanes are view-only.");
  if (pendingAgentStop(machineId, agentId)) return Future<Answer>::ready("The corvane is stopping.");
  const Agent* listed = state->agent(agentId);
  if (!listed) return Future<Answer>::ready("Corvane not found");
  AgentKey key{machineId, agentId};
  if (auto it = agentRenames_.find(key); it != agentRenames_.end() && agentRenameCurrent(key, it->second)) {
    if (it->second->name == trimmed) return it->second->done.future();
    return Future<Answer>::ready("A rename is already in progress for this corvane.");
  }
  if (listed->name == trimmed) return Future<Answer>::ready(std::nullopt);
  auto rename = std::make_shared<AgentRename>();
  rename->state = state;
  rename->agent = *listed;
  rename->generation = authWork();
  rename->seq = state->agentSeq;
  rename->name = trimmed;
  agentRenames_[key] = rename;
  tell();
  runAgentRename(key, rename).ignore();
  return rename->done.future();
}

Future<void> AgentsState::runAgentRename(AgentKey key, std::shared_ptr<AgentRename> rename) {
  std::optional<std::string> message;
  bool local = false;
  try {
    auto opening = guard(machines_.openConn(key.first));
    std::shared_ptr<MachineConn> conn = co_await opening;
    json::object payload{{"agentId", key.second}, {"name", rename->name}};
    auto asking = guard(conn->request("agent_update", std::move(payload)));
    json::object reply = co_await asking;
    if (!agentRenameCurrent(key, rename)) {
      message = "The corvane changed while saving. Refresh and try again.";
    } else if (const auto* error = reply.if_contains("error"); error && error->is_string()) {
      const auto* detail = reply.if_contains("detail");
      message = "Rename failed: " + (detail && detail->is_string() && !detail->get_string().empty()
                                         ? std::string(detail->get_string())
                                         : std::string(error->get_string()));
    } else {
      std::string saved = rename->name;
      if (const auto* agent = reply.if_contains("agent"); agent && agent->is_object()) {
        if (const auto* n = agent->get_object().if_contains("name"); n && n->is_string()) {
          std::string t(trimWhiteSpace(std::string(n->get_string())));
          if (!t.empty()) saved = t;
        }
      }
      auto seen = rename->state->listedNameChanges.find(key.second);
      if (seen != rename->state->listedNameChanges.end() && seen->second.revision > rename->seq &&
          seen->second.name != saved) {
        message = "The name changed to “" + seen->second.name + "” while saving. Check it before retrying.";
      } else {
        renameInList(*rename->state, key.second, saved);
        rename->name = saved;
        local = true;
      }
    }
  } catch (const WsRequestFailure& refused) {
    // The connection answers a reply that carries an error as a refusal.
    message = "Rename failed: " + (refused.detail() && !refused.detail()->empty() ? *refused.detail() : refused.error());
  } catch (const WsRequestTimeout&) {
    message = "Could not confirm the rename. Refresh corvanes to check the name.";
  } catch (...) {
    message = "Could not rename the corvane. Try again.";
  }
  if (local && n_.renameInSwarms) {
    try {
      auto renaming = guard(n_.renameInSwarms(key.first, key.second, rename->name));
      std::vector<std::string> failures = co_await renaming;
      if (!failures.empty()) message = "Renamed here, but the Swarm kept the old name: " + failures.front();
    } catch (...) {
      message = "Renamed here, but could not reach the Swarm to rename it there.";
    }
  }
  if (auto it = agentRenames_.find(key); it != agentRenames_.end() && it->second == rename) agentRenames_.erase(it);
  rename->done.complete(message);
  if (rename->generation == authWork()) tell();
}

}  // namespace corvane
