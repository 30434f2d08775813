// Agent creation with its receipt: every creation carries a creation id, and
// after an unknown outcome the daemon is asked about that id
// (`agent_create_status`) instead of being sent a second `agent_create`.
#include "app/core/github_repository.h"
#include "app/platform/failure.h"
#include "app/state/agent_json_fields.h"
#include "app/state/agents_state.h"
#include "app/ws/ws_frame.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace {

}  // namespace

Future<std::optional<std::string>> AgentsState::createAgent(CreateAgentArgs a) {
  auto attempt = a.attempt ? a.attempt : std::make_shared<AgentCreationAttempt>();
  if (a.swarmId && !attempt->swarmId) attempt->swarmId = a.swarmId;
  json::object payload;
  payload["engine"] = a.engine;
  if (a.cwd && !a.projectFolder) payload["cwd"] = *a.cwd;
  if (a.projectFolder) {
    for (const auto& field : a.projectFolder->payload()) payload[field.key()] = field.value();
  }
  payload["bypassPermission"] = a.bypassPermission;
  if (a.permissionMode) payload["permissionMode"] = *a.permissionMode;
  if (a.codexHome) payload["codexHome"] = *a.codexHome;
  if (a.claudeHome) payload["claudeHome"] = *a.claudeHome;
  if (a.wyl) payload["wyl"] = *a.wyl;
  if (a.engine == "claude" || a.engine == "codex") {
    if (a.swarmRole) payload["swarmRole"] = *a.swarmRole;
    if (a.swarmSkillMode) payload["swarmSkillMode"] = *a.swarmSkillMode;
  }
  const bool launchModelSent = attempt->launchModel && !attempt->launchModelDropped;
  if (launchModelSent) {
    payload["model"] = attempt->launchModel->model;
    if (attempt->launchModel->effort) payload["effort"] = *attempt->launchModel->effort;
  }
  if (a.prompt) payload["prompt"] = *a.prompt;
  if (a.name) payload["name"] = *a.name;
  if (a.agent) payload["agent"] = *a.agent;
  std::string machineId = a.machineId;
  std::optional<ProjectFolderRequest> projectFolder = a.projectFolder;
  auto ask = [this, machineId, attempt, projectFolder](json::object p) {
    return [this, machineId, attempt, p, projectFolder]() { return create(machineId, p, attempt, projectFolder); };
  };
  auto first = createFollowingHold(attempt, ask(payload));
  std::optional<std::string> result = co_await first;
  if (launchModelSent && (attempt->errorCode == "LAUNCH_MODEL_UNSUPPORTED" || attempt->errorCode == "INVALID_LAUNCH_MODEL")) {
    payload.erase("model");
    payload.erase("effort");
    attempt->retryWithoutLaunchModel();
    attempt->request = payload;  // the same creation, without the model
    auto again = createFollowingHold(attempt, ask(payload));
    result = co_await again;
  }
  co_return result;
}

Future<std::optional<std::string>> AgentsState::createFollowingHold(
    std::shared_ptr<AgentCreationAttempt> attempt, std::function<Future<std::optional<std::string>>()> ask) {
  const Clock& clock = Loop::current().clock();
  const MonoTime start = clock.now();
  std::optional<MonoTime> startingSince;
  attempt->stillStarting = false;
  auto asking = ask();
  std::optional<std::string> result = co_await asking;
  while (!attempt->completed) {
    if (attempt->stillStarting) {
      if (!startingSince) startingSince = clock.now();
      if (clock.now() - *startingSince >= std::chrono::seconds(60)) break;
    } else if (!(attempt->holdWait && attempt->submitted && attempt->holdDetail &&
                 clock.now() - start < *attempt->holdWait)) {
      break;
    }
    auto waiting = guard(delay(std::chrono::seconds(2)));
    co_await waiting;
    if (attempt->completed) break;
    auto again = ask();
    result = co_await again;
  }
  co_return result;
}

Future<std::optional<std::string>> AgentsState::create(std::string machineId, json::object payload,
                                                       std::shared_ptr<AgentCreationAttempt> attempt,
                                                       std::optional<ProjectFolderRequest> projectFolder) {
  using Answer = std::optional<std::string>;
  // None, a suggested name or a name of the user's.
  auto kindOf = [](const std::optional<ProjectFolderRequest>& r) {
    if (!r) return 0;
    return r->isGenerated() && r->folderName() ? 1 : 2;
  };
  if (attempt->request && (attempt->machineId != machineId || *attempt->request != payload ||
                           kindOf(attempt->projectFolder) != kindOf(projectFolder))) {
    return Future<Answer>::ready("Check the original request before changing its choices.");
  }
  if (attempt->completed) return Future<Answer>::ready(attempt->result);
  if (attempt->running) return *attempt->running;
  if (!attempt->request) {
    attempt->request = payload;
    attempt->machineId = machineId;
    attempt->projectFolder = std::move(projectFolder);
  }
  openCreations_.insert(attempt);
  auto run = [](AgentsState* self, std::shared_ptr<AgentCreationAttempt> a) -> Future<Answer> {
    auto receipt = self->createAgentWithReceipt(a);
    Answer r = co_await receipt;
    a->running.reset();
    if (!a->submitted) self->openCreations_.erase(a);
    co_return r;
  }(this, attempt);
  if (run.isComplete()) {
    attempt->running.reset();
  } else {
    attempt->running = run;
  }
  return run;
}

