// The agent list of each machine: the periodic re-read, the correction of a
// fetched list by this client's later changes, and the replacement or
// insertion of agents with the work that follows every list change.
#include <tuple>

#include "app/state/agent_started_children.h"
#include "app/state/agents_state.h"

namespace corvane {

namespace {

// The fields whose change counts as a change of the agent.
auto agentFacts(const Agent& a) {
  return std::tie(a.name, a.title, a.sessionId, a.activity, a.engine, a.engineDisplayName, a.engineIconHint,
                  a.codexHome, a.claudeHome, a.runtimeModelLabel, a.runtimeEffort, a.gridModel, a.gridWebSearch,
                  a.gridBaseUrl, a.gridState, a.gridNote, a.parentAgentId, a.project, a.gitContext, a.updatedAt,
                  a.createdAt, a.closeSupported, a.nameChosen, a.closePlanState, a.closePlanDetail, a.lastOpenedAt,
                  a.totalTokens, a.outputStats, a.tokenUsageUpdatedAt, a.launchState, a.launchError, a.launchDetail,
                  a.status, a.terminalAvailable, a.terminalReason, a.wyl, a.wylName, a.viewerUrl, a.viewerError,
                  a.viewerName, a.verdict, a.forkedFrom, a.forkable, a.resumeMode, a.permissionMode,
                  a.bypassPermission, a.namedAgent);
}

bool sameAgent(const Agent& a, const Agent& b) { return agentFacts(a) == agentFacts(b); }

// The current agent's git context when it was observed later.
void keepNewerGitContext(Agent& incoming, const Agent* current) {
  if (!current || !current->gitContext || !current->gitContext->observedAt) return;
  const auto& mine = incoming.gitContext;
  if (!mine || !mine->observedAt || *mine->observedAt < *current->gitContext->observedAt) {
    incoming.gitContext = current->gitContext;
  }
}

// An incoming record that carries an older activity report of another session.
bool olderReport(const AgentMachineState& state, const Agent& incoming, const Agent* current) {
  std::optional<std::string> currentSession = current ? current->sessionId : std::nullopt;
  if (incoming.sessionId == currentSession || !incoming.activity) return false;
  auto order = state.activityOrders.find(incoming.id);
  return order != state.activityOrders.end() &&
         order->second.isOlder(incoming.activity->epoch, incoming.activity->revision);
}

}  // namespace

bool agentsEqual(const std::vector<Agent>& lhs, const std::vector<Agent>& rhs) {
  if (lhs.size() != rhs.size()) return false;
  std::map<std::string, const Agent*> byId;
  for (const Agent& a : lhs) byId[a.id] = &a;
  for (const Agent& b : rhs) {
    auto it = byId.find(b.id);
    if (it == byId.end() || !sameAgent(*it->second, b)) return false;
  }
  return true;
}

Agent AgentsState::preserveNewerName(const AgentMachineState& state, const Agent& agent, int64_t seq) const {
  auto it = state.listedNameChanges.find(agent.id);
  if (it == state.listedNameChanges.end() || it->second.revision <= seq || it->second.sessionId != agent.sessionId) {
    return agent;
  }
  return agent.copyWith({.name = it->second.name});
}

std::vector<Agent> AgentsState::agentSnapshot(const AgentMachineState& state, const std::vector<Agent>& fetched,
                                              int64_t seq) const {
  std::vector<std::string> order;
  std::map<std::string, Agent> byId;
  auto put = [&](const Agent& a) {
    if (!byId.contains(a.id)) order.push_back(a.id);
    byId.insert_or_assign(a.id, a);
  };
  for (const Agent& a : fetched) put(preserveNewerName(state, a, seq));
  for (const auto& [id, s] : state.agentRestartSeqs) {
    if (s <= seq) continue;
    if (const Agent* local = state.agent(id)) put(*local);
  }
  for (const auto& [id, s] : state.agentChangeSeqs) {
    if (s <= seq) continue;
    if (const Agent* local = state.agent(id)) {
      put(*local);
    } else if (byId.erase(id)) {
      std::erase(order, id);
    }
  }
  std::vector<Agent> out;
  out.reserve(order.size());
  for (const std::string& id : order) out.push_back(byId.at(id));
  return out;
}

void AgentsState::recordAgentName(AgentMachineState& state, const Agent& agent) {
  int64_t seq = state.nextSeq();
  state.listedNameChanges[agent.id] = {agent.name, seq, agent.sessionId};
}

void AgentsState::syncAgentName(AgentMachineState& state, const Agent& agent) {
  std::string label = isAutomaticCorvaneName(agent.name)
                          ? std::string(trimWhiteSpace(agent.title.value_or("")))
                          : agent.name;
  if (isAutomaticCorvaneName(agent.name) && label.empty()) label = "Untitled Pane";
  label = std::string(trimWhiteSpace(label));
  if (n_.syncAgentLabel) n_.syncAgentLabel(state.machineId, agent.id, label);
}

void AgentsState::replaceAgents(AgentMachineState& state, std::vector<Agent> list) {
  const bool wasListed = state.agentsListed;
  state.agentsListed = true;
  const std::string& machineId = state.machineId;
  std::vector<Agent> merged;
  merged.reserve(list.size());
  std::set<std::string> ids;
  for (Agent& incoming : list) {
    const Agent* current = state.agent(incoming.id);
    if (current && olderReport(state, incoming, current)) {
      merged.push_back(*current);
    } else {
      keepNewerGitContext(incoming, current);
      merged.push_back(std::move(incoming));
    }
    ids.insert(merged.back().id);
  }
  std::erase_if(state.listedNameChanges, [&](const auto& e) { return !ids.contains(e.first); });
  for (const Agent& old : state.agents()) {
    if (ids.contains(old.id)) continue;
    agentRenames_.erase({machineId, old.id});
    previews_.removeAgent(machineId, old.id);
  }
  for (const Agent& a : merged) previews_.retainAgent(machineId, a.id, a.sessionId);
  for (const std::string& id : std::set<std::string>(state.processingAgents)) {
    if (!ids.contains(id)) cancelTurnActivity(machineId, id);
  }
  std::map<std::string, Agent> previous;
  for (const Agent& a : state.agents()) previous.emplace(a.id, a);
  state.setAgents(merged);
  for (const Agent& a : merged) {
    auto prev = previous.find(a.id);
    const Agent* before = prev == previous.end() ? nullptr : &prev->second;
    reconcileAgentActivity(state, a, before);
    if (!before || before->name != a.name) recordAgentName(state, a);
    syncAgentName(state, a);
    if (n_.syncViewerPane) n_.syncViewerPane(machineId, a.id);
  }
  if (state.pendingAgentId && !ids.contains(*state.pendingAgentId)) {
    state.pendingAgentId.reset();
    auto f = facts(machineId);
    if (f && (!f->local() || f->nodeOnline != false)) machines_.stopOfflineRetry(machineId);
  }
  if (state.paneAgentId && !ids.contains(*state.paneAgentId)) {
    if (!(n_.machineHasPanes && n_.machineHasPanes(machineId))) state.paneAgentId.reset();
  }
  auto keep = [&](auto& set) { std::erase_if(set, [&](const auto& id) { return !ids.contains(id); }); };
  keep(state.processingAgents);
  keep(state.processingLapsed);
  keep(state.heartbeatAgents);
  std::erase_if(state.activityOrders, [&](const auto& e) { return !ids.contains(e.first); });
  state.sessionAgents.clear();
  for (const Agent& a : merged) {
    if (a.sessionId) state.sessionAgents[*a.sessionId] = a.id;
  }
  for (const std::string& session : std::set<std::string>(state.activeSessions)) {
    auto it = state.sessionAgents.find(session);
    if (it == state.sessionAgents.end()) continue;
    state.activeSessions.erase(session);
    if (!state.activityOrders.contains(it->second)) markAgentProcessing(state, it->second);
  }
  std::vector<SessionPreviewKey> keys;
  for (const Agent& a : merged) keys.push_back({a.id, machineId, a.sessionId});
  previews_.warm(keys);
  const std::vector<Agent> listed = state.agents();
  for (const Agent& a : listed) openStartedChild(machineId, a, wasListed);
  watchHeldLaunches(machineId);
}

bool AgentsState::upsertAgent(AgentMachineState& state, Agent agent) {
  const std::string machineId = state.machineId;
  const Agent* found = state.agent(agent.id);
  std::optional<Agent> previous = found ? std::optional(*found) : std::nullopt;
  if (olderReport(state, agent, found)) return false;
  keepNewerGitContext(agent, found);
  if (previous && sameAgent(*previous, agent) && state.agentLoadStatus == AgentMachineState::LoadStatus::loaded &&
      !state.agentLoadError && !(agent.sessionId && state.activeSessions.contains(*agent.sessionId))) {
    return false;  // nothing to apply; the viewer pane has no update of its own yet
  }
  std::vector<Agent> list = state.agents();
  bool replaced = false;
  for (Agent& a : list) {
    if (a.id == agent.id) {
      a = agent;
      replaced = true;
      break;
    }
  }
  if (!replaced) list.push_back(agent);
  state.setAgents(std::move(list));
  const Agent* before = previous ? &*previous : nullptr;
  reconcileAgentActivity(state, agent, before);
  if (!before || before->name != agent.name) recordAgentName(state, agent);
  syncAgentName(state, agent);
  if (n_.syncViewerPane) n_.syncViewerPane(machineId, agent.id);
  previews_.retainAgent(machineId, agent.id, agent.sessionId);
  previews_.warm({{agent.id, machineId, agent.sessionId}});
  std::erase_if(state.sessionAgents, [&](const auto& e) { return e.second == agent.id; });
  if (agent.sessionId) {
    state.sessionAgents[*agent.sessionId] = agent.id;
    if (state.activeSessions.erase(*agent.sessionId) && !state.activityOrders.contains(agent.id)) {
      markAgentProcessing(state, agent.id);
    }
  }
  state.agentLoadStatus = AgentMachineState::LoadStatus::loaded;
  state.agentLoadError.reset();
  if (agent.launchState == "failed" && (!before || before->launchState != "failed") &&
      !(n_.paneShowsAgent && n_.paneShowsAgent(machineId, agent.id))) {
    std::string text = agent.launchDetail && !agent.launchDetail->empty() ? *agent.launchDetail
                                                                          : "Failed to start " + agent.name;
    if (n_.showBanner) n_.showBanner(text, false);
  }
  watchHeldLaunches(machineId);
  return true;
}

Future<void> AgentsState::syncAgentsIfChanged(std::string machineId) {
  std::shared_ptr<AgentMachineState> state = stateOf(machineId);
  auto f = facts(machineId);
  if (!state || !f || !f->connected) co_return;
  const int64_t generation = authWork();
  const int64_t seq = state->agentSeq;
  const int64_t revision = state->agentsRevision;
  std::vector<Agent> fetched;
  try {
    auto opening = guard(machines_.openConn(machineId));
    std::shared_ptr<MachineConn> conn = co_await opening;
    auto asking = guard(conn->request("agents_list", json::object{{"includeStopped", true}}, std::chrono::seconds(10)));
    json::object reply = co_await asking;
    if (!machineWorkCurrent(generation, *state) || state->agentsRevision != revision) co_return;
    if (const auto* agents = reply.if_contains("agents"); agents && agents->is_array()) {
      for (const auto& a : agents->get_array()) {
        if (!a.is_object()) throw AgentReadError("agent entry is not an object");
        fetched.push_back(Agent::fromJson(a.get_object()));
      }
    }
  } catch (...) {
    co_return;  // the next tick tries again
  }
  std::vector<Agent> snapshot = agentSnapshot(*state, fetched, seq);
  if (agentsEqual(state->agents(), snapshot)) {
    state->agentsListed = true;
    co_return;
  }
  replaceAgents(*state, std::move(snapshot));
  tell();
}

void AgentsState::openStartedChild(const std::string& machineId, const Agent& agent, bool wasListed) {
  if (!agent.parentAgentId) return;
  auto f = facts(machineId);
  if (!f || f->shared) return;
  const std::string key = machineId + '\n' + agent.id;
  if (startedChildrenSeen_.contains(key)) return;
  if (wasListed && !startedChildLive(agent)) return;  // not remembered: a later report may open it
  startedChildrenSeen_.put(key, true);
  if (!wasListed) return;  // children of a machine's first list are only remembered
  if (n_.openedThisRun && n_.openedThisRun(machineId, agent.id)) return;
  if (n_.placeStartedChild) n_.placeStartedChild(agent, machineId, Loop::current().clock().wallNow()).ignore();
}

void AgentsState::startAgentSyncTimer(const std::string& machineId) {
  if (!isViewer() && n_.signedInWithAccount && !n_.signedInWithAccount()) return;
  if (n_.appActive && !n_.appActive()) return;
  if (syncTimers_.contains(machineId)) return;
  syncTimers_[machineId] = startPeriodic(std::chrono::seconds(60), [this, machineId](int64_t) {
    if (!facts(machineId)) {
      stopAgentSyncTimer(machineId);
      return;
    }
    syncAgentsIfChanged(machineId).ignore();
  });
}

void AgentsState::stopAgentSyncTimer(const std::string& machineId) {
  stopHeldLaunchWatch(machineId);
  auto it = syncTimers_.find(machineId);
  if (it == syncTimers_.end()) return;
  Timer doomed = std::move(it->second);
  syncTimers_.erase(it);
  doomed.cancel();
}

void AgentsState::stopAllAgentSyncTimers() {
  for (auto& [id, t] : syncTimers_) t.cancel();
  syncTimers_.clear();
  for (auto& [id, t] : heldLaunchWatches_) t.cancel();
  heldLaunchWatches_.clear();
  heldLaunchAttempts_.clear();
}

}  // namespace corvane
