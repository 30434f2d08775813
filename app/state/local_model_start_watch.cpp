#include "app/state/local_model_start_watch.h"

#include <array>

#include "app/state/agents_state.h"

namespace corvane {

std::string ModelStartWatch::keyOf(const std::string& machineId, const std::string& agentId) {
  return machineId + "/" + agentId;
}

void ModelStartWatch::start(const std::string& machineId, const std::string& agentId) {
  const std::string key = keyOf(machineId, agentId);
  if (waits_.contains(key)) return;
  auto wait = std::make_shared<Wait>();
  std::weak_ptr<Wait> weak = wait;
  wait->slow = loop_.startTimer(kSlow, [this, key, weak] {
    auto it = waits_.find(key);
    if (it == waits_.end() || it->second != weak.lock()) return;
    it->second->phase = ModelStartPhase::stillStarting;
    notifyListeners();
  });
  wait->limit = loop_.startTimer(kLimit, [this, key, weak] {
    auto it = waits_.find(key);
    if (it == waits_.end() || it->second != weak.lock()) return;
    it->second->limit.detach();  // this task is running: leave its timer alone
    waits_.erase(it);
    notifyListeners();
  });
  waits_[key] = std::move(wait);
  notifyListeners();
}

void ModelStartWatch::end(const std::string& machineId, const std::string& agentId) {
  auto it = waits_.find(keyOf(machineId, agentId));
  if (it == waits_.end()) return;
  waits_.erase(it);
  notifyListeners();
}

std::optional<ModelStartPhase> ModelStartWatch::phaseOf(const std::string& machineId,
                                                        const std::string& agentId) const {
  auto it = waits_.find(keyOf(machineId, agentId));
  if (it == waits_.end()) return std::nullopt;
  return it->second->phase;
}

void ModelStartWatch::clear() {
  if (waits_.empty()) return;
  waits_.clear();
  notifyListeners();
}

void watchModelStart(ModelStartWatch& watch, const AgentMachineState& state, const std::string& type,
                     const boost::json::object& payload, const boost::json::object& frame) {
  std::optional<std::string> agentId = AgentsState::eventAgentId(state, frame, payload);
  if (!agentId) return;
  static constexpr std::array<std::string_view, 7> kAnswered{"thinking_delta", "thinking_title", "text_delta",
                                                             "tool_start",     "tool_end",       "subagent_finished",
                                                             "done"};
  for (std::string_view t : kAnswered) {
    if (type == t) {
      watch.end(state.machineId, *agentId);
      return;
    }
  }
  if (type != "turn_started") return;
  const boost::json::value* replay = payload.if_contains("replay");
  if (replay && *replay == boost::json::value(true)) return;
  const Agent* agent = state.agent(*agentId);
  if (!agent) return;
  if (agent->gridState != GridSectionState::Asleep && agent->gridState != GridSectionState::Waking) return;
  std::optional<std::string> session = AgentsState::eventSessionId(frame, payload);
  if (session && agent->sessionId && *agent->sessionId != *session) return;
  watch.start(state.machineId, *agentId);
}

}  // namespace corvane
