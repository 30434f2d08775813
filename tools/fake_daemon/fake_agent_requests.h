// The agent requests of the fake daemon: it keeps a list of agents per
// daemon and answers agents_list, agent_create (with its receipt by
// creation id), agent_create_status, agent_restart, agent_resume,
// agent_fork, agent_update (opened and renames), agent_delete, agent_purge
// (inspect, then delete with its review id) and agent_create_cancel, pushing the events a daemon sends with them. Replies can be
// scripted one at a time per request type, ahead of the built-in answers.
//
//   FakeAgentHost agents(daemon);
//   agents.script("agent_create", FakeAgentHost::Silence{});   // the answer is lost
//   agents.emit("turn_started", {{"agentId", "a1"}});
//
// Thread-safe; installs itself as the daemon's frame handler, after the
// handler it is given (the machine requests, say) when there is one:
//
//   FakeAgentHost agents(daemon, machineRequestHandler(requests));
#pragma once

#include <boost/json.hpp>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "tools/fake_daemon/fake_daemon.h"

namespace corvane::fake {

class FakeAgentHost {
 public:
  struct Silence {};
  struct Refusal {
    std::string error;
    std::string detail;
  };
  using Scripted = std::variant<json::object, Refusal, Silence>;

  using FrameHandler = std::function<bool(FakeSession&, const json::object&)>;

  // `first` sees every frame before the agent requests are answered.
  explicit FakeAgentHost(FakeDaemon& daemon, FrameHandler first = {});
  ~FakeAgentHost();

  // The next request of `type` gets this answer instead of the built-in one.
  void script(const std::string& type, Scripted reply);
  // Pushes an event to the latest client session.
  void emit(const std::string& type, json::object payload);
  std::vector<json::object> agents() const;
  void setAgents(std::vector<json::object> agents);
  // Payloads of the requests of `type` received so far.
  std::vector<json::object> requests(const std::string& type) const;

 private:
  bool handle(FakeSession& session, const json::object& frame);

  FakeDaemon& daemon_;
  FrameHandler first_;
  mutable std::mutex mutex_;
  std::vector<json::object> agents_;
  std::map<std::string, std::deque<Scripted>> scripted_;
  std::map<std::string, json::object> created_;  // creation id to agent
  std::map<std::string, std::vector<json::object>> requests_;
  int64_t nextAgent_ = 1;
};

}  // namespace corvane::fake
