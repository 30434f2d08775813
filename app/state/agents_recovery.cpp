// Agents that come back: the agent whose session was cut when its machine
// went away, reopened once the machine lists it with a terminal again, and
// agents a desk device prepared, awaited and then opened.
#include "app/state/agents_state.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace {

constexpr int kRecoveryTries = 40;
constexpr int kAwaitChecks = 32;
constexpr auto kRecheckAfter = std::chrono::milliseconds(250);

}  // namespace

bool AgentsState::discoveryCurrent(const std::string& machineId, const AgentMachineState& state, int64_t generation,
                                   int64_t round) const {
  if (!machineWorkCurrent(generation, state)) return false;
  auto f = facts(machineId);
  return f && f->discoveryRound == round;
}

Future<void> AgentsState::recoverPendingAgent(std::string machineId, std::string agentId) {
  if (pendingAgentRecoveries_.contains(machineId)) co_return;
  std::shared_ptr<AgentMachineState> state = stateOf(machineId);
  auto f = facts(machineId);
  if (!state || !f) co_return;
  auto token = std::make_shared<int>(0);
  pendingAgentRecoveries_[machineId] = token;
  const int64_t generation = authWork();
  const int64_t round = f->discoveryRound;
  auto stillWanted = [&] {
    if (!discoveryCurrent(machineId, *state, generation, round)) return false;
    auto now = facts(machineId);
    return now && now->nodeOnline == true && state->pendingAgentId == agentId;
  };
  try {
    for (int i = 0; i < kRecoveryTries && stillWanted(); ++i) {
      auto loading = guard(machines_.forceMachineReload(machineId));
      co_await loading;
      if (!stillWanted()) break;
      const Agent* listed = state->agent(agentId);
      auto now = facts(machineId);
      if (listed && listed->terminalAvailable && now && now->tmuxTerminals) {
        state->pendingAgentId.reset();
        const bool shown = n_.paneShowsAgent && n_.paneShowsAgent(machineId, agentId);
        const bool selected = n_.selectedMachineId && n_.selectedMachineId() == machineId;
        if (!shown && selected && n_.addAgentToActiveTab) {
          auto adding = guard(n_.addAgentToActiveTab(machineId, agentId));
          co_await adding;
        } else {
          tell();
        }
        break;
      }
      auto waiting = guard(delay(kRecheckAfter));
      co_await waiting;
    }
  } catch (...) {
    auto it = pendingAgentRecoveries_.find(machineId);
    if (it != pendingAgentRecoveries_.end() && it->second == token) pendingAgentRecoveries_.erase(it);
    throw;
  }
  auto it = pendingAgentRecoveries_.find(machineId);
  if (it != pendingAgentRecoveries_.end() && it->second == token) pendingAgentRecoveries_.erase(it);
}

void AgentsState::forgetPendingAgentRecovery(const std::string& machineId) { pendingAgentRecoveries_.erase(machineId); }

Future<bool> AgentsState::awaitAgent(std::string machineId, std::string agentId) {
  std::shared_ptr<AgentMachineState> state = stateOf(machineId);
  if (!state) co_return false;
  if (state->agent(agentId)) co_return true;
  machines_.forceMachineReload(machineId).ignore();  // its failure only means fewer chances
  for (int i = 0; i < kAwaitChecks; ++i) {
    auto waiting = guard(delay(kRecheckAfter));
    co_await waiting;
    if (state->agent(agentId)) co_return true;
  }
  co_return false;
}

Future<bool> AgentsState::openPreparedAgent(std::string machineId, std::string agentId) {
  const int64_t generation = authWork();
  std::shared_ptr<AgentMachineState> state = stateOf(machineId);
  if (!state) co_return false;
  auto awaiting = awaitAgent(machineId, agentId);
  if (!(co_await awaiting)) co_return false;
  if (!machineWorkCurrent(generation, *state)) co_return false;
  if (n_.deviceOpenAgent) n_.deviceOpenAgent(machineId, agentId, "open");
  if (!machineWorkCurrent(generation, *state)) co_return false;
  const bool shown = n_.paneShowsAgent && n_.paneShowsAgent(machineId, agentId);
  if (!shown || !state->agent(agentId)) co_return false;
  if (n_.preparedAgentShown) n_.preparedAgentShown(machineId, agentId);
  tell();
  co_return true;
}

}  // namespace corvane
