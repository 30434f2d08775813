// Pausing an agent: its session is stopped (agents_stop.cpp) while the
// agent stays listed as stopped, to be resumed later.
#include "app/state/agents_state.h"

namespace corvane {

Future<std::optional<std::string>> AgentsState::pauseAgent(std::string machineId, std::string agentId) {
  using Answer = std::optional<std::string>;
  AgentKey key{machineId, agentId};
  if (auto it = agentPauses_.find(key); it != agentPauses_.end()) return it->second->done.future();
  std::shared_ptr<AgentMachineState> state = stateOf(machineId);
  const Agent* listed = state ? state->agent(agentId) : nullptr;
  if (!listed || !listed->canPauseAndResume()) {
    return Future<Answer>::ready("This corvane has no supported saved conversation to open.");
  }
  if (listed->isStopped()) return Future<Answer>::ready(std::nullopt);
  auto pause = std::make_shared<AgentPause>();
  agentPauses_[key] = pause;
  Future<Answer> answer = pause->done.future();
  runAgentPause(key, pause, state, *listed, authWork()).ignore();
  return answer;
}

std::optional<Future<std::optional<std::string>>> AgentsState::pendingAgentPause(const std::string& machineId,
                                                                                 const std::string& agentId) const {
  auto it = agentPauses_.find({machineId, agentId});
  if (it == agentPauses_.end() || it->second->done.isCompleted()) return std::nullopt;
  return it->second->done.future();
}

Future<void> AgentsState::runAgentPause(AgentKey key, std::shared_ptr<AgentPause> pause,
                                        std::shared_ptr<AgentMachineState> state, Agent agent, int64_t generation) {
  auto stopping = guard(deleteAgent(key.first, key.second));
  std::optional<std::string> answer = co_await stopping;
  if (machineWorkCurrent(generation, *state)) {
    if (!answer && !state->agent(key.second)) {
      // Listed as stopped before the machine's list is read again.
      Agent stopped = agent;
      stopped.status = "stopped";
      stopped.terminalAvailable = false;
      upsertAgent(*state, std::move(stopped));
      tell();
    }
    auto reloading = guard(machines_.forceMachineReload(key.first));
    co_await reloading;
    const Agent* now = state->agent(key.second);
    if (machineWorkCurrent(generation, *state) && now && now->isStopped() && now->sessionId == agent.sessionId) {
      answer.reset();
    }
  }
  if (auto it = agentPauses_.find(key); it != agentPauses_.end() && it->second == pause) agentPauses_.erase(it);
  if (!pause->done.isCompleted()) pause->done.complete(answer);
  if (authWork() == generation) tell();
}

}  // namespace corvane
