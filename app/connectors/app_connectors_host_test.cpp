// The connectors controller over the desktop's state object on loopback:
// the fake daemon answers the "connectors" request of this computer's
// machine, and the focused pane's agent is read from the machines state.
#include "app/connectors/app_connectors_host.h"

#include <gtest/gtest.h>

#include "app/state/machines_loopback_test_support.h"
#include "app/state/workspace_state.h"
#include "tools/fake_daemon/fake_agent_requests.h"
#include "tools/fake_daemon/fake_machine_requests.h"

namespace corvane {
namespace {

using namespace machines_test;

json::object agentOf(const std::string& id, const std::string& engine, const std::string& status) {
  return json::object{{"id", id},         {"sessionId", "s-" + id}, {"name", id},
                      {"engine", engine}, {"status", status},       {"terminal", json::object{{"available", true}}}};
}

class AppConnectorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service.setMachines(json::array{listedMachine("m-local", "online", kLoopbackComputer)});
    host.setAgents({agentOf("a-claude", "claude", "active"), agentOf("a-shell", "shell", "active"),
                    agentOf("a-stopped", "codex", "stopped")});
    useLoopback(f, daemon, service, "m-local");
    f.withAgents = true;
    f.make();
    f.app->bootstrap().ignore();
    ASSERT_TRUE(waitFor([&] {
      MachineStateRef s = f.machines->stateOf("m-local");
      return s && s->agentLoadStatus == AgentLoadStatus::loaded && s->agents().size() == 3;
    }));
  }
  void TearDown() override {
    controller.reset();
    // Reads the state started on its own (session previews) end before the
    // state does, so none is left waiting on the daemon's answer.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    f.loop.runUntil([&] { return std::chrono::steady_clock::now() >= until; }, std::chrono::seconds(1));
  }
  bool waitFor(const std::function<bool()>& done) { return runLoopbackUntil(f, done); }
  WorkspaceState& workspace() { return dynamic_cast<WorkspaceState&>(f.app->workspaceFamily()); }
  void focus(const std::string& agentId) {
    workspace().assignAgentToPane(std::nullopt, "m-local", agentId, {}).ignore();
    ASSERT_TRUE(waitFor([&] { return workspace().paneOfAgent("m-local", agentId) != nullptr; }));
    workspace().setFocusedPaneId(workspace().paneOfAgent("m-local", agentId)->id);
  }
  ConnectorsController& connectors() {
    if (!controller) controller = std::make_unique<ConnectorsController>(*f.app);
    return *controller;
  }

  fake::FakeService service{loopbackServiceOptions()};
  fake::FakeDaemon daemon{loopbackDaemonOptions({"m-local"})};
  std::shared_ptr<fake::FakeMachineRequests> requests = std::make_shared<fake::FakeMachineRequests>();
  fake::FakeAgentHost host{daemon, fake::machineRequestHandler(requests)};
  MachinesFixture f;
  std::unique_ptr<ConnectorsController> controller;
};

TEST_F(AppConnectorsTest, ListsThisComputersConnectorsThroughItsDaemon) {
  requests->setReply("connectors",
                     json::object{{"connections", json::array{json::object{{"connector", "linear"}, {"name", "Linear"}},
                                                              json::object{{"connector", "figma"}, {"name", "figma"}}}},
                                  {"shared", true}});
  auto refreshing = connectors().refresh();
  ASSERT_TRUE(waitFor([&] { return refreshing.isComplete(); }));
  EXPECT_EQ(connectors().error(), std::nullopt);
  ASSERT_EQ(connectors().cards().size(), 2u);
  EXPECT_EQ(connectors().cards()[0].name, "figma");
  EXPECT_TRUE(connectors().shared());
  connectors().dispose();
}

TEST_F(AppConnectorsTest, SuggestsRestartingOnlyARunningAgentOfAConnectorEngine) {
  EXPECT_FALSE(connectors().focusedRestartable());  // nothing focused
  struct Case {
    const char* agent;
    bool suggested;
  } cases[] = {{"a-claude", true}, {"a-shell", false}, {"a-stopped", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.agent);
    focus(c.agent);
    auto restartable = connectors().focusedRestartable();
    ASSERT_EQ(restartable.has_value(), c.suggested);
    if (restartable) {
      EXPECT_EQ(restartable->agent.id, c.agent);
      EXPECT_EQ(restartable->machineId, "m-local");
    }
  }
  connectors().dispose();
}

}  // namespace
}  // namespace corvane
