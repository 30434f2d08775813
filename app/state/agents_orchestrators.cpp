// The orchestrator projects of the machines: one controller per machine and
// project, kept until the account clear.
#include "app/state/agents_state.h"

namespace corvane {
namespace {

std::string orchestratorKey(const std::string& machineId, const std::string& projectId) {
  return machineId + "/" + projectId;
}

}  // namespace

std::shared_ptr<OrchestratorController> AgentsState::orchestratorProject(const std::string& machineId,
                                                                         const std::string& projectId) {
  auto& kept = orchestrators_[orchestratorKey(machineId, projectId)];
  if (!kept) {
    kept = std::make_shared<OrchestratorController>(
        projectId, [this, machineId](json::object request) { return orchestratorRequest(machineId, std::move(request)); });
  }
  return kept;
}

void AgentsState::orchestratorChanged(const std::string& machineId, const std::string& projectId) {
  auto it = orchestrators_.find(orchestratorKey(machineId, projectId));
  if (it != orchestrators_.end()) it->second->changed();
}

void AgentsState::disposeOrchestrators() {
  auto kept = std::move(orchestrators_);
  orchestrators_.clear();
  for (auto& [key, controller] : kept) controller->dispose();
}

}  // namespace corvane
