#include "app/state/engine_change_retarget.h"

#include <map>

#include "app/ws/ws_frame.h"

namespace corvane {

namespace json = boost::json;

std::string retargetRefusalMessage(const std::string& code, bool api, const std::optional<std::string>& detail,
                                   const std::string& engine) {
  const bool hasDetail = detail && !detail->empty();
  if (code == "API_UNAVAILABLE") return hasDetail ? *detail : "Couldn't use this API. Try again.";
  if (code == "LOCAL_ONLY" && api) return "Saved APIs can run only the corvanes on this computer.";
  if (code == "GRID_ENGINE_UNSUPPORTED") {
    return engine + (api ? " can only run on its own login, not an API model."
                         : " can only run on its own login, not a Local model.");
  }
  if (code == "GRID_MODEL_REQUIRED") return engine + " needs a model named to run on a Local model.";
  if (code == "GRID_CONFIG_FAILED") return "Couldn't write " + engine + "'s Local-model configuration on this machine.";
  if (code == "ENGINE_LAUNCH_REFUSED") {
    return hasDetail ? *detail : engine + " cannot start on this machine with the new model.";
  }
  if (code == "RESPAWN_FAILED") return engine + " did not start on the new model. The terminal shows what happened.";
  static const std::map<std::string, std::string> kFixed = {
      {"GRID_UNAVAILABLE", "Couldn't reach this machine's Local models. Try again in a moment."},
      {"GRID_CLEAR_FAILED", "Couldn't clear the Local-model settings from this corvane's terminal."},
      {"TMUX_TOO_OLD_FOR_GRID", "This machine's tmux is too old to move a corvane to a Local model. Update tmux there."},
      {"TMUX_UNAVAILABLE", "This machine's tmux did not answer. Try again in a moment."},
      {"TMUX_FAILED", "This machine's tmux did not answer. Try again in a moment."},
      {"PTY_HOST_UNAVAILABLE", "This machine's terminals did not answer. Run corvane start there, then try again."},
      {"AGENT_BUSY", "This corvane is still responding. Stop it or let it finish, then choose the model again."},
      {"AGENT_NOT_FOUND", "This corvane is no longer on the machine."},
      {"MISSING_AGENT_ID", "This corvane is no longer on the machine."},
      {"NO_ACTIVE_PROCESS", "This corvane cannot change model right now."},
      {"RETARGET_UNSUPPORTED_BACKEND", "This corvane cannot change model right now."},
      {"INVALID_GRID", "This machine's Local models could not be resolved. Sign in again on it."},
      {"UNSUPPORTED_ON_REMOTE", "Update the corvane CLI on this machine to change models."},
      {"UNSUPPORTED", "Update the corvane CLI on this machine to change models."},
      {"GUEST_NOT_ALLOWED",
       "On a computer shared with you, a corvane keeps the model it started with. Start a new one to use another."},
      {"GUEST_CORVANE",
       "On a computer shared with you, a corvane keeps the model it started with. Start a new one to use another."},
  };
  if (auto it = kFixed.find(code); it != kFixed.end()) return it->second;
  return "Couldn't change this corvane's model.";
}

Future<void> ModelRetargets::send(std::string machineId, std::string agentId, json::object payload, Duration timeout,
                                  bool api) {
  std::optional<std::pair<std::string, std::optional<std::string>>> refusal;
  try {
    auto opening = guard(machines_.openConn(machineId));
    std::shared_ptr<MachineConn> conn = co_await opening;
    auto asking = guard(conn->request("agent_retarget", std::move(payload), timeout));
    co_await asking;
  } catch (const WsRequestFailure& refused) {
    refusal.emplace(refused.error(), refused.detail());
  } catch (...) {
    // A time-out or a lost connection: the agent list shows the model in use.
  }
  if (!refusal) co_return;
  std::string engine = "Agent";
  std::shared_ptr<AgentMachineState> state = agents_.stateOf(machineId);
  if (const Agent* agent = state ? state->agent(agentId) : nullptr; agent && agent->engine && !agent->engine->empty()) {
    engine = engineName_ ? engineName_(*agent->engine) : *agent->engine;
  }
  if (banner_) banner_(retargetRefusalMessage(refusal->first, api, refusal->second, engine));
}

Future<void> ModelRetargets::retargetAgentToGridModel(std::string machineId, std::string agentId, std::string gridModel,
                                                      std::optional<std::string> gridName) {
  json::object payload{{"agentId", agentId}, {"gridModel", gridModel}};
  if (gridName) payload["gridName"] = *gridName;
  return send(std::move(machineId), std::move(agentId), std::move(payload), std::chrono::seconds(30), false);
}

Future<void> ModelRetargets::clearAgentGrid(std::string machineId, std::string agentId) {
  json::object payload{{"agentId", agentId}, {"clearGrid", true}};
  return send(std::move(machineId), std::move(agentId), std::move(payload), std::chrono::seconds(30), false);
}

Future<void> ModelRetargets::retargetAgentToApiModel(std::string machineId, std::string agentId,
                                                     std::string apiConnection, std::string apiModel) {
  json::object payload{{"agentId", agentId}, {"apiConnection", apiConnection}, {"apiModel", apiModel}};
  return send(std::move(machineId), std::move(agentId), std::move(payload), std::chrono::seconds(40), true);
}

}  // namespace corvane