Future<std::optional<std::string>> AgentsState::createAgentWithReceipt(std::shared_ptr<AgentCreationAttempt> attempt) {
  attempt->stillStarting = false;
  attempt->existingFolder.reset();
  const std::string machineId = *attempt->machineId;
  json::object payload = *attempt->request;
  auto f = facts(machineId);
  if (!f) co_return "Machine not found";
  const std::string machine = f->displayName;
  std::shared_ptr<AgentMachineState> state = stateOf(machineId);
  const std::string engine = jsonText(payload, "engine").value_or("");
  if (!attempt->submitted) {
    if (payload.contains("claudeHome") && engine != "claude") co_return "Choose a Claude account only for Claude";
    if (payload.contains("codexHome")) {
      if (engine != "codex") co_return "Choose a Codex profile only for Codex";
      auto codex = engineAvailability ? engineAvailability(machineId, "codex") : std::nullopt;
      if (!attempt->inheritsCodexHome && (!codex || !codex->supportsCodexHome)) co_return "Update the corvane CLI on this machine to choose a Codex profile";
    }
  }
  if (!machines_.hasPool()) co_return "Not connected to " + machine + " yet.";
  std::shared_ptr<MachineConn> conn;
  try {
    auto opening = guard(machines_.openConn(machineId));
    conn = co_await opening;
  } catch (...) {
    // The connection layer refused: nothing was sent, the attempt stays as it was.
    co_return "Could not reach " + machine + ". Check its connection in Machines, then try again.";
  }
  if (!attempt->submitted && payload.contains("projectSource") && f->local()) {
    auto preparing = prepareCreationFolder(attempt, state, payload, machine);
    if (std::optional<std::string> text = co_await preparing) co_return attempt->complete(std::move(text));
  } else if (!f->local() && attempt->generatedName) {
    payload["projectName"] = *attempt->generatedName;
  }
  const std::string pending = machine + " has not confirmed the new corvane yet. Check status before starting another.";
  const bool status = attempt->submitted;
  bool retryGenerated = false;
  json::object reply;
  try {
    if (!status) {
      if (attempt->beforeSubmit) {
        try {
          auto saving = guard(attempt->beforeSubmit(machineId, attempt->creationId));
          co_await saving;
        } catch (...) {
          co_return attempt->complete("Could not save the launch request: " +
                                      describeException(std::current_exception()));
        }
      }
      attempt->submitted = true;
      json::object sent = payload;
      sent["creationId"] = attempt->creationId;
      auto asking = guard(conn->request("agent_create", std::move(sent), std::chrono::seconds(20)));
      reply = co_await asking;
    } else {
      auto asking = guard(
          conn->request("agent_create_status", json::object{{"creationId", attempt->creationId}}, std::chrono::seconds(10)));
      reply = co_await asking;
      if (jsonText(reply, "creationId") != attempt->creationId) co_return pending;
    }
  } catch (const WsRequestFailure& refused) {
    const std::string& code = refused.error();
    retryGenerated = !status && code == "PROJECT_EXISTS" && generatedRetryAllowed(*attempt);
    if (retryGenerated) {
      // retried below: a coroutine cannot wait inside a handler
    } else if (status) {
      if (code == "UNSUPPORTED" || code == "UNSUPPORTED_ON_REMOTE" || code == "E2EE_REQUIRED") {
        co_return machine + " cannot check this creation. Use Open Corvane to look for it before starting another.";
      }
      co_return pending;
    } else if (knownCreationCode(code)) {
      attempt->errorCode = code;
      if (code == "INVALID_CWD" && payload.contains("projectSource")) {
        co_return attempt->complete("Update Corvane CLI on " + machine +
                                    " to create or clone project folders. Local can open an existing folder.");
      }
      co_return attempt->complete(creationFailureMessage(code, refused.detail(), machine));
    } else {
      co_return pending;  // still submitted: the next run asks for its status
    }
  } catch (...) {
    co_return pending;
  }
  const CreationAnswer answer = retryGenerated ? CreationAnswer(CreationAnswer::Outcome::retryGenerated)
                                               : readCreationAnswer(*attempt, reply, machine);
  if (answer.outcome == CreationAnswer::Outcome::retryGenerated) {
    auto again = retryGeneratedProject(attempt);
    co_return co_await again;
  }
  if (answer.outcome != CreationAnswer::Outcome::created) co_return answer.text;
  // Success.
  Agent agent = Agent::fromJson(reply.at("agent").as_object());
  attempt->complete(std::nullopt);
  if (machines_.agentState(machineId) != state) co_return std::nullopt;
  attempt->agentId = agent.id;
  std::optional<std::string> alias = std::exchange(attempt->clonedVia, std::nullopt);
  if (!alias) {
    if (const auto* via = reply.if_contains("clonedVia"); via && via->is_object()) {
      if (auto a2 = jsonText(via->get_object(), "alias"); a2 && isSafeSshAlias(*a2)) alias = *a2;
    }
  }
  if (alias && n_.paneActionHint) n_.paneActionHint("Cloned via " + *alias);
  if (auto prompt = jsonText(payload, "prompt"); prompt && !trimWhiteSpace(*prompt).empty()) {
    firstMessages_[{machineId, agent.id}] = *prompt;
  }
  upsertAgent(*state, agent);
  tell();
  if (!attempt->background && n_.placeAgentPane) {
    try {
      auto placing = guard(n_.placeAgentPane(machineId, agent.id, attempt->swarmId));
      co_await placing;
    } catch (...) {
      if (n_.showBanner) {
        n_.showBanner("The corvane started, but its original tab or layout changed. Use New Pane to find it.", false);
      }
      tell();
    }
  }
  co_return std::nullopt;
}

