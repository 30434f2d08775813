#include "tools/fake_daemon/fake_agent_requests.h"

namespace corvane::fake {

namespace {

std::string textOf(const json::object& o, const char* key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : "";
}

void replyTo(FakeSession& session, const std::string& type, const std::string& requestId, json::object payload) {
  payload["requestId"] = requestId;
  session.sendFrame(type + "_result", std::move(payload));
}

}  // namespace

FakeAgentHost::FakeAgentHost(FakeDaemon& daemon, FrameHandler first) : daemon_(daemon), first_(std::move(first)) {
  daemon_.onFrame([this](FakeSession& session, const json::object& frame) {
    return (first_ && first_(session, frame)) || handle(session, frame);
  });
}

FakeAgentHost::~FakeAgentHost() { daemon_.onFrame(nullptr); }

void FakeAgentHost::script(const std::string& type, Scripted reply) {
  std::lock_guard lock(mutex_);
  scripted_[type].push_back(std::move(reply));
}

void FakeAgentHost::emit(const std::string& type, json::object payload) {
  if (auto session = daemon_.latestSession()) session->sendFrame(type, std::move(payload));
}

std::vector<json::object> FakeAgentHost::agents() const {
  std::lock_guard lock(mutex_);
  return agents_;
}

void FakeAgentHost::setAgents(std::vector<json::object> agents) {
  std::lock_guard lock(mutex_);
  agents_ = std::move(agents);
}

std::vector<json::object> FakeAgentHost::requests(const std::string& type) const {
  std::lock_guard lock(mutex_);
  auto it = requests_.find(type);
  return it == requests_.end() ? std::vector<json::object>{} : it->second;
}

bool FakeAgentHost::handle(FakeSession& session, const json::object& frame) {
  std::string type = textOf(frame, "type");
  static const std::vector<std::string> kTypes{"agents_list",  "agent_create", "agent_create_status", "agent_update",
                                               "agent_delete", "agent_restart", "agent_resume",
                                               "agent_fork",   "agent_create_cancel", "agent_purge"};
  if (std::find(kTypes.begin(), kTypes.end(), type) == kTypes.end()) return false;
  const auto* p = frame.if_contains("payload");
  json::object payload = p && p->is_object() ? p->get_object() : json::object();
  std::string requestId = textOf(payload, "requestId");
  std::vector<std::pair<std::string, json::object>> events;
  std::optional<json::object> answer;
  {
    std::lock_guard lock(mutex_);
    requests_[type].push_back(payload);
    if (auto it = scripted_.find(type); it != scripted_.end() && !it->second.empty()) {
      Scripted next = std::move(it->second.front());
      it->second.pop_front();
      if (std::holds_alternative<Silence>(next)) return true;
      if (auto* refusal = std::get_if<Refusal>(&next)) {
        answer = json::object{{"error", refusal->error}, {"detail", refusal->detail}};
      } else {
        answer = std::get<json::object>(next);
      }
    } else if (type == "agents_list") {
      json::array list;
      for (const auto& a : agents_) list.push_back(a);
      answer = json::object{{"agents", std::move(list)}};
    } else if (type == "agent_create" || type == "agent_create_status") {
      std::string creationId = textOf(payload, "creationId");
      auto known = created_.find(creationId);
      if (type == "agent_create_status") {
        answer = known == created_.end()
                     ? json::object{{"creationId", creationId}, {"state", "missing"}}
                     : json::object{{"creationId", creationId}, {"state", "created"}, {"agent", known->second}};
      } else {
        if (known == created_.end()) {
          std::string id = "agent-" + std::to_string(nextAgent_++);
          json::object agent{{"id", id},
                             {"sessionId", "session-" + id},
                             {"name", payload.contains("name") ? payload.at("name") : json::value("corvane-1")},
                             {"engine", payload.contains("engine") ? payload.at("engine") : json::value("claude")},
                             {"status", "active"},
                             {"terminal", json::object{{"available", true}}}};
          if (payload.contains("wyl")) agent["wyl"] = payload.at("wyl");
          agents_.push_back(agent);
          known = created_.emplace(creationId, agent).first;
          events.emplace_back("agent_created", json::object{{"agent", agent}});
        }
        answer = json::object{{"creationId", creationId}, {"state", "created"}, {"agent", known->second}};
      }
    } else if (type == "agent_purge") {
      // Reviewed first; the deletion names the review of its agent.
      std::string agentId = textOf(payload, "agentId");
      std::string review = "review-" + agentId;
      if (textOf(payload, "mode") == "inspect") {
        answer = json::object{{"reviewId", review}};
      } else if (textOf(payload, "reviewId") != review) {
        answer = json::object{{"error", "REVIEW_MISMATCH"}};
      } else {
        auto before = agents_.size();
        std::erase_if(agents_, [&](const json::object& a) { return textOf(a, "id") == agentId; });
        bool deleted = agents_.size() != before;
        if (deleted) events.emplace_back("agent_deleted", json::object{{"agentId", agentId}});
        answer = json::object{{"deleted", deleted}};
      }
    } else if (type == "agent_create_cancel") {
      // Only a creation that has not started can be cancelled.
      std::string creationId = textOf(payload, "creationId");
      auto known = created_.find(creationId);
      answer = known == created_.end()
                   ? json::object{{"creationId", creationId}, {"state", "cancelled"}}
                   : json::object{{"creationId", creationId}, {"state", "created"}, {"agent", known->second}};
    } else if (type == "agent_restart" || type == "agent_resume") {
      std::string creationId = textOf(payload, "creationId");
      std::string agentId = textOf(payload, "agentId");
      for (auto& a : agents_) {
        if (textOf(a, "id") != agentId) continue;
        a["status"] = "active";
        created_[creationId] = a;
        answer = json::object{{"creationId", creationId}, {"state", "created"}, {"agent", a}, {"resumed", true}};
      }
      if (!answer) answer = json::object{{"error", "AGENT_NOT_FOUND"}};
    } else if (type == "agent_fork") {
      std::string creationId = textOf(payload, "creationId");
      std::string id = "agent-" + std::to_string(nextAgent_++);
      json::object agent{{"id", id},
                         {"sessionId", "session-" + id},
                         {"name", payload.contains("name") ? payload.at("name") : json::value("fork")},
                         {"engine", "claude"},
                         {"status", "active"},
                         {"forkedFrom", json::object{{"agentId", textOf(payload, "agentId")}}},
                         {"terminal", json::object{{"available", true}}}};
      agents_.push_back(agent);
      created_[creationId] = agent;
      answer = json::object{{"creationId", creationId}, {"state", "created"}, {"agent", agent}, {"level", "native"}};
    } else if (type == "agent_update") {
      std::string agentId = textOf(payload, "agentId");
      for (auto& a : agents_) {
        if (textOf(a, "id") != agentId) continue;
        if (payload.contains("name")) {
          a["name"] = payload.at("name");
          events.emplace_back("agent_renamed", json::object{{"agentId", agentId}, {"name", payload.at("name")}});
        }
        answer = json::object{{"agent", a}};
      }
      if (!answer) answer = json::object{{"error", "AGENT_NOT_FOUND"}};
    } else if (type == "agent_delete") {
      std::string agentId = textOf(payload, "agentId");
      auto before = agents_.size();
      std::erase_if(agents_, [&](const json::object& a) { return textOf(a, "id") == agentId; });
      bool deleted = agents_.size() != before;
      if (deleted) events.emplace_back("agent_deleted", json::object{{"agentId", agentId}});
      answer = json::object{{"deleted", deleted}};
    }
  }
  // The daemon announces a change before it answers the request.
  for (auto& [eventType, eventPayload] : events) session.sendFrame(eventType, std::move(eventPayload));
  if (answer) replyTo(session, type, requestId, std::move(*answer));
  return true;
}

}  // namespace corvane::fake
