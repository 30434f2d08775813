// Forking an agent: one attempt per source agent, idempotent by its
// creation id like a restart.
#include "app/core/agent_names.h"
#include "app/state/agent_json_fields.h"
#include "app/state/agents_state.h"
#include "app/ws/ws_frame.h"

namespace corvane {

namespace {

ForkAgentResult forkFailure(std::string text) { return {.message = std::move(text)}; }

}  // namespace

bool AgentsState::forkSourceCurrent(const AgentForkAttempt& a) const {
  if (!a.state || !a.source || !machineWorkCurrent(a.generation, *a.state)) return false;
  if (AgentMachineState::seqIn(a.state->agentChangeSeqs, a.source->id) != a.changeSeq) return false;
  const Agent* listed = a.state->agent(a.source->id);
  return listed && listed->sessionId == a.source->sessionId;
}

std::shared_ptr<AgentForkAttempt> AgentsState::forkAttempt(const std::string& machineId, const std::string& agentId,
                                                           std::string name, std::string prompt) {
  AgentKey key{machineId, agentId};
  if (auto it = forkAttempts_.find(key); it != forkAttempts_.end()) {
    const auto& kept = *it->second;
    if (forkSourceCurrent(kept) ||
        ((kept.sent || kept.request) && kept.state && machineWorkCurrent(kept.generation, *kept.state))) {
      return it->second;
    }
  }
  auto attempt = std::make_shared<AgentForkAttempt>();
  attempt->state = stateOf(machineId);
  if (attempt->state) {
    if (const Agent* a = attempt->state->agent(agentId)) attempt->source = *a;
    attempt->changeSeq = AgentMachineState::seqIn(attempt->state->agentChangeSeqs, agentId);
  }
  attempt->generation = authWork();
  attempt->name = std::move(name);
  attempt->prompt = std::move(prompt);
  forkAttempts_[key] = attempt;
  return attempt;
}

bool AgentsState::discardForkAttempt(const std::string& machineId, const std::string& agentId,
                                     const std::shared_ptr<AgentForkAttempt>& attempt) {
  return discardKept(forkAttempts_, {machineId, agentId}, attempt);
}

Future<ForkAgentResult> AgentsState::forkAgent(std::string machineId, std::string agentId,
                                               std::shared_ptr<AgentForkAttempt> attempt) {
  if (attempt->result && !attempt->result->message && attempt->result->agentId) {
    return Future<ForkAgentResult>::ready(*attempt->result);
  }
  if (attempt->request) return *attempt->request;
  auto run = [](AgentsState* self, std::string m, std::string a,
                std::shared_ptr<AgentForkAttempt> at) -> Future<ForkAgentResult> {
    auto running = self->runAgentFork(m, a, at);
    ForkAgentResult r = co_await running;
    at->result = r;
    at->request.reset();
    if (self->authWork() == at->generation) self->tell();
    co_return r;
  }(this, machineId, agentId, attempt);
  if (!run.isComplete()) attempt->request = run;
  return run;
}

Future<ForkAgentResult> AgentsState::runAgentFork(std::string machineId, std::string agentId,
                                                  std::shared_ptr<AgentForkAttempt> attempt) {
  const ForkAgentResult notConfirmed =
      forkFailure("The fork is not confirmed yet. Check status, or use New Pane to look for it before starting another.");
  if (!attempt->state) co_return forkFailure("Machine not found");
  if (attempt->state->machineId != machineId || (attempt->source && attempt->source->id != agentId)) {
    co_return forkFailure("The source corvane is no longer available.");
  }
  if (!machineWorkCurrent(attempt->generation, *attempt->state)) {
    co_return forkFailure("This fork is no longer active. Reopen Fork Corvane.");
  }
  auto f = facts(machineId);
  if (f->shared) co_return forkFailure("Shared corvanes are view-only.");
  if (f->share) {
    co_return forkFailure("On a computer shared with you, corvanes can’t be restarted, resumed or forked. Start a new one.");
  }
  if (!attempt->sent) {
    if (!forkSourceCurrent(*attempt)) {
      co_return forkFailure("The source corvane changed. Close this prompt and reopen Fork Corvane.");
    }
    if (pendingAgentStop(machineId, agentId)) co_return forkFailure("The source corvane is stopping.");
    if (!attempt->source || !attempt->source->canFork()) co_return forkFailure("This corvane does not support forking.");
    if (attempt->state->processingAgents.contains(agentId)) {
      co_return forkFailure("This corvane is working. Wait for its turn to finish, then fork.");
    }
    if (auto limit = forkLimitsText(attempt->name, attempt->prompt)) co_return forkFailure(*limit);
    attempt->creationId = newCreationId();
    attempt->sentSeq = attempt->state->agentSeq;
  }
  const bool sentBefore = attempt->sent;
  attempt->sent = true;
  json::object payload{{"creationId", attempt->creationId}};
  if (!sentBefore) {
    payload["agentId"] = agentId;
    std::string name(trimWhiteSpace(attempt->name));
    if (!name.empty()) payload["name"] = name;
    if (!trimWhiteSpace(attempt->prompt).empty()) payload["prompt"] = attempt->prompt;
  }
  json::object reply;
  try {
    auto opening = guard(machines_.openConn(machineId));
    std::shared_ptr<MachineConn> conn = co_await opening;
    auto asking = guard(conn->request(sentBefore ? "agent_create_status" : "agent_fork", std::move(payload)));
    reply = co_await asking;
  } catch (const WsRequestFailure& refused) {
    reply = refusalAsReply(refused);
  } catch (...) {
    co_return notConfirmed;
  }
  if (!machineWorkCurrent(attempt->generation, *attempt->state)) {
    co_return forkFailure("The machine changed while forking. Check its corvanes after reconnecting.");
  }
  if (sentBefore || reply.contains("creationId") || reply.contains("state")) {
    if (jsonText(reply, "creationId") != attempt->creationId) co_return notConfirmed;
  }
  if (auto error = jsonText(reply, "error")) {
    if (sentBefore || *error == "INTERNAL" || *error == "CREATION_STORAGE_FAILED" || *error == "SPAWN_FAILED" ||
        *error == "REGISTRATION_FAILED") {
      co_return notConfirmed;
    }
    attempt->sent = false;
    co_return forkFailure(forkFailureText(*error, jsonText(reply, "detail")));
  }
  auto state = jsonText(reply, "state");
  if (state == "pending") co_return forkFailure("The machine is still starting the fork. Check again in a moment.");
  if (state == "unavailable") {
    attempt->sent = false;
    co_return forkFailure("The fork was created but is no longer available. You can start another.");
  }
  if (state == "failed") {
    const auto* failure = reply.if_contains("failure");
    if (failure && failure->is_object()) {
      if (auto code = jsonText(failure->get_object(), "code")) {
        attempt->sent = false;
        co_return forkFailure(forkFailureText(*code, jsonText(failure->get_object(), "detail")));
      }
    }
    co_return notConfirmed;
  }
  if (state && state != "created") co_return notConfirmed;
  const auto* raw = reply.if_contains("agent");
  if (!raw || !raw->is_object()) co_return notConfirmed;
  auto newId = jsonNonEmpty(raw->get_object(), "id");
  if (!newId || *newId == agentId) co_return notConfirmed;
  std::optional<Agent> fork;
  try {
    fork = preserveNewerName(*attempt->state, Agent::fromJson(raw->get_object()), attempt->sentSeq);
  } catch (...) {
    co_return notConfirmed;
  }
  attempt->sent = false;
  if (auto it = forkAttempts_.find({machineId, agentId}); it != forkAttempts_.end() && it->second == attempt) {
    forkAttempts_.erase(it);
  }
  ForkAgentResult done{.message = std::nullopt,
                       .level = jsonText(reply, "level") == "handoff" ? "handoff" : "native",
                       .agentId = *newId};
  if (auto removed = AgentMachineState::seqIn(attempt->state->agentChangeSeqs, *newId); removed && *removed > attempt->sentSeq) {
    done.notice = "The fork was created but has since stopped. Use New Pane to check current corvanes.";
    co_return done;
  }
  upsertAgent(*attempt->state, *fork);
  tell();
  if (n_.placeAgentPane) {
    try {
      auto placing = guard(n_.placeAgentPane(machineId, *newId, std::nullopt));
      co_await placing;
    } catch (...) {
      done.notice = "Fork created. Its original tab closed; use New Pane to open it.";
    }
  }
  co_return done;
}

Future<std::optional<std::string>> AgentsState::cloneAgent(const std::string& machineId, const std::string& agentId,
                                                         std::optional<std::string> targetTabId) {
  using Answer = std::optional<std::string>;
  std::shared_ptr<AgentMachineState> state = stateOf(machineId);
  auto f = facts(machineId);
  if (!state || !f) return Future<Answer>::ready("Machine not found");
  if (f->shared) return Future<Answer>::ready("Shared corvanes are view-only.");
  const Agent* source = state->agent(agentId);
  if (!source) return Future<Answer>::ready("The source corvane is no longer available.");
  const std::string shown = source->displayName();
  if (!source->engine || source->engine->empty()) return Future<Answer>::ready(shown + " has no engine to clone.");
  if (source->gridModel) {
    return Future<Answer>::ready(shown + " runs on a grid; cloning a grid corvane is not supported.");
  }
  const bool terminal = *source->engine == "terminal";
  std::optional<std::string> folder;
  if (source->project && !source->project->cwd.empty()) {
    folder = source->project->cwd;
  } else if (auto project = machines_.projectOf(machineId, agentId); project && !project->cwd.empty()) {
    folder = project->cwd;
  }
  if (!folder && !terminal) return Future<Answer>::ready(shown + " has no project folder to clone into.");
  auto attempt = std::make_shared<AgentCreationAttempt>();
  attempt->inheritsCodexHome = true;
  CreateAgentArgs args;
  args.machineId = machineId;
  args.engine = *source->engine;
  args.cwd = folder;
  args.wyl = source->wyl;
  args.codexHome = source->codexHome;
  args.agent = source->namedAgent;
  args.permissionMode = source->permissionMode;
  args.bypassPermission = source->bypassPermission.value_or(!terminal);
  if (!terminal) args.name = cloneNameFor(source->name);
  args.swarmId = std::move(targetTabId);
  args.attempt = std::move(attempt);
  return createAgent(std::move(args));
}

}  // namespace corvane
