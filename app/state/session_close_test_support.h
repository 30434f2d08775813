// A machine whose daemon answers `agent_close` as a test scripts it, for
// session close tests (by default every close succeeds).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/state/agent_machine_state.h"
#include "app/state/session_close.h"

namespace corvane::session_close_test {

namespace json = boost::json;

struct FakeCloseHost final : SessionCloseHost {
  int64_t epoch() const override { return epochNow; }
  std::shared_ptr<AgentMachineState> machine(const std::string& id) const override {
    return id == state->machineId ? state : nullptr;
  }
  bool sharedFromAnotherAccount(const std::string&) const override { return shared; }
  bool workCurrent(const AgentMachineState& s, int64_t e) const override { return e == epochNow && &s == state.get(); }
  std::optional<int64_t> changeMarker(const AgentMachineState&, const std::string&) const override { return marker; }
  Future<json::object> request(const std::string& machineId, std::string type, json::object payload) override {
    sent.push_back({machineId, type, payload});
    if (during) during();
    return answer();
  }
  Future<void> reloadMachine(const std::string&) override {
    ++reloads;
    if (onReload) onReload();
    return readyVoid();
  }
  void upsertAgent(AgentMachineState& s, Agent a) override {
    std::vector<Agent> list = s.agents();
    for (Agent& existing : list) {
      if (existing.id == a.id) existing = a;
    }
    s.setAgents(std::move(list));
    ++upserts;
  }

  std::shared_ptr<AgentMachineState> state = std::make_shared<AgentMachineState>("m1");
  int64_t epochNow = 1;
  bool shared = false;
  std::optional<int64_t> marker = 3;
  struct Sent {
    std::string machineId, type;
    json::object payload;
  };
  std::vector<Sent> sent;
  std::function<Future<json::object>()> answer = [] { return Future<json::object>::ready({{"closed", true}}); };
  std::function<void()> during, onReload;
  int reloads = 0, upserts = 0;
};

}  // namespace corvane::session_close_test
