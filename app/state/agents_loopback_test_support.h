// The agents state over a real daemon connection to the fake daemon on
// loopback, with its agent requests served by FakeAgentHost.
#pragma once

#include "app/state/agents_test_support.h"
#include "app/ws/ws_test_support.h"
#include "tools/fake_daemon/fake_agent_requests.h"

namespace corvane::testing {

class AgentsLoopbackFixture : public ConnFixture {
 protected:
  void SetUp() override {
    ConnFixture::SetUp();
    machines.table["machine-1"] = connectedMachine("Build box");
    eventHook = [this](const json::object& frame) { return agents().handleEvent("machine-1", frame); };
    start(params(daemon.wsUrl()));
    ASSERT_TRUE(waitReady());
    machines.conns["machine-1"] = conn;
  }
  void TearDown() override {
    if (agents_) agents_->dispose();
    eventHook = nullptr;
    machines.conns.clear();  // the fixture closes the last reference
    ConnFixture::TearDown();
  }
  AgentsNeighbours hooks() {
    AgentsNeighbours n;
    n.authWork = [this] { return epoch; };
    n.notify = [this] { ++notified; };
    n.showBanner = [this](const std::string& text, bool) { banners.push_back(text); };
    n.placeAgentPane = [this](const std::string& m, const std::string& a, const std::optional<std::string>& tab) {
      placed.push_back(m + "/" + a + (tab ? "@" + *tab : ""));
      return readyVoid();
    };
    return n;
  }
  AgentsState& agents() {
    if (!agents_) agents_ = std::make_unique<AgentsState>(machines, hooks());
    return *agents_;
  }
  AgentMachineState& machine() { return *agents().stateOf("machine-1"); }
  template <class T>
  T await(Future<T> f) {
    EXPECT_TRUE(waitFor([&] { return f.isComplete(); }));
    return f.value();
  }
  // Moves the virtual clock while letting the daemon's frames arrive.
  void advance(Duration d) {
    for (Duration step = std::chrono::seconds(1); d > Duration::zero(); d -= step) {
      loop.advance(std::min(d, step));
      settle();
    }
  }

  fake::FakeDaemon daemon;
  fake::FakeAgentHost host{daemon};
  FakeAgentsMachines machines;
  int64_t epoch = 1;
  int notified = 0;
  std::vector<std::string> banners;
  std::vector<std::string> placed;

 private:
  std::unique_ptr<AgentsState> agents_;
};

}  // namespace corvane::testing
