// The change run: entry checks, the pending change of a key, and the steps
// from the handoff to the panes moved over to the replacement.
#include "app/state/engine_change.h"

#include <algorithm>
#include <set>

#include "app/core/launch_setup.h"
#include "app/state/handoff_texts.h"
#include "app/ws/ws_frame.h"

namespace corvane {

namespace json = boost::json;

namespace {

constexpr char kChangePairWyl[] = "ombrix/pair";
constexpr char kChangeNoLongerActive[] = "This switch is no longer active.";
constexpr char kChangeConversationChanged[] = "The conversation changed. Reopen Change agent.";

bool changeIsPair(const Agent& a) { return a.wyl == std::optional<std::string>(kChangePairWyl); }

std::optional<std::string> changeCurrentProfile(const Agent& a) { return a.engine == "claude" ? a.claudeHome : a.codexHome; }

bool changeSameSession(const Agent& a, const Agent& b) { return a.createdAt == b.createdAt && a.sessionId == b.sessionId; }

}  // namespace

SessionCloseAnswer SessionCloseAnswer::fromReply(const json::object& reply) {
  SessionCloseAnswer out;
  auto text = [&](const char* key) -> std::optional<std::string> {
    const json::value* v = reply.if_contains(key);
    return v && v->is_string() ? std::optional(std::string(v->get_string())) : std::nullopt;
  };
  out.closed = reply.if_contains("closed") && *reply.if_contains("closed") == json::value(true);
  out.keptRunning = reply.if_contains("keptRunning") && *reply.if_contains("keptRunning") == json::value(true);
  out.error = text("error");
  out.detail = text("detail");
  return out;
}

std::vector<std::string> EngineChangeHost::engineIds() const {
  return {"claude", "codex", "cursor", "opencode", "pi", "omp", "hermes"};
}

std::string EngineChangeHost::engineName(const std::string& engine) const {
  if (engine.empty()) return "Agent";
  std::string name = engine;
  if (name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

bool sameAgentProfile(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a.value_or("default") == b.value_or("default");
}

EngineChanges::EngineChanges(AgentsState& agents, AgentsMachines& machines, EngineChangeHost& host,
                             std::function<int64_t()> authWork)
    : agents_(agents), machines_(machines), host_(host), authWork_(std::move(authWork)) {}

std::vector<std::string> EngineChanges::agentSwitchEngines(const std::string& machineId, const Agent& agent) const {
  std::vector<std::string> ids;
  if (changeIsPair(agent)) {
    ids = {"opencode", "codex", "claude"};
  } else if (!agent.wyl) {
    ids = host_.engineIds();
  } else if (auto listed = host_.wylEngines(machineId, *agent.wyl)) {
    ids = *listed;
  } else if (*agent.wyl == "ombrix/devices") {
    ids = host_.engineIds();
  } else {
    ids = {agent.engine.value_or("")};
  }
  auto open = std::find(ids.begin(), ids.end(), "opencode");
  if (open != ids.end()) std::rotate(ids.begin(), open, open + 1);
  return ids;
}

bool EngineChanges::closing(const std::string& machineId, const std::string& agentId) const {
  auto it = changes_.find({machineId, agentId});
  return it != changes_.end() && it->second->closing;
}

bool EngineChanges::current(const Change& change, const AgentMachineState& state) const {
  return change.authWork == (authWork_ ? authWork_() : 0) && agents_.machineWorkCurrent(change.authWork, state);
}

std::optional<std::string> EngineChanges::projectFolder(const std::string& machineId, const Agent& agent) const {
  if (agent.project && !agent.project->cwd.empty()) return agent.project->cwd;
  if (auto p = host_.machineProjectOf(machineId, agent.id); p && !p->cwd.empty()) return p->cwd;
  return std::nullopt;
}

Future<std::optional<std::string>> EngineChanges::changeAgent(std::string machineId, std::string agentId,
                                                              std::string engine, std::optional<std::string> profile) {
  using Answer = std::optional<std::string>;
  std::shared_ptr<AgentMachineState> state = agents_.stateOf(machineId);
  const Agent* listed = state ? state->agent(agentId) : nullptr;
  if (!listed) return Future<Answer>::ready("This corvane is no longer available.");
  const Agent agent = *listed;
  if (agent.engine == engine && (!profile || sameAgentProfile(profile, changeCurrentProfile(agent)))) {
    return Future<Answer>::ready(std::nullopt);
  }
  auto facts = machines_.facts(machineId);
  if (!facts || facts->shared) return Future<Answer>::ready("Shared corvanes are view-only.");
  if (facts->share) {
    return Future<Answer>::ready(
        "On a computer shared with you, a corvane keeps the agent it started with. Start a new one.");
  }
  auto engines = agentSwitchEngines(machineId, agent);
  if (std::find(engines.begin(), engines.end(), engine) == engines.end()) {
    return Future<Answer>::ready("This agent is not supported by the installed corvane.");
  }
  if (host_.isSwarmBuddy(machineId, agentId)) return Future<Answer>::ready("A Buddy keeps its engine for now");
  Key key{machineId, agentId};
  auto kept = changes_.find(key);
  if (changeIsPair(agent) && kept == changes_.end() &&
      (!host_.onCanChangeCompanionAgent || !host_.onChangeCompanionAgent ||
       !host_.onCanChangeCompanionAgent(machineId, agentId))) {
    return Future<Answer>::ready("Open this collection in Companions before changing its agent.");
  }

  if (kept != changes_.end()) {
    Change& c = *kept->second;
    bool sameTarget = c.engine == engine && sameAgentProfile(c.profile, profile);
    if (c.running) {
      if (sameTarget) return *c.running;
      return Future<Answer>::ready("The agent is already switching.");
    }
    bool stale = (!c.closing && !(c.handoffPending && sameTarget)) || c.replacementFailed ||
                 (c.attempt->completed && !c.attempt->agentId);
    if (stale) {
      changes_.erase(kept);
      kept = changes_.end();
    } else if (!sameTarget) {
      return Future<Answer>::ready("Check the pending switch to " + c.engine + " before choosing another agent.");
    }
  }
  std::shared_ptr<Change> change;
  if (kept == changes_.end()) {
    change = std::make_shared<Change>();
    change->agent = agent;
    change->engine = engine;
    change->profile = profile;
    change->authWork = authWork_ ? authWork_() : 0;
    change->attempt = std::make_shared<AgentCreationAttempt>(AgentCreationAttempt::Options{.background = true});
    changes_[key] = change;
  } else {
    change = kept->second;
  }
  Future<Answer> running = run(key, change);
  if (!running.isComplete()) {
    change->running = running;
    running.onComplete([change] { change->running.reset(); });
  }
  return running;
}

Future<std::optional<std::string>> EngineChanges::run(Key key, std::shared_ptr<Change> change) {
  const std::string machineId = key.first;
  const std::string oldId = key.second;
  std::shared_ptr<AgentMachineState> state = agents_.stateOf(machineId);
  if (!state || !current(*change, *state)) co_return kChangeNoLongerActive;

  // The listed agent must still be the session the change was chosen for.
  const Agent* listed = state->agent(oldId);
  if (!listed || !changeSameSession(*listed, change->agent)) {
    change->handoffPending = false;
    co_return kChangeConversationChanged;
  }
  std::optional<std::string> folder = projectFolder(machineId, change->agent);
  if (!folder) co_return "This corvane has no project folder to open with another agent.";

  if (!changeIsPair(change->agent) && supportsAgentHandoff(change->engine) && !change->handoffLoaded) {
    auto loading = guard(loadSwitchHandoff(machineId, change, *listed, *folder));
    std::optional<std::string> failure = co_await loading;
    if (failure) co_return failure;
    if (!current(*change, *state)) co_return kChangeNoLongerActive;
  }

  listed = state->agent(oldId);
  if (!listed || !changeSameSession(*listed, change->agent) || listed->engine != change->agent.engine ||
      projectFolder(machineId, *listed) != folder) {
    co_return kChangeConversationChanged;
  }
  const Agent fresh = *listed;

  change->closing = true;
  if (!fresh.isStopped()) {
    std::optional<std::string> closeId;
    if (change->handoffFromFile) closeId = change->changeId();
    auto closingRun = guard(closeSession(machineId, fresh, closeId));
    SessionCloseAnswer closed = co_await closingRun;
    if (!closed.closed) {
      change->closing = false;
      if (closed.keptRunning) {
        co_return "A Swarm Buddy keeps its agent. To use another agent, its person removes the Buddy and adds a new "
                  "one.";
      }
      if (closed.detail) co_return closed.detail;
      co_return "Could not save and stop this conversation. Its agent has not been changed.";
    }
  }
  if (!current(*change, *state)) co_return kChangeNoLongerActive;

  std::string mode = "ask";
  if (change->agent.permissionMode && engineOffersMode(change->engine, *change->agent.permissionMode)) {
    mode = *change->agent.permissionMode;
  }

  std::optional<std::string> newId;
  if (changeIsPair(change->agent)) {
    if (!change->companionAgentId) {
      std::optional<json::object> answer;
      if (host_.onChangeCompanionAgent) {
        auto asking = guard(host_.onChangeCompanionAgent(oldId, change->engine));
        answer = co_await asking;
      }
      if (!answer || !answer->if_contains("ok") || *answer->if_contains("ok") != json::value(true)) {
        const json::value* detail = answer ? answer->if_contains("detail") : nullptr;
        if (detail && detail->is_string()) co_return std::string(detail->get_string());
        co_return "Could not change the companion agent.";
      }
      if (!current(*change, *state)) co_return kChangeNoLongerActive;
      const json::value* id = answer->if_contains("agentId");
      if (id && id->is_string()) change->companionAgentId = std::string(id->get_string());
    }
    newId = change->companionAgentId;
    machines_.forceMachineReload(machineId).ignore();
  } else {
    AgentsState::CreateAgentArgs args;
    args.machineId = machineId;
    args.engine = change->engine;
    args.cwd = folder;
    args.wyl = change->agent.wyl;
    bool ownProfile = change->profile && *change->profile != "default";
    if (change->engine == "codex" && ownProfile) args.codexHome = change->profile;
    if (change->engine == "claude" && ownProfile) args.claudeHome = change->profile;
    args.name = change->agent.displayName();
    args.permissionMode = mode;
    args.bypassPermission = mode == "auto" || mode == "full";
    args.prompt = change->prompt;
    args.attempt = change->attempt;
    auto creating = guard(agents_.createAgent(std::move(args)));
    std::optional<std::string> failure = co_await creating;
    if (failure) co_return failure;
    newId = change->attempt->agentId;
  }
  if (!newId) co_return "The new agent has not confirmed its start yet. Choose it again to check.";
  if (!current(*change, *state)) co_return kChangeNoLongerActive;

  const Agent* replacement = state->agent(*newId);
  if (!replacement || !replacement->terminalAvailable) {
    change->replacementFailed = replacement && replacement->launchState == "failed";
    if (replacement && replacement->launchDetail) co_return replacement->launchDetail;
    co_return "The new terminal is not available yet. Choose the agent again to check.";
  }

  if (!change->handoffCompleted && !changeIsPair(change->agent)) {
    bool done = false;
    try {
      json::object payload{{"agentId", oldId},
                           {"replacementId", *newId},
                           {"changeId", change->changeId()},
                           {"targetEngine", change->engine}};
      auto completing = guard(handoffRequest(machineId, "agent_handoff_complete", std::move(payload), seconds(5)));
      json::object reply = co_await completing;
      const json::value* ok = reply.if_contains("ok");
      const json::value* error = reply.if_contains("error");
      done = (ok && *ok == json::value(true)) || (error && *error == json::value("UNSUPPORTED"));
    } catch (...) {
      done = false;
    }
    if (!done) co_return "The new agent started. Choose it again to finish the switch.";
    change->handoffCompleted = true;
    if (!current(*change, *state)) co_return kChangeNoLongerActive;
  }

  auto moving = guard(movePanes(machineId, oldId, *newId, change, state));
  std::optional<std::string> moved = co_await moving;
  co_return moved;
}

Future<std::optional<std::string>> EngineChanges::movePanes(std::string machineId, std::string oldId,
                                                            std::string newId, std::shared_ptr<Change> change,
                                                            std::shared_ptr<AgentMachineState> state) {
  std::vector<SwarmPtr> tabs = host_.tabs();
  std::vector<TerminalPanePtr> shown;  // A
  std::vector<TerminalPanePtr> owned;  // B
  for (const SwarmPtr& tab : tabs) {
    for (const TerminalPanePtr& p : tab->panes) {
      if (p->machineId != machineId) continue;
      if (p->agentId == oldId && !p->isViewer()) shown.push_back(p);
      if (p->ownerAgentId == oldId) owned.push_back(p);
    }
  }
  if (shown.empty()) co_return "The original pane was closed. Open the new agent from Corvane Monitor.";

  std::vector<SwarmPtr> reidentify;  // T
  if (host_.deskSynced()) {
    for (const SwarmPtr& tab : tabs) {
      if (!host_.mayReidentify(*tab)) continue;
      bool any = false;
      bool allOld = true;
      for (const TerminalPanePtr& p : tab->panes) {
        if (!p->showsAgent()) continue;
        any = true;
        if (p->machineId != machineId || p->agentId != oldId) allOld = false;
      }
      if (any && allOld) reidentify.push_back(tab);
    }
  }
  auto held = [this](const TerminalPanePtr& pane) {
    for (const SwarmPtr& tab : host_.tabs()) {
      if (std::find(tab->panes.begin(), tab->panes.end(), pane) != tab->panes.end()) return true;
    }
    return false;
  };
  for (const TerminalPanePtr& pane : shown) {
    auto detaching = guard(host_.detachSession(pane));
    co_await detaching;
    if (!current(*change, *state)) co_return kChangeNoLongerActive;
    if (held(pane) && pane->agentId == oldId) pane->agentId = newId;
  }
  for (const TerminalPanePtr& pane : owned) {
    if (held(pane)) pane->ownerAgentId = newId;
  }
  host_.moveFinderRoot(machineId, oldId, newId);
  for (const SwarmPtr& tab : host_.tabs()) {
    if (tab->titleMachineId == machineId && tab->titleAgentId == oldId) tab->titleAgentId = newId;
  }
  std::vector<SwarmPtr> present = host_.tabs();
  for (const SwarmPtr& tab : reidentify) {
    if (std::find(present.begin(), present.end(), tab) != present.end()) host_.reidentifyTab(tab);
  }
  changes_.erase({machineId, oldId});
  host_.syncViewerPane(machineId, newId);
  host_.persistLayout();
  agents_.notifyListeners();
  host_.rememberLaunch(change->engine, change->agent.wyl);

  if (!current(*change, *state)) co_return kChangeNoLongerActive;
  std::optional<std::string> activeId = host_.activeTabId();
  for (const SwarmPtr& tab : host_.tabs()) {
    for (const TerminalPanePtr& pane : shown) {
      if (std::find(tab->panes.begin(), tab->panes.end(), pane) == tab->panes.end()) continue;
      bool byPerson = activeId == tab->id && tab->focusedPaneId == pane->id;
      host_.attachSession(pane, byPerson);
    }
  }
  if (change->noHandoff && host_.onPaneActionHint) {
    std::string previous = host_.engineName(change->agent.engine.value_or(""));
    std::string next = host_.engineName(change->engine);
    host_.onPaneActionHint(change->handoffFailed ? agentSwitchHandoffFailedHint(previous, next)
                                                 : agentSwitchNoHistoryHint(previous, next));
  }
  co_return std::nullopt;
}

Future<SessionCloseAnswer> EngineChanges::closeSession(std::string machineId, Agent agent,
                                                       std::optional<std::string> changeId) {
  // The least session close: `agent_close` with the session's identity.
  try {
    auto opening = guard(machines_.openConn(machineId));
    std::shared_ptr<MachineConn> conn = co_await opening;
    json::object payload{{"agentId", agent.id}, {"mode", "now"}};
    payload["sessionId"] = agent.sessionId ? json::value(*agent.sessionId) : json::value(nullptr);
    payload["createdAt"] = agent.createdAt
                               ? json::value(std::chrono::floor<std::chrono::milliseconds>(
                                                 agent.createdAt->time_since_epoch())
                                                 .count())
                               : json::value(nullptr);
    if (changeId) payload["changeId"] = *changeId;
    auto asking = guard(conn->request("agent_close", std::move(payload)));
    json::object reply = co_await asking;
    co_return SessionCloseAnswer::fromReply(reply);
  } catch (const WsRequestFailure& refused) {
    SessionCloseAnswer out;
    out.error = refused.error();
    out.detail = refused.detail();
    co_return out;
  } catch (...) {
    co_return SessionCloseAnswer{};
  }
}

}  // namespace corvane
