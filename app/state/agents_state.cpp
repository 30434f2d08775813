#include "app/state/agents_state.h"

#include "app/state/app_notifier.h"

namespace corvane {

AgentsState::AgentsState(AgentsMachines& machines, AgentsNeighbours neighbours)
    : machines_(machines), n_(std::move(neighbours)) {
  previews_.setFetch(
      [this](SessionPreviewKey key) -> Future<json::object> {  // a copy: the fetch outlives the call
        auto opening = machines_.conn(key.machineId);
        std::shared_ptr<WsConn> conn = co_await opening;
        json::object payload{{"agentId", key.agentId}, {"n", 3}};
        auto asking = conn->request("agent_recent", std::move(payload), std::chrono::seconds(6));
        co_return co_await asking;
      },
      [this](const SessionPreviewKey& key) {
        if (!machines_.hasPool()) return false;
        auto f = facts(key.machineId);
        if (!f || f->share || f->nodeOnline == false || f->needsLink || !f->connected) return false;
        auto it = states_.find(key.machineId);
        if (it == states_.end()) return false;
        for (const Agent& a : it->second->agents()) {
          if (a.id == key.agentId && a.sessionId == key.sessionId) return true;
        }
        return false;
      });
}

AgentsState::~AgentsState() {
  previews_.dispose();
  dispose();
}

void AgentsState::attach(AppNotifier& app) {
  if (!n_.authWork) n_.authWork = [&app] { return app.authWork(); };
  if (!n_.notify) n_.notify = [&app] { app.familyChanged(); };
  if (!n_.showBanner) n_.showBanner = [&app](const std::string& text, bool isError) { app.showFamilyBanner(text, isError); };
  if (!n_.appActive) n_.appActive = [&app] { return app.visible().value(); };
}

std::shared_ptr<AgentMachineState> AgentsState::stateOf(const std::string& machineId) {
  if (!facts(machineId)) return nullptr;
  auto& slot = states_[machineId];
  if (!slot) slot = std::make_shared<AgentMachineState>(machineId);
  return slot;
}

void AgentsState::machineReplaced(const std::string& machineId) {
  auto it = states_.find(machineId);
  if (it == states_.end()) return;
  for (const std::string& agentId : it->second->processingAgents) {
    processingLeases_.erase(turnActivityKey(machineId, agentId));
  }
  states_.erase(it);
  stopAgentSyncTimer(machineId);
}

bool AgentsState::machineWorkCurrent(int64_t generation, const AgentMachineState& state) const {
  if (generation != authWork() || !facts(state.machineId)) return false;
  auto it = states_.find(state.machineId);
  return it != states_.end() && it->second.get() == &state;
}

std::string AgentsState::machineName(const std::string& machineId) const {
  auto f = facts(machineId);
  return f ? f->displayName : machineId;
}

void AgentsState::clearPendingOperations() {
  restartAttempts_.clear();
  forkAttempts_.clear();
  agentStops_.clear();
  agentRenames_.clear();
}

std::optional<std::string> AgentsState::firstMessage(const std::string& machineId, const std::string& agentId) const {
  auto it = firstMessages_.find({machineId, agentId});
  return it == firstMessages_.end() ? std::nullopt : std::optional(it->second);
}

}  // namespace corvane
