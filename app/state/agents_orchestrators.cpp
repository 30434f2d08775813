// The orchestrator projects of the machines: one controller per machine and
// project, kept until the account clear.
#include "app/state/agents_state.h"

namespace corvane {

std::shared_ptr<OrchestratorController> AgentsState::orchestratorProject(const std::string& machineId,
                                                                         const std::string& projectId) {
  const std::string key = machineId + "/" + projectId;
  auto& kept = orchestrators_[key];
  if (!kept) {
    kept = std::make_shared<OrchestratorController>(
        projectId, [this, machineId](json::object request) { return orchestratorRequest(machineId, std::move(request)); });
  }
  return kept;
}

void AgentsState::orchestratorChanged(const std::string& key) {
  if (auto it = orchestrators_.find(key); it != orchestrators_.end()) it->second->changed();
}

void AgentsState::disposeOrchestrators() {
  auto kept = std::move(orchestrators_);
  orchestrators_.clear();
  for (auto& [key, controller] : kept) controller->dispose();
}

}  // namespace corvane
