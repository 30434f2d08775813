// Restart and resume: one attempt per agent; the first send carries a fresh
// creation id and every later run of the attempt asks the daemon about it.
#include "app/state/agent_json_fields.h"
#include "app/state/agents_state.h"
#include "app/ws/ws_frame.h"

namespace corvane {

namespace {

constexpr char kSharedWithYou[] =
    "On a computer shared with you, corvanes can’t be restarted, resumed or forked. Start a new one.";

}  // namespace

bool AgentsState::restartCurrent(const AgentRestartAttempt& a, bool beforeSend) const {
  if (!a.state || !a.agent) return false;
  if (!machineWorkCurrent(a.generation, *a.state)) return false;
  if (AgentMachineState::seqIn(a.state->agentChangeSeqs, a.agent->id) != a.changeSeq) return false;
  if (AgentMachineState::seqIn(a.state->agentStopSeqs, a.agent->id) != a.stopSeq) return false;
  const Agent* listed = a.state->agent(a.agent->id);
  if (!listed) return false;
  return !beforeSend || listed->sessionId == a.agent->sessionId;
}

std::shared_ptr<AgentRestartAttempt> AgentsState::restartAttempt(const std::string& machineId,
                                                                 const std::string& agentId, bool fresh) {
  AgentKey key{machineId, agentId};
  if (!fresh) {
    if (auto it = restartAttempts_.find(key); it != restartAttempts_.end()) {
      const auto& kept = *it->second;
      if (restartCurrent(kept, !kept.request && !kept.sent)) return it->second;
    }
  }
  auto attempt = std::make_shared<AgentRestartAttempt>();
  attempt->state = stateOf(machineId);
  if (attempt->state) {
    if (const Agent* a = attempt->state->agent(agentId)) attempt->agent = *a;
    attempt->changeSeq = AgentMachineState::seqIn(attempt->state->agentChangeSeqs, agentId);
    attempt->stopSeq = AgentMachineState::seqIn(attempt->state->agentStopSeqs, agentId);
  }
  attempt->generation = authWork();
  restartAttempts_[key] = attempt;
  return attempt;
}

std::shared_ptr<AgentRestartAttempt> AgentsState::pendingAgentRestart(const std::string& machineId,
                                                                      const std::string& agentId) const {
  auto it = restartAttempts_.find({machineId, agentId});
  return it == restartAttempts_.end() ? nullptr : it->second;
}

bool AgentsState::discardRestartAttempt(const std::string& machineId, const std::string& agentId,
                                        const std::shared_ptr<AgentRestartAttempt>& attempt) {
  return discardKept(restartAttempts_, {machineId, agentId}, attempt);
}

Future<RestartAgentResult> AgentsState::restartAgent(std::string machineId, std::string agentId,
                                                     std::shared_ptr<AgentRestartAttempt> attempt,
                                                     std::optional<std::vector<std::string>> launchArgs) {
  if (!attempt) attempt = restartAttempt(machineId, agentId);
  if (attempt->result && !attempt->result->message) return Future<RestartAgentResult>::ready(*attempt->result);
  if (attempt->request) return *attempt->request;
  auto run = [](AgentsState* self, std::string m, std::string a, std::shared_ptr<AgentRestartAttempt> at,
                std::optional<std::vector<std::string>> args) -> Future<RestartAgentResult> {
    auto running = self->runAgentRestart(m, a, at, std::move(args));
    RestartAgentResult r = co_await running;
    at->result = r;
    at->request.reset();
    if (self->authWork() == at->generation) self->tell();
    co_return r;
  }(this, machineId, agentId, attempt, std::move(launchArgs));
  if (!run.isComplete()) attempt->request = run;
  return run;
}

Future<RestartAgentResult> AgentsState::resumeAgent(std::string machineId, std::string agentId) {
  auto state = stateOf(machineId);
  if (state && facts(machineId)->share) return Future<RestartAgentResult>::ready(RestartAgentResult::failure(kSharedWithYou));
  if (pendingAgentPause(machineId, agentId)) {
    return Future<RestartAgentResult>::ready(
        RestartAgentResult::messageResult("The corvane is still stopping. Try again in a moment."));
  }
  const Agent* listed = state ? state->agent(agentId) : nullptr;
  if (!listed || !listed->terminalAvailable) {
    if (listed && listed->isStopped()) return restartAgent(machineId, agentId);
    return Future<RestartAgentResult>::ready(
        RestartAgentResult::failure("The saved corvane is no longer available. Search again."));
  }
  return Future<RestartAgentResult>::ready(RestartAgentResult{});
}

RestartAgentResult AgentsState::restartRefusal(AgentRestartAttempt& attempt, bool resume, const std::string& code,
                                               const std::optional<std::string>& detail, const std::string& machineId,
                                               const std::string& agentId) {
  attempt.sent = false;
  if (resume && code == "AGENT_BUSY" && attempt.state) {
    const Agent* listed = attempt.state->agent(agentId);
    if (listed && listed->terminalAvailable && listed->sessionId == attempt.agent->sessionId &&
        listed->launchState != "failed" && listed->launchState != "starting") {
      if (auto it = restartAttempts_.find({machineId, agentId}); it != restartAttempts_.end()) restartAttempts_.erase(it);
      return RestartAgentResult{};
    }
  }
  RestartAgentResult r = RestartAgentResult::messageResult(restartFailureText(code, detail, resume));
  r.launchArgsRejected = code == "INVALID_LAUNCH_ARGS";
  return r;
}

Future<RestartAgentResult> AgentsState::runAgentRestart(std::string machineId, std::string agentId,
                                                        std::shared_ptr<AgentRestartAttempt> attempt,
                                                        std::optional<std::vector<std::string>> launchArgs) {
  if (!attempt->state) co_return RestartAgentResult::failure("Machine not found");
  auto f = facts(machineId);
  if (f && f->shared) co_return RestartAgentResult::failure("Shared corvanes are view-only.");
  if (f && f->share) co_return RestartAgentResult::failure(kSharedWithYou);
  if (pendingAgentStop(machineId, agentId)) co_return RestartAgentResult::failure("The corvane is stopping.");
  const bool beforeSend = !attempt->sent;
  if (attempt->state->machineId != machineId || !attempt->agent || attempt->agent->id != agentId ||
      !restartCurrent(*attempt, beforeSend)) {
    co_return RestartAgentResult::failure("The corvane changed. Close this prompt and check it before restarting.");
  }
  const bool resume = attempt->agent->isStopped();
  if (resume && !(f && f->connected)) {
    co_return RestartAgentResult::messageResult(
        f && f->needsLink ? "Connect this computer in Machines, then open the saved corvane again."
                          : "This computer is not connected. Bring it online and try again. Your saved conversation is kept.");
  }
  const bool sentBefore = attempt->sent;
  if (!sentBefore) {
    attempt->creationId = newCreationId();
    attempt->sentSeq = attempt->state->agentSeq;
  }
  attempt->sent = true;
  const bool argsSent = launchArgs && !sentBefore;
  RestartAgentResult notConfirmed = RestartAgentResult::messageResult(
      resume ? "Still waiting for the Open response. Select the corvane again to check status."
             : "The restart is not confirmed yet. Check status, or close this prompt to inspect the terminal before "
               "restarting again.");
  RestartAgentResult mayHaveStarted = notConfirmed;
  mayHaveStarted.uncertain = true;

  auto firstPayload = [&] {
    json::object p{{"creationId", attempt->creationId}, {"agentId", agentId}};
    if (launchArgs) {
      json::array args;
      for (const auto& a : *launchArgs) args.emplace_back(a);
      p["launchArgs"] = std::move(args);
    }
    return p;
  };
  json::object reply;
  bool firstSend = !sentBefore;
  try {
    auto opening = guard(machines_.openConn(machineId));
    std::shared_ptr<MachineConn> conn = co_await opening;
    if (!sentBefore) {
      auto asking = guard(conn->request(resume ? "agent_resume" : "agent_restart", firstPayload()));
      reply = co_await asking;
    } else {
      auto asking = guard(conn->request("agent_create_status", json::object{{"creationId", attempt->creationId}}));
      reply = co_await asking;
      if (resume && jsonText(reply, "creationId") == attempt->creationId && jsonText(reply, "state") == "missing" &&
          !reply.contains("error") && restartCurrent(*attempt)) {
        // The first send never arrived: send it once more.
        auto again = guard(conn->request("agent_resume", firstPayload()));
        reply = co_await again;
        firstSend = true;
      }
    }
  } catch (const WsRequestFailure& refused) {
    reply = refusalAsReply(refused);
  } catch (...) {
    co_return notConfirmed;
  }
  if (!restartCurrent(*attempt)) {
    co_return RestartAgentResult::failure("The corvane changed while restarting. Check its current status.");
  }
  if (sentBefore || reply.contains("creationId") || reply.contains("state")) {
    if (jsonText(reply, "creationId") != attempt->creationId) co_return notConfirmed;
  }
  if (auto error = jsonText(reply, "error")) {
    if (*error == "RESTART_FAILED" || *error == "RESUME_UNCONFIRMED") co_return mayHaveStarted;
    if (firstSend && *error != "INTERNAL" && *error != "CREATION_STORAGE_FAILED") {
      co_return restartRefusal(*attempt, resume, *error, jsonText(reply, "detail"), machineId, agentId);
    }
    co_return notConfirmed;
  }
  auto state = jsonText(reply, "state");
  if (state == "pending") {
    co_return RestartAgentResult::messageResult(
        resume ? "The machine is still resuming the corvane. Select it again in a moment."
               : "The machine is still restarting the corvane. Check again in a moment.");
  }
  if (state == "unconfirmed") co_return mayHaveStarted;
  if (state == "unavailable") {
    attempt->sent = false;
    co_return RestartAgentResult::failure(
        "The restarted corvane is no longer available. Close this prompt and check current corvanes.");
  }
  if (state == "failed") {
    const auto* failure = reply.if_contains("failure");
    if (failure && failure->is_object()) {
      if (auto code = jsonText(failure->get_object(), "code")) {
        co_return restartRefusal(*attempt, resume, *code, jsonText(failure->get_object(), "detail"), machineId,
                                 agentId);
      }
    }
    co_return notConfirmed;
  }
  if (state && state != "created") co_return notConfirmed;
  const auto* resumedValue = reply.if_contains("resumed");
  const bool resumedFalse = resumedValue && resumedValue->is_bool() && !resumedValue->get_bool();
  if (reply.contains("agent") || state == "created") {
    const auto* raw = reply.if_contains("agent");
    if (!raw || !raw->is_object() || jsonText(raw->get_object(), "id") != agentId) co_return notConfirmed;
    std::optional<Agent> fresh;
    try {
      fresh = Agent::fromJson(raw->get_object());
    } catch (...) {
      co_return notConfirmed;
    }
    const bool freshConversation = attempt->agent->resumesFreshConversation() || fresh->resumesFreshConversation();
    if (resume && ((resumedFalse && !freshConversation) ||
                   (fresh->sessionId != attempt->agent->sessionId && !freshConversation) ||
                   fresh->launchState == "starting" || fresh->launchState == "failed")) {
      co_return notConfirmed;
    }
    const Agent* listed = attempt->state->agent(agentId);
    if (!listed) co_return notConfirmed;
    if (listed->sessionId == attempt->agent->sessionId || listed->sessionId == fresh->sessionId) {
      Agent named = preserveNewerName(*attempt->state, *fresh, attempt->sentSeq);
      auto seen = attempt->state->listedNameChanges.find(agentId);
      if (seen != attempt->state->listedNameChanges.end() && seen->second.revision > attempt->sentSeq &&
          seen->second.sessionId == listed->sessionId) {
        named = named.copyWith({.name = seen->second.name});
      }
      upsertAgent(*attempt->state, named);
    }
  } else if (resume || !reply.contains("resumed")) {
    co_return notConfirmed;
  }
  attempt->state->agentRestartSeqs[agentId] = attempt->state->nextSeq();
  if (resume) ++attempt->state->restartCount;
  attempt->sent = false;
  if (auto it = restartAttempts_.find({machineId, agentId}); it != restartAttempts_.end() && it->second == attempt) {
    restartAttempts_.erase(it);
  }
  RestartAgentResult ok;
  ok.resumed = !resumedFalse;
  ok.launchArgsIgnored = argsSent && !reply.contains("launchArgs");
  co_return ok;
}

}  // namespace corvane
