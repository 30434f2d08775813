// Turn activity marks: processing leases, the ordering of reported
// activity, and the clearing of marks when turns end or sessions change.
#include "app/state/agents_state.h"

namespace corvane {

std::string AgentsState::turnActivityKey(const std::string& machineId, const std::string& agentId) {
  std::string key = machineId;
  key += '\0';
  key += agentId;
  return key;
}

bool AgentsState::markAgentProcessing(AgentMachineState& state, const std::string& agentId,
                                      std::optional<Duration> lease) {
  bool changed = state.processingLapsed.erase(agentId) > 0;
  changed = state.processingAgents.insert(agentId).second || changed;
  const std::string key = turnActivityKey(state.machineId, agentId);
  processingLeases_.erase(key);
  std::weak_ptr<AgentMachineState> weak = machines_.agentState(state.machineId);
  processingLeases_[key] = startTimer(lease.value_or(kProcessingLease), [this, key, weak, agentId] {
    processingLeases_.erase(key);
    if (n_.turnEnded) n_.turnEnded(key);
    auto s = weak.lock();
    if (!s) return;
    if (machines_.agentState(s->machineId) != s) return;
    s->processingLapsed.insert(agentId);
    if (s->processingAgents.erase(agentId)) tell();
  });
  return changed;
}

void AgentsState::cancelTurnActivity(const std::string& machineId, const std::string& agentId, bool clearQuestion) {
  const std::string key = turnActivityKey(machineId, agentId);
  processingLeases_.erase(key);
  modelStarts_.end(machineId, agentId);
  if (n_.turnEnded) n_.turnEnded(key);
  auto s = machines_.agentState(machineId);
  if (!s) return;
  s->processingAgents.erase(agentId);
  s->processingLapsed.erase(agentId);
  if (clearQuestion) s->pendingQuestions.erase(agentId);
}

AgentsState::ReportResult AgentsState::applyReportedActivity(AgentMachineState& state, const std::string& agentId,
                                                             const AgentActivity& report) {
  if (!state.activityOrders[agentId].accept(report)) return {false, false};
  if (report.state == "working" && report.validForMs > 0) {
    return {true, markAgentProcessing(state, agentId, std::chrono::milliseconds(report.validForMs))};
  }
  bool wasProcessing = state.processingAgents.contains(agentId);
  bool wasLapsed = state.processingLapsed.contains(agentId);
  cancelTurnActivity(state.machineId, agentId, false);
  state.processingAgents.erase(agentId);
  state.processingLapsed.erase(agentId);
  if (report.state != "idle") state.processingLapsed.insert(agentId);
  return {true, wasProcessing || wasLapsed != state.processingLapsed.contains(agentId)};
}

void AgentsState::reconcileAgentActivity(AgentMachineState& state, const Agent& agent, const Agent* previous) {
  bool stopped = agent.isStopped();
  bool sessionChanged = previous && previous->sessionId && previous->sessionId != agent.sessionId;
  if (stopped || sessionChanged) {
    cancelTurnActivity(state.machineId, agent.id);
    state.processingAgents.erase(agent.id);
    state.processingLapsed.erase(agent.id);
    state.pendingQuestions.erase(agent.id);
    state.startedAgents.erase(agent.id);
    state.heartbeatAgents.erase(agent.id);
    if (previous && previous->sessionId) state.activeSessions.erase(*previous->sessionId);
    if (stopped && agent.sessionId) state.activeSessions.erase(*agent.sessionId);
  }
  if (!stopped && agent.activity) applyReportedActivity(state, agent.id, *agent.activity);
}

void AgentsState::clearMachineActivity(AgentMachineState& state) {
  for (const std::string& id : std::set<std::string>(state.processingAgents)) cancelTurnActivity(state.machineId, id);
  state.processingAgents.clear();
  state.processingLapsed.clear();
  state.activityOrders.clear();
  state.heartbeatAgents.clear();
  state.activeSessions.clear();
  state.pendingQuestions.clear();
}

void AgentsState::clearAllTurnActivity() {
  processingLeases_.clear();
  modelStarts_.clear();
  for (const auto& s : machines_.agentStates()) {
    s->processingAgents.clear();
    s->processingLapsed.clear();
    s->activityOrders.clear();
    s->heartbeatAgents.clear();
    s->activeSessions.clear();
    s->pendingQuestions.clear();
  }
}

bool AgentsState::agentIsProcessing(const std::string& machineId, const std::string& agentId) const {
  auto s = machines_.agentState(machineId);
  return s && s->processingAgents.contains(agentId);
}

}  // namespace corvane
