// The handoff step of an engine change: the daemon's prepared handoff file,
// else the history handoff from the old session's recent turns, else the
// old agent's first message sent again.
#include "app/state/engine_change.h"
#include "app/state/handoff_texts.h"
#include "app/ws/ws_frame.h"

namespace corvane {

namespace json = boost::json;

namespace {

std::optional<std::string> handoffReplyText(const json::object& reply, const char* key) {
  const json::value* v = reply.if_contains(key);
  return v && v->is_string() ? std::optional(std::string(v->get_string())) : std::nullopt;
}

}  // namespace

Future<json::object> EngineChanges::handoffRequest(std::string machineId, std::string type, json::object payload,
                                                   Duration timeout) {
  auto opening = guard(machines_.openConn(machineId));
  std::shared_ptr<MachineConn> conn = co_await opening;
  std::optional<json::object> refusal;
  try {
    auto asking = guard(conn->request(type, std::move(payload), timeout));
    json::object reply = co_await asking;
    co_return reply;
  } catch (const WsRequestFailure& refused) {
    refusal = refused.payload();
    (*refusal)["error"] = refused.error();
  }
  co_return *refusal;
}

Future<json::object> EngineChanges::prepareAgentHandoff(std::string machineId, std::string agentId,
                                                        std::string changeId, std::string targetEngine) {
  json::object payload{{"agentId", agentId}, {"changeId", changeId}, {"targetEngine", targetEngine}};
  return handoffRequest(std::move(machineId), "agent_handoff_prepare", std::move(payload), seconds(6));
}

void EngineChanges::resendUnreadFirstMessage(const std::string& machineId, Change& change, const Agent& agent) {
  if (!change.noHandoff) return;
  std::optional<std::string> first = agents_.firstMessage(machineId, agent.id);
  if (!first) return;
  change.prompt = first;
  change.noHandoff = false;
  change.handoffFailed = false;
}

Future<std::optional<std::string>> EngineChanges::loadSwitchHandoff(std::string machineId,
                                                                    std::shared_ptr<Change> change, Agent agent,
                                                                    std::string cwd) {
  change->handoffPending = true;
  const std::string previous = host_.engineName(agent.engine.value_or(""));
  json::object reply;
  try {
    auto preparing = guard(prepareAgentHandoff(machineId, agent.id, change->changeId(), change->engine));
    reply = co_await preparing;
  } catch (...) {
    co_return "Waiting for the conversation handoff. Try switching again.";
  }
  std::optional<std::string> error = handoffReplyText(reply, "error");
  if (error != std::optional<std::string>("UNSUPPORTED")) {
    HandoffAcceptance accepted = acceptAgentHandoffReply(reply, agent.id, change->changeId(), cwd, previous);
    if (accepted.accepted) {
      change->handoffFromFile = true;
      change->prompt = accepted.prompt;
      change->noHandoff = !accepted.prompt;
      change->handoffFailed = false;
      change->handoffPending = false;
      change->handoffLoaded = true;
      resendUnreadFirstMessage(machineId, *change, agent);
      co_return std::nullopt;
    }
    if (error == std::optional<std::string>("CHANGE_CONFLICT")) {
      change->handoffPending = false;
      co_return "The conversation changed. Choose the agent again to start a new switch.";
    }
    co_return agentHandoffHeldMessage(error, handoffReplyText(reply, "hold"), previous);
  }

  // The daemon has no handoff files: build the handoff from the history.
  constexpr char kUnreadable[] = "Could not read the conversation for the handoff. Try switching again.";
  json::object recent;
  try {
    json::object payload{{"agentId", agent.id}, {"n", 5}};
    auto reading = guard(handoffRequest(machineId, "agent_recent", std::move(payload), seconds(4)));
    recent = co_await reading;
  } catch (...) {
    co_return kUnreadable;
  }
  if (recent.if_contains("error") && !recent.if_contains("error")->is_null()) co_return kUnreadable;
  if (const json::value* id = recent.if_contains("agentId"); id && *id != json::value(agent.id)) co_return kUnreadable;
  change->prompt = agentSwitchHandoff(agent.engine.value_or("the previous agent"), recent);
  change->noHandoff = !change->prompt;
  change->handoffFailed = !change->prompt;
  change->handoffLoaded = true;
  change->handoffPending = false;
  resendUnreadFirstMessage(machineId, *change, agent);
  co_return std::nullopt;
}

}  // namespace corvane
