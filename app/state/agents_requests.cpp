// Thin daemon request wrappers for the feature screens: each sends one
// request on the machine's connection, hands back the reply, and refuses
// in its own fixed way when the machine cannot be used.
#include "app/core/state_error.h"
#include "app/state/agent_json_fields.h"
#include "app/state/agents_state.h"
#include "app/ws/ws_frame.h"

namespace corvane {

bool AgentsState::machineUsable(const std::string& machineId) const {
  auto f = facts(machineId);
  return f && !f->shared && !f->needsLink && f->nodeOnline != false && f->connected;
}

bool AgentsState::connectionReady(const std::string& machineId) const {
  std::shared_ptr<MachineConn> conn = machines_.hasPool() ? machines_.currentConn(machineId) : nullptr;
  return conn && conn->isReady();
}

Future<json::object> AgentsState::orchestratorRequest(std::string machineId, json::object request) {
  if (!machineUsable(machineId)) throw StateError("Connect this machine to start an orchestrator project.");
  if (!connectionReady(machineId)) throw StateError("Reconnect this machine to manage its projects.");
  auto opening = guard(machines_.openConn(machineId));
  std::shared_ptr<MachineConn> conn = co_await opening;
  try {
    auto asking = guard(conn->request("orchestrator", std::move(request), std::chrono::seconds(35)));
    co_return co_await asking;
  } catch (const WsRequestFailure& refused) {
    if (refused.error() == "UNSUPPORTED") throw StateError("Update Corvane on this machine to use the orchestrator.");
    throw;
  }
}

Future<json::object> AgentsState::connectorsRequest(std::string machineId, json::object request) {
  if (!machineUsable(machineId) || !connectionReady(machineId)) {
    throw StateError("Reconnect this computer to manage its connections.");
  }
  auto opening = guard(machines_.openConn(machineId));
  std::shared_ptr<MachineConn> conn = co_await opening;
  auto asking = guard(conn->request("connectors", std::move(request), std::chrono::seconds(20)));
  co_return co_await asking;
}

Future<std::optional<json::object>> AgentsState::readCloudTranscript(std::string machineId, std::string agentId,
                                                                     int64_t after) {
  json::object payload{{"agentId", agentId}};
  if (after > 0) payload["after"] = after;
  try {
    auto opening = guard(machines_.openConn(machineId));
    std::shared_ptr<MachineConn> conn = co_await opening;
    auto asking = guard(conn->request("cloud_transcript", std::move(payload), std::chrono::seconds(8)));
    json::object reply = co_await asking;
    if (const auto* error = reply.if_contains("error"); error && !error->is_null()) co_return std::nullopt;
    co_return reply;
  } catch (...) {
    co_return std::nullopt;
  }
}

Future<std::optional<std::string>> AgentsState::sendCloudMessage(std::string machineId, std::string agentId,
                                                                 std::string text) {
  const std::string unsent = "It could not be sent. Try again.";
  json::object payload{{"agentId", agentId}, {"text", text}};
  try {
    auto opening = guard(machines_.openConn(machineId));
    std::shared_ptr<MachineConn> conn = co_await opening;
    auto asking = guard(conn->request("cloud_send", std::move(payload), std::chrono::seconds(200)));
    json::object reply = co_await asking;
    if (const auto* error = reply.if_contains("error"); !error || error->is_null()) co_return std::nullopt;
    auto detail = jsonNonEmpty(reply, "detail");
    co_return detail ? *detail : unsent;
  } catch (const WsRequestFailure& refused) {
    co_return refused.detail() && !refused.detail()->empty() ? *refused.detail() : unsent;
  } catch (...) {
    co_return unsent;
  }
}

Future<json::object> AgentsState::readPullRequestsStatus(std::vector<std::string> urls) {
  std::shared_ptr<AgentMachineState> local;
  for (const auto& s : machines_.agentStates()) {
    auto f = facts(s->machineId);
    if (f && f->thisComputer) {
      local = s;
      break;
    }
  }
  if (!local) co_return json::object{{"error", "LOCAL_GITHUB_UNAVAILABLE"}};
  const int64_t generation = authWork();
  json::array list;
  for (const std::string& url : urls) list.emplace_back(url);
  json::object payload{{"urls", std::move(list)}};
  try {
    auto opening = guard(machines_.openConn(local->machineId));
    std::shared_ptr<MachineConn> conn = co_await opening;
    auto asking = guard(conn->request("git_pull_requests_status", std::move(payload), std::chrono::seconds(120)));
    json::object reply = co_await asking;
    if (machineWorkCurrent(generation, *local)) co_return reply;
  } catch (const WsRequestFailure& refused) {
    if (machineWorkCurrent(generation, *local)) {
      json::object answer = refused.payload();
      answer["error"] = refused.error();
      co_return answer;
    }
  } catch (...) {
  }
  co_return json::object{{"error", "UNAVAILABLE"}};
}

std::function<void()> AgentsState::registerCloudScroll(const std::string& machineId, const std::string& agentId,
                                                      CloudScroll handler) {
  const AgentKey key{machineId, agentId};
  const int64_t id = ++nextCloudScroll_;
  cloudScrolls_[key] = {id, std::move(handler)};
  return [this, key, id] {
    auto it = cloudScrolls_.find(key);
    if (it != cloudScrolls_.end() && it->second.first == id) cloudScrolls_.erase(it);
  };
}

}  // namespace corvane
