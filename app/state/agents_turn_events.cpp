// Turn events: the stale-event filter, activity reports, processing marks
// inferred from output and heartbeats, previews, and the per-machine turn
// counts.
#include "app/state/agent_json_fields.h"
#include "app/state/agents_state.h"

namespace corvane {

namespace {

bool turnStream(const std::string& type) {
  static const std::set<std::string> k{"thinking_delta", "thinking_title",    "text_delta", "tool_start",
                                       "tool_end",       "subagent_finished", "done"};
  return k.contains(type);
}

bool outputType(const std::string& type) {
  static const std::set<std::string> k{"text_delta", "thinking_delta", "thinking_title", "tool_start", "tool_end"};
  return k.contains(type);
}

bool previewType(const std::string& type) {
  static const std::set<std::string> k{"turn_started", "user_message", "text_delta",
                                       "tool_start",   "tool_end",     "turn_ended"};
  return k.contains(type);
}

}  // namespace

bool AgentsState::turnSteps(AgentMachineState& state, const AgentMachineFacts& /*facts*/, const std::string& type,
                            const json::object& frame, const json::object& payload, bool& reported) {
  const bool replay = jsonTrue(frame, "replay");
  auto agentId = eventAgentId(state, frame, payload);
  auto session = eventSessionId(frame, payload);
  auto sessionMismatch = [&](const Agent* agent) {
    return session && agent && agent->sessionId && *agent->sessionId != *session;
  };
  // 1. Stale filter.
  if (type == "agent_activity" || type == "turn_started" || type == "turn_heartbeat" || type == "turn_ended" ||
      turnStream(type) || payload.contains("activity")) {
    const Agent* agent = agentId ? state.agent(*agentId) : nullptr;
    if (agent && agent->isStopped() && type != "turn_ended") return false;
    if (sessionMismatch(agent)) return false;
  }
  // 2. Activity report.
  if (const auto* raw = payload.if_contains("activity")) {
    if (auto report = AgentActivity::fromJson(*raw); report && agentId) {
      reported = true;
      ReportResult r = applyReportedActivity(state, *agentId, *report);
      if (r.changed) tell();
      if (!r.accepted && (type == "turn_ended" || type == "turn_started")) return false;
    }
  }
  // 3.
  if (type == "agent_activity") return false;
  // 5. Processing from output (the first-response milestone belongs to the
  // product measurement, not built here).
  if (!reported && !replay && outputType(type) && agentId && !state.activityOrders.contains(*agentId)) {
    state.heartbeatAgents.erase(*agentId);
    if (markAgentProcessing(state, *agentId)) tell();
  }
  // 7. Previews.
  if (previewType(type)) {
    if (type != "user_message") workPulse_.setValue(workPulse_.value() + 1);
    const Agent* agent = agentId ? state.agent(*agentId) : nullptr;
    if (sessionMismatch(agent)) return false;
    if (agent) {
      bool append = agent->engine == "opencode" || agent->engine == "kilo";
      previews_.ingest({agent->id, state.machineId, agent->sessionId}, type, payload, append);
    }
    if (type != "turn_started" && type != "turn_ended") return false;
  }
  return true;
}

bool AgentsState::turnStartedOrHeartbeat(AgentMachineState& state, const std::string& type, const json::object& frame,
                                         const json::object& payload, bool reported) {
  const bool replay = jsonTrue(frame, "replay");
  auto agentId = eventAgentId(state, frame, payload);
  if (!agentId) {
    auto session = eventSessionId(frame, payload);
    if (!session || replay || reported) return false;
    return state.activeSessions.insert(*session).second;
  }
  bool changed = false;
  if (type == "turn_started" && !replay) {
    state.startedAgents.insert(*agentId);
    changed = state.failedAgents.erase(*agentId) > 0;
  }
  if (!reported && !replay && !state.activityOrders.contains(*agentId)) {
    if (type == "turn_started") {
      state.heartbeatAgents.erase(*agentId);
      changed = markAgentProcessing(state, *agentId) || changed;
    } else if (state.heartbeatAgents.insert(*agentId).second) {
      changed = markAgentProcessing(state, *agentId) || changed;
    }
  }
  return changed;
}

bool AgentsState::turnWatched(const AgentMachineState& state, const AgentMachineFacts& f, const Agent& agent) const {
  return !f.shared && agent.engine != "terminal" && n_.paneShowsAgent && n_.paneShowsAgent(state.machineId, agent.id);
}

void AgentsState::turnEnded(AgentMachineState& state, const AgentMachineFacts& f, const json::object& frame,
                            const json::object& payload) {
  auto agentId = eventAgentId(state, frame, payload);
  if (!agentId) {
    if (auto session = eventSessionId(frame, payload)) state.activeSessions.erase(*session);
    return;
  }
  const bool started = state.startedAgents.erase(*agentId) > 0;
  if (!jsonTrue(frame, "subagent")) {
    const bool failed = frame.contains("error") || payload.contains("error");
    const Agent* agent = state.agent(*agentId);
    const bool watched = agent && turnWatched(state, f, *agent);
    if (agent && agent->engine != "terminal") {
      if (failed) {
        state.failedAgents.insert(*agentId);
      } else {
        state.failedAgents.erase(*agentId);
      }
    }
    if (watched) {
      if (failed) {
        ++state.watchedTurnsFailed;
      } else {
        ++state.watchedTurnsOk;
        if (n_.workFinished) n_.workFinished();
      }
      state.recentTurns.push_back({*agentId, failed});
      while (state.recentTurns.size() > 16) state.recentTurns.pop_front();
    }
    if (started && agent && !failed && !jsonTrue(payload, "aborted") && !f.shared && agent->engine != "terminal" &&
        agent->wyl != "ombrix/pair") {
      ++state.finishedTurns;
    }
  }
  cancelTurnActivity(state.machineId, *agentId, false);
}

}  // namespace corvane
