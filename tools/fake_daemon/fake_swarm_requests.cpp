#include "tools/fake_daemon/fake_swarm_requests.h"

namespace corvane::fake {

namespace {

std::string textAt(const json::object& o, const char* key) {
  const json::value* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : "";
}

}  // namespace

void FakeSwarmService::answer(const std::string& method, const std::string& prefix, json::value value) {
  std::lock_guard lock(mutex_);
  answers_[{method, prefix}] = std::move(value);
}

void FakeSwarmService::addSwarm(const std::string& id, const std::string& name,
                                const std::vector<std::string>& conversations, const std::string& ownerId) {
  json::array groups;
  for (std::size_t i = 0; i < conversations.size(); ++i) {
    const std::string key = "c" + std::to_string(i + 1);
    groups.push_back(json::object{
        {"key", key},
        {"version", 1},
        {"data", {{"id", key}, {"title", conversations[i]}, {"agentIds", json::array()}, {"brief", ""}}}});
  }
  json::object member{{"key", ownerId},
                      {"version", 1},
                      {"data", {{"id", ownerId}, {"email", ownerId + "@corvane.test"}, {"role", "owner"}}}};
  json::object parts{{"format", 2},
                     {"cursor", "c0"},
                     {"epoch", 1},
                     {"lastChangedAt", 10},
                     {"head",
                      {{"key", "head"},
                       {"version", 1},
                       {"data", {{"id", id}, {"name", name}, {"ownerId", ownerId}, {"version", 1},
                                 {"invitations", json::array()}}}}},
                     {"groups", std::move(groups)},
                     {"members", json::array{member}}};
  const std::string base = "/api/super-tabs/" + id;
  json::array listed;
  {
    std::lock_guard lock(mutex_);
    listed_.push_back(json::object{{"id", id}, {"name", name}, {"ownerId", ownerId}});
    listed = listed_;
  }
  answer("GET", "/api/super-tabs/list", json::object{{"tabs", std::move(listed)}, {"next", nullptr}});
  answer("GET", base + "/parts", std::move(parts));
  answer("GET", base + "/changes", json::object{{"cursor", "c0"}});
}

FakeSwarmService::Answer FakeSwarmService::call(const json::object& payload) const {
  std::lock_guard lock(mutex_);
  received_.push_back(payload);
  if (textAt(payload, "action") != "backend") return {json::value(nullptr), std::nullopt};
  const std::string method = textAt(payload, "method");
  const std::string path = textAt(payload, "path");
  const json::value* best = nullptr;
  std::size_t bestLength = 0;
  for (const auto& [key, value] : answers_) {
    if (key.first == method && path.rfind(key.second, 0) == 0 && key.second.size() >= bestLength) {
      best = &value;
      bestLength = key.second.size();
    }
  }
  if (best) return {*best, std::nullopt};
  if (method == "GET" && path.find("/messages") != std::string::npos)
    return {json::object{{"messages", json::array()}, {"next", nullptr}}, std::nullopt};
  return {std::nullopt, "NOT_FOUND"};
}

std::vector<json::object> FakeSwarmService::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::function<bool(FakeSession&, const json::object&)> swarmRequestHandler(std::shared_ptr<FakeSwarmService> swarms) {
  return [swarms](FakeSession& session, const json::object& frame) {
    if (textAt(frame, "type") != "super_tabs") return false;
    const json::value* payload = frame.if_contains("payload");
    if (!payload || !payload->is_object()) return false;
    const json::value* requestId = payload->as_object().if_contains("requestId");
    if (!requestId) return false;
    FakeSwarmService::Answer answer = swarms->call(payload->as_object());
    json::object reply{{"requestId", *requestId}};
    if (answer.error) {
      reply["error"] = *answer.error;
      reply["status"] = 404;
    } else if (answer.value) {
      reply["value"] = *answer.value;
    }
    session.sendFrame("super_tabs_result", std::move(reply));
    return true;
  };
}

}  // namespace corvane::fake
