// Moving a running agent to another model without changing its engine: a
// Local model its machine serves, a saved API connection's model, or back
// to the engine's own login. The daemon restarts the agent on the new model;
// a refusal becomes one sentence in the workspace banner, and time-outs or
// lost connections leave no trace.
//
//   ModelRetargets retargets(agents, machines, banner, engineName);
//   retargets.retargetAgentToGridModel("m1", "a1", "qwen-32b").ignore();
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/state/agents_machines.h"
#include "app/state/agents_state.h"
#include "ui/foundation/controller.h"
#include "ui/foundation/future.h"

namespace corvane {

// `engine` is the display name of the agent's engine ("Agent" when unknown).
std::string retargetRefusalMessage(const std::string& code, bool api, const std::optional<std::string>& detail,
                                   const std::string& engine);

class ModelRetargets final : public Controller {
 public:
  // Sets the workspace banner (not as an error) and tells the observers.
  using Banner = std::function<void(const std::string& text)>;
  using EngineName = std::function<std::string(const std::string& engine)>;
  ModelRetargets(AgentsState& agents, AgentsMachines& machines, Banner banner, EngineName engineName)
      : agents_(agents), machines_(machines), banner_(std::move(banner)), engineName_(std::move(engineName)) {}

  Future<void> retargetAgentToGridModel(std::string machineId, std::string agentId, std::string gridModel,
                                        std::optional<std::string> gridName = std::nullopt);
  Future<void> clearAgentGrid(std::string machineId, std::string agentId);
  Future<void> retargetAgentToApiModel(std::string machineId, std::string agentId, std::string apiConnection,
                                       std::string apiModel);

 private:
  Future<void> send(std::string machineId, std::string agentId, boost::json::object payload, Duration timeout,
                    bool api);

  AgentsState& agents_;
  AgentsMachines& machines_;
  Banner banner_;
  EngineName engineName_;
};

}  // namespace corvane
