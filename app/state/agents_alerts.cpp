// Questions, alerts and unread marks: the three daemon events that drive
// them, the raising of an alert, and token-checked reads.
#include "app/state/agents_state.h"

namespace corvane {

std::optional<PendingQuestion> AgentsState::questionFor(const std::string& machineId, const std::string& agentId) {
  auto state = stateOf(machineId);
  if (!state) return std::nullopt;
  auto it = state->pendingQuestions.find(agentId);
  return it == state->pendingQuestions.end() ? std::nullopt : std::optional(it->second);
}

bool AgentsState::questionNotificationRead(const std::string& machineId, const std::string& agentId) {
  auto question = questionFor(machineId, agentId);
  if (!question) return false;
  const std::string* read = questionReads_.find(AgentUnread::keyFor(machineId, agentId));
  return read && *read == question->requestId;
}

void AgentsState::questionEvent(AgentMachineState& state, const json::object& frame, const json::object& payload) {
  auto agentId = eventAgentId(state, frame, payload);
  if (!agentId) return;
  auto question = PendingQuestion::fromPayload(*agentId, state.machineId, Loop::current().clock().wallNow(), payload);
  if (!question) return;
  auto old = state.pendingQuestions.find(*agentId);
  bool same = old != state.pendingQuestions.end() && old->second.sameAs(*question);
  if (same) question = question->withSince(old->second.since);
  state.pendingQuestions.insert_or_assign(*agentId, *question);
  if (!same && !questionNotificationRead(state.machineId, *agentId)) {
    questionReads_.erase(AgentUnread::keyFor(state.machineId, *agentId));
    raiseAlert(state, *agentId, AlertKind::needsYou);
  }
}

void AgentsState::questionClosed(AgentMachineState& state, const json::object& frame, const json::object& payload) {
  auto agentId = eventAgentId(state, frame, payload);
  const auto* requestId = payload.if_contains("requestId");
  if (!agentId || !requestId || !requestId->is_string()) return;
  auto open = state.pendingQuestions.find(*agentId);
  if (open == state.pendingQuestions.end() || open->second.requestId != requestId->get_string()) return;
  state.pendingQuestions.erase(open);
  questionReads_.erase(AgentUnread::keyFor(state.machineId, *agentId));
  if (unread_.kindFor(state.machineId, *agentId) == AlertKind::needsYou) forgetUnread(state.machineId, *agentId);
}

bool AgentsState::turnSummary(AgentMachineState& state, const json::object& frame, const json::object& payload) {
  auto agentId = eventAgentId(state, frame, payload);
  const auto* notification = payload.if_contains("notification");
  if (!agentId || !notification || !notification->is_object()) return false;
  const auto& n = notification->get_object();
  const auto* id = n.if_contains("id");
  const auto* kind = n.if_contains("kind");
  if (!id || !id->is_string() || id->get_string().empty() || !kind || !kind->is_string() || kind->get_string() != "done") {
    return false;
  }
  if (!alertedTurnNotifications_.put(state.machineId + "/" + std::string(id->get_string()), true)) return false;
  auto message = previewText(payload.if_contains("recap"), 600);
  if (!message) message = previewText(payload.if_contains("text"), 600);
  raiseAlert(state, *agentId, AlertKind::done, message);
  return true;
}

void AgentsState::raiseAlert(AgentMachineState& state, const std::string& agentId, AlertKind kind,
                             std::optional<std::string> message) {
  if (kind != AlertKind::needsYou && n_.agentWatched && n_.agentWatched(state.machineId, agentId)) return;
  const Agent* agent = state.agent(agentId);
  unread_.mark(state.machineId, agentId, kind, std::move(message), Loop::current().clock().wallNow());
  if (n_.playSound) n_.playSound(kind);
  std::string title = agent ? std::string(trimWhiteSpace(agent->name)) : "";
  if (title.empty()) title = agentId;
  AgentAlert alert{.machineId = state.machineId, .agentId = agentId, .name = title, .kind = kind,
                   .at = Loop::current().clock().now()};
  if (n_.postAlert) n_.postAlert(alert);
  if (!n_.appResumed || n_.appResumed()) return;
  if (n_.postDesktopNotification) n_.postDesktopNotification(alert);
  if (n_.alertWhileAway) {
    auto f = facts(state.machineId);
    n_.alertWhileAway(alert, agent && agent->engine == "terminal", !agent || !f || f->shared);
  }
}

void AgentsState::forgetUnread(const std::string& machineId, const std::string& agentId) {
  auto token = unread_.readTokenFor(machineId, agentId);
  if (!token) return;
  unread_.clear(machineId, agentId);
  announceAgentSeen(machineId, agentId, token).ignore();
}

Future<void> AgentsState::announceAgentSeen(std::string machineId, std::string agentId,
                                            std::optional<std::string> readToken) {
  if (!machines_.hasPool() || isViewer()) co_return;
  try {
    auto opening = guard(machines_.openConn(machineId));
    std::shared_ptr<MachineConn> conn = co_await opening;
    if (conn->kind() != WsTransportKind::localPlaintext) co_return;
    json::object payload{{"agentId", agentId}};
    if (readToken) payload["readToken"] = *readToken;
    auto sending = guard(conn->sendTerminalFrame("agent_seen", std::move(payload)));
    co_await sending;
  } catch (...) {
    // The mark is cleared here all the same.
  }
}

bool AgentsState::readAgentNotification(const std::string& machineId, const std::string& agentId,
                                        std::optional<std::string> readToken) {
  if (readToken && unread_.readTokenFor(machineId, agentId) != readToken) return false;
  auto question = questionFor(machineId, agentId);
  if (question) questionReads_.put(AgentUnread::keyFor(machineId, agentId), question->requestId);
  forgetUnread(machineId, agentId);
  if (question) tell();
  return true;
}

}  // namespace corvane