AgentsState::CreationAnswer AgentsState::readCreationAnswer(AgentCreationAttempt& attempt, const json::object& reply,
                                                            const std::string& machine) {
  const std::string pending = machine + " has not confirmed the new corvane yet. Check status before starting another.";
  if (reply.contains("creationId") || reply.contains("state")) {
    if (jsonText(reply, "creationId") != attempt.creationId) return pending;
  }
  const std::optional<std::string> state = jsonText(reply, "state");
  if (state == "missing") {
    return machine + " has no record of this request. Use Open Corvane to look for it before starting another.";
  }
  if (state == "pending") {
    const auto* held = reply.if_contains("held");
    if (held && held->is_object()) {
      if (auto detail = jsonText(held->get_object(), "detail"); detail && !detail->empty()) {
        attempt.holdDetail = *detail;
        return detail;
      }
    }
    attempt.holdDetail.reset();
    if (!held) attempt.stillStarting = true;
    return machine + " is still starting your corvane. Check again in a moment.";
  }
  if (state == "cancelled") return attempt.complete("Creation cancelled.");
  if (state == "unconfirmed") {
    return machine + " could not confirm whether this corvane started. Use New Pane to look for it before starting another.";
  }
  if (state == "unavailable") {
    return attempt.complete("This corvane started but is no longer available. You can start a new one.");
  }
  if (state == "failed") return creationFailed(attempt, reply, machine);
  if (state && state != "created") return pending;
  const auto* agent = reply.if_contains("agent");
  if (!agent || !agent->is_object()) return pending;
  auto id = jsonText(agent->get_object(), "id");
  if (!id || id->empty()) return pending;
  try {
    Agent::fromJson(agent->get_object());
  } catch (...) {
    return pending;
  }
  return CreationAnswer::Outcome::created;
}

AgentsState::CreationAnswer AgentsState::creationFailed(AgentCreationAttempt& attempt, const json::object& reply,
                                                        const std::string& machine) {
  const auto* failure = reply.if_contains("failure");
  if (!failure || !failure->is_object()) {
    return machine + " has not confirmed the new corvane yet. Check status before starting another.";
  }
  const auto& fo = failure->get_object();
  auto code = jsonText(fo, "code");
  if (!code) return machine + " has not confirmed the new corvane yet. Check status before starting another.";
  auto prepared = jsonText(reply, "preparedFolder");
  const bool preparedThere = prepared && !prepared->empty();
  if (*code == "PROJECT_EXISTS" && !preparedThere && generatedRetryAllowed(attempt)) {
    return CreationAnswer::Outcome::retryGenerated;
  }
  if (preparedThere) attempt.preparedFolder = *prepared;
  attempt.errorCode = *code;
  if (auto existing = jsonText(fo, "existingFolder"); existing && *code == "PROJECT_EXISTS" && absoluteFolder(*existing)) {
    attempt.existingFolder = *existing;
    return attempt.complete(projectExistsMessage(*existing, machine));
  }
  if (jsonText(fo, "access") == "denied" && attempt.request) {
    if (auto url = jsonText(*attempt.request, "repositoryUrl")) {
      if (auto repo = GitHubRepository::parse(*url)) {
        return attempt.complete("No access to " + repo->owner + "/" + repo->name + " on " + machine + ".");
      }
    }
  }
  return attempt.complete(creationFailureMessage(*code, jsonText(fo, "detail"), machine));
}

}  // namespace corvane
