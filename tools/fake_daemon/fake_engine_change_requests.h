// The engine-change requests of the fake daemon, beside the agent host whose
// agent list they read and change: agent_handoff_prepare (a handoff file in
// the agent's project folder, or a scripted answer), agent_recent,
// agent_handoff_complete and agent_close ("inspect" reports the activity,
// "idle" refuses a busy agent, otherwise the agent is stopped and announced
// with agent_synced).
//
//   FakeAgentHost agents(daemon);
//   FakeEngineChangeHost changes(daemon, agents);
//   changes.script("agent_handoff_prepare", json::object{{"error", "UNSUPPORTED"}});
//
// Thread-safe. Declare it after the agent host, so it goes first.
#pragma once

#include <boost/json.hpp>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/fake_daemon/fake_agent_requests.h"
#include "tools/fake_daemon/fake_daemon.h"

namespace corvane::fake {

class FakeEngineChangeHost {
 public:
  FakeEngineChangeHost(FakeDaemon& daemon, FakeAgentHost& agents);
  ~FakeEngineChangeHost();

  // The next request of `type` gets this reply (an `error` member makes a
  // refusal) instead of the built-in one.
  void script(const std::string& type, json::object reply);
  // What agent_recent answers besides `agentId`.
  void setRecent(json::object recent);
  std::vector<json::object> requests(const std::string& type) const;

 private:
  bool handle(FakeSession& session, const json::object& frame);

  FakeAgentHost& agents_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<json::object>> scripted_;
  std::map<std::string, std::vector<json::object>> requests_;
  json::object recent_{{"asks", json::array{}}, {"events", json::array{}}};
};

}  // namespace corvane::fake
