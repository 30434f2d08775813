// The dispatcher: every daemon event of every machine enters here and goes
// to the state it changes, by its type, in the order of the rows below.
#include <cmath>
#include <set>

#include "app/core/text_units.h"
#include "app/logging/app_log.h"
#include "app/state/agents_services.h"
#include "app/state/agent_json_fields.h"
#include "app/state/agents_state.h"

namespace corvane {

namespace {

int64_t roundedNumber(const json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  if (!v) return 0;
  if (v->is_int64()) return v->get_int64();
  if (v->is_uint64()) return static_cast<int64_t>(v->get_uint64());
  if (v->is_double() && std::isfinite(v->get_double())) return static_cast<int64_t>(std::llround(v->get_double()));
  return 0;
}

bool isOperationId(const std::string& s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool isPetFrame(const std::string& type) {
  static const std::set<std::string> kPet{"daemon_state",          "daemon_say",         "daemon_unsay",
                                          "daemon_brief",          "daemon_act_result",  "daemon_confirm_result",
                                          "daemon_talk_result",    "daemon_open_result", "pair_result",
                                          "daemon_plate"};
  return kPet.contains(type);
}

// The event types that end with the turn steps.
bool endsWithTurnSteps(const std::string& type) {
  static const std::set<std::string> kEnd{"agent_activity", "text_delta",     "tool_start",        "tool_end",
                                          "user_message",   "thinking_delta", "thinking_title",    "subagent_finished",
                                          "done"};
  return kEnd.contains(type);
}

}  // namespace

std::optional<std::string> AgentsState::eventSessionId(const json::object& frame, const json::object& payload) {
  if (auto s = jsonNonEmpty(payload, "sessionId")) return s;
  return jsonNonEmpty(frame, "dbSessionId");
}

std::optional<std::string> AgentsState::eventAgentId(const AgentMachineState& state, const json::object& frame,
                                                     const json::object& payload) {
  if (auto a = jsonNonEmpty(payload, "agentId")) return a;
  if (auto a = jsonNonEmpty(frame, "agentId")) return a;
  auto session = eventSessionId(frame, payload);
  if (!session) return std::nullopt;
  auto it = state.sessionAgents.find(*session);
  if (it == state.sessionAgents.end()) return std::nullopt;
  return it->second;
}

Future<void> AgentsState::handleEvent(std::string machineId, json::object frame) {
  auto f = facts(machineId);
  if (!f) co_return;
  std::shared_ptr<AgentMachineState> state = stateOf(machineId);
  if (f->thisComputer && (f->nodeOnline == false || !f->localEndpoint)) {
    machines_.healLocalMachine(machineId, "frame from the daemon");
  }
  const auto* t = frame.if_contains("type");
  std::string type = t && t->is_string() ? std::string(t->get_string()) : "";
  const auto* p = frame.if_contains("payload");
  json::object payload = p && p->is_object() ? p->get_object() : json::object();
  auto routing = dispatchRow(state, *f, type, frame, payload);
  bool notify = co_await routing;
  if (notify) tell();
}

std::optional<std::string> AgentsState::resolveAgentMachine(const json::object& payload) const {
  auto agentId = jsonNonEmpty(payload, "agentId");
  if (!agentId) return std::nullopt;
  auto lists = [&](const std::string& machineId) {
    auto s = machines_.agentState(machineId);
    return s && s->agent(*agentId) != nullptr;
  };
  if (auto machineId = jsonText(payload, "machineId")) {
    return lists(*machineId) ? machineId : std::nullopt;
  }
  std::optional<std::string> found;
  for (const auto& s : machines_.agentStates()) {
    if (!s->agent(*agentId)) continue;
    if (found) return std::nullopt;  // more than one machine lists it
    found = s->machineId;
  }
  return found;
}

Future<bool> AgentsState::dispatchRow(std::shared_ptr<AgentMachineState> statePtr, const AgentMachineFacts& f,
                                      const std::string& type, const json::object& frame,
                                      const json::object& payload) {
  AgentMachineState& state = *statePtr;
  const std::string machineId = state.machineId;
  const bool local = f.local();
  const bool viewer = isViewer();
  // Frames that can move this desktop's focus, open its palette or read
  // passages back are taken only from this computer's own daemon.
  const bool own = f.ownDaemon;

  if (type == "orchestrator_changed") {
    if (auto id = jsonText(payload, "id")) orchestratorChanged(machineId, *id);
    co_return false;
  }
  if (type == "swarm_changed") {
    if ((viewer || local) && n_.swarmChanged) n_.swarmChanged(payload);
    co_return false;
  }
  if (type == "shared_tabs_changed") {
    if (!viewer && local && n_.sharedTabsChanged) n_.sharedTabsChanged();
    co_return false;
  }
  if (type == "shared_activity") {
    if (!viewer && local && n_.sharedActivity) n_.sharedActivity(payload);
    co_return false;
  }
  if (type == "messages_changed") {
    if (n_.messagesChanged) n_.messagesChanged(payload);
    co_return false;
  }
  if (type.starts_with("terminal_")) {
    if (n_.terminalFrame) {
      auto handling = n_.terminalFrame(machineId, frame);
      co_await handling;
    }
    co_return false;
  }

  watchModelStart(modelStarts_, state, type, payload, frame);
  bool reported = false;
  if (!turnSteps(state, f, type, frame, payload, reported)) co_return false;
  if (endsWithTurnSteps(type)) co_return false;

  auto device = [&](bool allowed) {
    if (allowed && n_.deviceEvent) n_.deviceEvent(machineId, type, payload);
  };
  // The reply type is taken by value: the coroutine outlives the call.
  auto answerBack = [&](std::string replyType) -> Future<void> {
    if (!n_.deviceAnswer) co_return;
    auto answering = n_.deviceAnswer(machineId, type, payload);
    std::optional<json::object> answer = co_await answering;
    if (!answer) co_return;
    std::shared_ptr<MachineConn> conn = machines_.hasPool() ? machines_.currentConn(machineId) : nullptr;
    if (!conn) co_return;
    auto sending = conn->sendTerminalFrame(replyType, std::move(*answer));
    co_await sending;
  };

  if (type == "dial_status") {
    device(local && own);
    co_return false;
  }
  if (type == "corvane_devices_changed") {
    const auto* status = payload.if_contains("status");
    device(!f.shared && status && status->is_object());
    co_return false;
  }
  if (type == "dial_scroll") {
    if (own && n_.deviceEvent) {
      auto phase = jsonText(payload, "phase");
      int64_t number = phase == "down" ? 0 : phase == "up" ? 2 : 1;
      json::object scroll{{"phase", number},
                          {"dy", roundedNumber(payload, "dy")},
                          {"velocity", roundedNumber(payload, "velocity")}};
      auto tab = jsonText(payload, "superTabId");
      if (tab) scroll["superTabId"] = *tab;
      auto focused = !tab && n_.focusedPaneAgent ? n_.focusedPaneAgent() : std::nullopt;
      auto handler = focused ? cloudScrolls_.find(*focused) : cloudScrolls_.end();
      if (handler != cloudScrolls_.end()) {
        auto run = handler->second.second;  // a copy: the handler may unregister itself
        run(number, scroll.at("dy").as_int64(), scroll.at("velocity").as_int64());
      } else {
        n_.deviceEvent(machineId, type, scroll);
      }
    }
    co_return false;
  }
  if (type == "dial_selection" || type == "dial_visit" || type == "dial_form") {
    if (own) {
      const char* reply = type == "dial_selection" ? "app_selection_result"
                          : type == "dial_visit"   ? "app_visit_result"
                                                   : "app_form_result";
      auto answering = answerBack(reply);
      co_await answering;
    }
    co_return false;
  }
  if (type == "device_focus") {
    device(true);
    co_return true;
  }
  if (type == "dial_focus" || type == "dial_forked" || type == "dial_open") {
    if (own && n_.deviceOpenAgent) {
      if (auto target = resolveAgentMachine(payload)) {
        std::string how = type == "dial_focus"    ? "focus"
                          : type == "dial_forked" ? "fork"
                          : jsonText(payload, "reason") == "question" ? "question"
                                                                       : "open";
        n_.deviceOpenAgent(*target, *jsonNonEmpty(payload, "agentId"), how);
      }
    }
    co_return true;
  }
  if (type == "voice_route_request") {
    auto voiceId = jsonNonEmpty(payload, "voiceId");
    auto text = jsonText(payload, "text");
    if (own && voiceId && text && !trimWhiteSpace(*text).empty()) {
      spokenTasks_.add({*voiceId, machineId, std::string(trimWhiteSpace(*text)), jsonText(payload, "cmd").value_or("")});
    }
    co_return true;
  }
  if (type == "dial_swarm") {
    device(own && jsonNonEmpty(payload, "swarmId").has_value());
    co_return true;
  }
  if (type == "dial_super_tab") {
    device(own);
    co_return true;
  }
  if (type == "grid_models_changed") {
    if (n_.gridModelsChanged) n_.gridModelsChanged(machineId, payload);
    co_return true;
  }
  if (type == "machines_changed") {
    machinesChanged(payload);
    co_return true;
  }
  if (type == "device_keys_changed") {
    if (n_.deviceKeysChanged) n_.deviceKeysChanged();
    co_return true;
  }
  if (type == "device_key_removed" || type == "device_conflict") {
    device(own);
    co_return true;
  }
  if (type == "device_key_added") {
    device(own && jsonText(payload, "pub") && jsonText(payload, "kind"));
    co_return true;
  }
  if (type == "desk_changed") {
    if (n_.deskChanged) n_.deskChanged(jsonInteger(payload, "revision"));
    // The tab settings of agent messages may have moved with the desk.
    if (services_) services_->agentMessages().agentMessages().refresh().ignore();
    co_return true;
  }
  if (isPetFrame(type)) {
    if (f.localEndpoint) daemonFrames_.add({payload, type});
    co_return false;
  }
  if (type == "zoo_changed") {
    zooPushes_.add(jsonInteger(payload, "revision"));
    co_return false;
  }
  if (type == "device_prepare_open") {
    auto operationId = jsonText(payload, "operationId");
    auto agentId = jsonNonEmpty(payload, "agentId");
    if (operationId && isOperationId(*operationId) && agentId && jsonText(payload, "machineId") == machineId &&
        n_.revealPreparedAgent) {
      [](AgentsState* self, std::string machine, std::string agent, std::string operation) -> Future<void> {
        try {
          auto revealing = self->n_.revealPreparedAgent(machine, agent);
          bool shown = co_await revealing;
          if (!shown) co_return;
          auto conn = self->machines_.hasPool() ? self->machines_.currentConn(machine) : nullptr;
          if (!conn) co_return;
          auto sending = conn->sendTerminalFrame("device_prepare_opened",
                                                 json::object{{"operationId", operation}, {"agentId", agent}});
          co_await sending;
        } catch (...) {
          appLog().warn("device", "Could not reveal prepared agent: " + describeException(std::current_exception()));
        }
      }(this, machineId, *agentId, *operationId).ignore();
    }
    co_return true;
  }
  if (type == "dial_notification_read") {
    auto agentId = jsonText(payload, "agentId");
    auto machine = jsonText(payload, "machineId");
    auto token = jsonNonEmpty(payload, "readToken");
    if (own && agentId && machine && token) readAgentNotification(*machine, *agentId, *token);
    co_return true;
  }
  if (type == "remote_terminal_handoff") {
    auto from = jsonNonEmpty(payload, "fromAgentId");
    auto machine = jsonNonEmpty(payload, "machineId");
    auto agentId = jsonNonEmpty(payload, "agentId");
    if (own && from && machine && agentId && n_.handOverTerminal) n_.handOverTerminal(machineId, *from, *machine, *agentId);
    co_return true;
  }
  if (type == "node_status") {
    auto applying = machines_.applyNodeStatus(machineId, jsonTrue(payload, "online"));
    co_await applying;
    co_return true;
  }
  if (type == "machine_select_error") {
    selectRefused(machineId, jsonText(payload, "error").value_or(""));
    co_return true;
  }
  if (type == "agent_synced" || type == "agent_created") {
    bool changed = false;
    auto applying = agentSynced(statePtr, payload, type == "agent_created", &changed);
    co_await applying;
    co_return type == "agent_created" || changed;
  }
  if (type == "agent_renamed") {
    auto agentId = eventAgentId(state, frame, payload);
    auto name = jsonText(payload, "name");
    if (agentId && name) {
      if (!renameInList(state, *agentId, *name)) co_return false;
    } else {
      machines_.forceMachineReload(machineId).ignore();
    }
    co_return true;
  }
  if (type == "agent_deleted") {
    auto agentId = eventAgentId(state, frame, payload);
    if (agentId) {
      unread_.clear(machineId, *agentId);
      questionReads_.erase(AgentUnread::keyFor(machineId, *agentId));
      if (auto successor = jsonNonEmpty(payload, "successor"); successor && n_.handOverViews) {
        auto handing = n_.handOverViews(machineId, *agentId, *successor);
        co_await handing;
      }
      auto removing = removeAgent(statePtr, *agentId);
      co_await removing;
    }
    if (!agentId || jsonTrue(payload, "retained")) machines_.forceMachineReload(machineId).ignore();
    co_return true;
  }
  if (type == "wyl_install_status") {
    if (n_.wylInstallStatus) n_.wylInstallStatus(machineId, payload);
    co_return true;
  }
  if (type == "commander_question") {
    questionEvent(state, frame, payload);
    co_return true;
  }
  if (type == "commander_question_close") {
    questionClosed(state, frame, payload);
    co_return true;
  }
  if (type == "turn_started" || type == "turn_heartbeat") {
    co_return turnStartedOrHeartbeat(state, type, frame, payload, reported);
  }
  if (type == "turn_ended") {
    turnEnded(state, f, frame, payload);
    co_return true;
  }
  if (type == "turn_summary") {
    co_return turnSummary(state, frame, payload);
  }
  co_return false;
}

Future<void> AgentsState::agentSynced(std::shared_ptr<AgentMachineState> state, json::object payload, bool created,
                                      bool* changed) {
  const std::string machineId = state->machineId;
  const auto* raw = payload.if_contains("agent");
  bool wellFormed = raw && raw->is_object();
  if (wellFormed && created) {
    const auto* terminal = raw->get_object().if_contains("terminal");
    wellFormed = terminal && terminal->is_object();
  }
  if (!wellFormed) {
    machines_.forceMachineReload(machineId).ignore();
    *changed = true;
    co_return;
  }
  std::optional<Agent> agent;
  const bool wasListed = state->agentsListed;
  try {
    agent = Agent::fromJson(raw->get_object());
    *changed = upsertAgent(*state, *agent);
  } catch (...) {
    machines_.forceMachineReload(machineId).ignore();
    *changed = true;
    co_return;
  }
  openStartedChild(machineId, *agent, wasListed);
  if (created) {
    if (n_.attachPendingPanes) n_.attachPendingPanes(machineId);
    co_return;
  }
  if (!agent->terminalAvailable) {
    if (n_.detachAgentSessions) {
      auto detaching = n_.detachAgentSessions(machineId, agent->id);
      int detached = co_await detaching;
      if (detached > 0) *changed = true;
    }
  } else if (n_.attachPendingPanes) {
    n_.attachPendingPanes(machineId);
  }
}

void AgentsState::machinesChanged(const json::object& payload) {
  if (jsonText(payload, "reason") == "corvane_shares") machines_.sharesChanged();
  if (machinesChangedPending_) return;
  machinesChangedPending_ = true;
  machinesChangedTimer_ = startTimer(std::chrono::seconds(2), [this] {
    machinesChangedPending_ = false;
    machines_.rereadMachinesInBackground();
  });
}

void AgentsState::selectRefused(const std::string& machineId, const std::string& code) {
  auto f = facts(machineId);
  if (!f) return;
  if (code == "NOT_YOUR_MACHINE" && f->share) {
    machines_.noteSharingEnded(machineId);
    std::string text = f->share->owner() + " stopped sharing " + f->displayName + " with you.";
    if (n_.showBanner) n_.showBanner(text, false);
    sharingEndedNotice_ = std::make_pair(machineId, text);
    machines_.rereadMachines();
  } else {
    bool notice = code == "NOT_YOUR_MACHINE" || code == "MACHINE_ENV_MISMATCH";
    if (n_.showBanner) n_.showBanner(machines_.machineSelectErrorText(code, f->displayName), !notice);
    if (code == "NOT_YOUR_MACHINE") machines_.rereadMachines();
  }
  machines_.markDisconnected(machineId);
}

}  // namespace corvane
