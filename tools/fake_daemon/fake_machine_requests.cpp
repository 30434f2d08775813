#include "tools/fake_daemon/fake_machine_requests.h"

namespace corvane::fake {

void FakeMachineRequests::setAgents(const std::string& machineId, json::array agents) {
  std::lock_guard lock(mutex_);
  agents_[machineId] = std::move(agents);
}

void FakeMachineRequests::setReply(const std::string& type, json::object payload, const std::string& machineId) {
  std::lock_guard lock(mutex_);
  replies_[{type, machineId}] = std::move(payload);
}

std::optional<json::object> FakeMachineRequests::replyFor(const std::string& type, const std::string& machineId) const {
  std::lock_guard lock(mutex_);
  if (type == "agents_list") {
    if (auto it = agents_.find(machineId); it != agents_.end()) return json::object{{"agents", it->second}};
  }
  if (auto it = replies_.find({type, machineId}); it != replies_.end()) return it->second;
  if (auto it = replies_.find({type, ""}); it != replies_.end()) return it->second;
  return std::nullopt;
}

std::function<bool(FakeSession&, const json::object&)> machineRequestHandler(
    std::shared_ptr<FakeMachineRequests> requests) {
  return [requests](FakeSession& session, const json::object& frame) {
    const json::value* type = frame.if_contains("type");
    const json::value* payload = frame.if_contains("payload");
    if (!type || !type->is_string() || !payload || !payload->is_object()) return false;
    const json::value* requestId = payload->as_object().if_contains("requestId");
    if (!requestId) return false;
    const std::string name(type->as_string());
    std::optional<json::object> reply = requests->replyFor(name, session.machineId());
    if (!reply) return false;
    (*reply)["requestId"] = *requestId;
    session.sendFrame(name + "_result", std::move(*reply));
    return true;
  };
}

void serveMachineRequests(FakeDaemon& daemon, std::shared_ptr<FakeMachineRequests> requests) {
  daemon.onFrame(machineRequestHandler(std::move(requests)));
}

void sendMachineEvent(FakeDaemon& daemon, const std::string& machineId, const std::string& type, json::object payload) {
  for (size_t i = 0; i < daemon.sessionCount(); ++i) {
    std::shared_ptr<FakeSession> session = daemon.session(i);
    if (session && session->machineId() == machineId) session->sendFrame(type, payload);
  }
}

}  // namespace corvane::fake
