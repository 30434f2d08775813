#include "tools/fake_daemon/fake_engine_change_requests.h"

#include <algorithm>
#include <optional>

namespace corvane::fake {

namespace {

std::string changeTextOf(const json::object& o, const char* key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : "";
}

}  // namespace

FakeEngineChangeHost::FakeEngineChangeHost(FakeDaemon& daemon, FakeAgentHost& agents) : agents_(agents) {
  daemon.addFrameHandler([this, alive = alive_](FakeSession& session, const json::object& frame) {
    return *alive && handle(session, frame);
  });
}

FakeEngineChangeHost::~FakeEngineChangeHost() { *alive_ = false; }

void FakeEngineChangeHost::script(const std::string& type, json::object reply) {
  std::lock_guard lock(mutex_);
  scripted_[type].push_back(std::move(reply));
}

void FakeEngineChangeHost::setRecent(json::object recent) {
  std::lock_guard lock(mutex_);
  recent_ = std::move(recent);
}

std::vector<json::object> FakeEngineChangeHost::requests(const std::string& type) const {
  std::lock_guard lock(mutex_);
  auto it = requests_.find(type);
  return it == requests_.end() ? std::vector<json::object>{} : it->second;
}

bool FakeEngineChangeHost::handle(FakeSession& session, const json::object& frame) {
  static const std::vector<std::string> kTypes{"agent_handoff_prepare", "agent_recent", "agent_handoff_complete",
                                               "agent_close"};
  std::string type = changeTextOf(frame, "type");
  if (std::find(kTypes.begin(), kTypes.end(), type) == kTypes.end()) return false;
  const auto* p = frame.if_contains("payload");
  json::object payload = p && p->is_object() ? p->get_object() : json::object();
  std::string agentId = changeTextOf(payload, "agentId");
  json::object answer;
  std::optional<json::object> synced;
  bool scripted = false;
  {
    std::lock_guard lock(mutex_);
    requests_[type].push_back(payload);
    if (auto it = scripted_.find(type); it != scripted_.end() && !it->second.empty()) {
      answer = std::move(it->second.front());
      it->second.pop_front();
      scripted = true;
    } else if (type == "agent_recent") {
      answer = recent_;
      answer["agentId"] = agentId;
    }
  }
  if (!scripted) {
    std::vector<json::object> list = agents_.agents();
    auto agent = std::find_if(list.begin(), list.end(), [&](const json::object& a) {
      return changeTextOf(a, "id") == agentId;
    });
    if (type == "agent_handoff_prepare") {
      if (agent == list.end()) {
        answer = json::object{{"error", "AGENT_NOT_FOUND"}};
      } else {
        const auto* project = agent->if_contains("project");
        std::string cwd = project && project->is_object() ? changeTextOf(project->get_object(), "cwd") : "";
        // The fake's agent ids need no cleaning for the file name.
        answer = json::object{{"agentId", agentId},
                              {"file", ".corvane/handoff/" + agentId + "-" + changeTextOf(payload, "changeId") + ".md"},
                              {"cwd", cwd},
                              {"gitRepo", false},
                              {"degraded", json::array{}}};
      }
    } else if (type == "agent_handoff_complete") {
      answer = json::object{{"ok", true}};
    } else if (type == "agent_close") {
      // "inspect" only reports; "idle" refuses a busy session. A record's
      // "closeActivity" is what the fake reports of it (idle by default).
      const std::string mode = changeTextOf(payload, "mode");
      const std::string activity = agent == list.end() ? "" : changeTextOf(*agent, "closeActivity");
      const std::string shown = activity.empty() ? "idle" : activity;
      if (agent == list.end()) {
        answer = json::object{{"error", "AGENT_NOT_FOUND"}};
      } else if (mode == "inspect") {
        answer = json::object{{"activity", shown}};
      } else if (mode == "idle" && shown != "idle") {
        answer = json::object{{"error", "SESSION_NOT_IDLE"}, {"activity", shown}};
      } else {
        (*agent)["status"] = "stopped";
        (*agent)["terminal"] = json::object{{"available", false}};
        agents_.setAgents(list);
        synced = json::object{{"agent", *agent}};
        answer = json::object{{"closed", true}};
      }
    }
  }
  // The daemon announces the stopped session before it answers.
  if (synced) session.sendFrame("agent_synced", std::move(*synced));
  answer["requestId"] = changeTextOf(payload, "requestId");
  session.sendFrame(type + "_result", std::move(answer));
  return true;
}

}  // namespace corvane::fake
