// The machines state over loopback: the account's machines from the fake
// service, every machine reached through the fake daemon, the virtual clock
// for the reconnect back-off.
#include <gtest/gtest.h>

#include "app/state/machines_loopback_test_support.h"
#include "tools/fake_daemon/fake_machine_requests.h"

namespace corvane {
namespace {

using namespace machines_test;

struct Loopback {
  Loopback() {
    service.setMachines(json::array{listedMachine("m-local", "online", kLoopbackComputer),
                                    listedMachine("m-remote", "online")});
    for (const char* machine : {"m-local", "m-remote"}) {
      requests->setAgents(machine, json::array{json::object{{"id", std::string(machine) + "-agent"}, {"name", "Worker"}}});
    }
    fake::serveMachineRequests(daemon, requests);
    useLoopback(f, daemon, service, "m-local");
  }
  bool waitFor(const std::function<bool()>& done) { return runLoopbackUntil(f, done); }
  bool online(const std::string& id) {
    MachineStateRef s = f.machines->stateOf(id);
    return s && s->status == ConnectionStatus::connected && s->nodeOnline == std::optional<bool>(true) &&
           s->agentLoadStatus == AgentLoadStatus::loaded && s->agents().size() == 1 &&
           s->agents()[0].id == id + "-agent";
  }
  std::shared_ptr<fake::FakeSession> sessionOf(const std::string& machineId) {
    for (size_t i = daemon.sessionCount(); i-- > 0;) {
      auto s = daemon.session(i);
      if (s && s->machineId() == machineId) return s;
    }
    return nullptr;
  }

  fake::FakeService service{loopbackServiceOptions()};
  fake::FakeDaemon daemon{loopbackDaemonOptions({"m-local", "m-remote"})};
  std::shared_ptr<fake::FakeMachineRequests> requests = std::make_shared<fake::FakeMachineRequests>();
  MachinesFixture f;
};

// Without and with the agents state attached (then the agent lists go
// through it).
class MachinesLoopback : public ::testing::TestWithParam<bool> {};

TEST_P(MachinesLoopback, BothMachinesComeOnlineAndOneComesBackAfterItsDaemonLinkDrops) {
  Loopback t;
  t.f.withAgents = GetParam();
  t.f.make();
  t.f.app->bootstrap().ignore();
  ASSERT_TRUE(t.waitFor([&] { return t.f.machines->stateOf("m-remote") && t.online("m-local") && t.online("m-remote"); }));
  EXPECT_TRUE(t.f.state("m-local").isThisComputer);
  EXPECT_FALSE(t.f.state("m-remote").isThisComputer);

  auto remote = t.sessionOf("m-remote");
  ASSERT_NE(remote, nullptr);
  remote->close(1011, "daemon restarting");
  ASSERT_TRUE(t.waitFor([&] { return t.f.state("m-remote").nodeOnline == std::optional<bool>(false); }));
  EXPECT_NE(t.f.state("m-remote").status, ConnectionStatus::connected);
  EXPECT_TRUE(t.online("m-local"));

  // The pool's back-off runs on the virtual clock.
  t.f.loop.advance(2s);
  // Online again with its agents read anew.
  ASSERT_TRUE(t.waitFor([&] {
    return t.daemon.receivedOfType("agents_list").size() >= 3 && t.online("m-remote") &&
           !t.f.state("m-remote").refreshingAgents;
  }));
  EXPECT_TRUE(t.online("m-local"));

  std::optional<Future<void>> closing = t.f.machines->takePoolAndForgetMachines();
  ASSERT_TRUE(closing.has_value());
  ASSERT_TRUE(t.waitFor([&] { return closing->isComplete(); }));
}

INSTANTIATE_TEST_SUITE_P(Agents, MachinesLoopback, ::testing::Bool());

}  // namespace
}  // namespace corvane
