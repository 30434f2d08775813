// A task for an agent that no pane shows, as the desktop wires it: the
// agents services open a background terminal session over this computer's
// daemon connection, hand the task to the agent's composer once the stream
// took input for the settle time, then close the stream and forget the
// session.
#include <gtest/gtest.h>

#include "app/state/agents_services.h"
#include "app/state/machines_loopback_test_support.h"
#include "app/state/workspace_state.h"
#include "tools/fake_daemon/fake_agent_requests.h"
#include "tools/fake_daemon/fake_machine_requests.h"
#include "tools/fake_daemon/fake_terminal_host.h"

namespace corvane {
namespace {

using namespace machines_test;
using namespace std::chrono_literals;

struct BackgroundDeliveryLoopback {
  BackgroundDeliveryLoopback() {
    service.setMachines(json::array{listedMachine("m-local", "online", kLoopbackComputer)});
    agents.setAgents({json::object{{"id", "a1"},
                                   {"name", "Shell"},
                                   {"engine", "terminal"},
                                   {"status", "active"},
                                   {"terminal", json::object{{"available", true}}}}});
    useLoopback(f, daemon, service, "m-local");
    f.withAgents = true;
  }
  bool waitFor(const std::function<bool()>& done) { return runLoopbackUntil(f, done); }
  WorkspaceState& workspace() { return dynamic_cast<WorkspaceState&>(f.app->workspaceFamily()); }

  fake::FakeService service{loopbackServiceOptions()};
  fake::FakeDaemon daemon{loopbackDaemonOptions({"m-local"})};
  std::shared_ptr<fake::FakeMachineRequests> requests = std::make_shared<fake::FakeMachineRequests>();
  fake::FakeAgentHost agents{daemon, fake::machineRequestHandler(requests)};
  fake::FakeTerminalHost terminals{daemon, {.command = {"/bin/sh"}, .features = json::object{{"pasteRaw", true}}}};
  MachinesFixture f;
};

TEST(AttachmentSessionsLoopback, ATaskReachesAnAgentWithoutAPaneAndTheStreamCloses) {
  BackgroundDeliveryLoopback t;
  t.f.make();
  t.f.app->bootstrap().ignore();
  ASSERT_TRUE(t.waitFor([&] {
    MachineStateRef s = t.f.machines->stateOf("m-local");
    return s && s->agentLoadStatus == AgentLoadStatus::loaded && s->capabilitiesKnown && !s->capabilitiesRead;
  }));
  AgentsServices* services = t.f.agents->services();
  ASSERT_NE(services, nullptr);
  ASSERT_EQ(t.workspace().paneOfAgent("m-local", "a1"), nullptr);

  auto delivering = services->deliverBackgroundAttachments("a1", {}, "m-local", "Fix the login test");
  ASSERT_TRUE(t.waitFor([&] { return !t.workspace().terminalSessionsFor("m-local").empty(); }));
  TerminalSession* session = t.workspace().terminalSessionsFor("m-local").front();
  ASSERT_TRUE(t.waitFor([&] { return session->status() == TerminalSessionStatus::controlling; }));
  EXPECT_TRUE(t.terminals.streamOf("a1").has_value());
  // The session must take input for the settle time before the task goes out.
  for (int i = 0; i < 40 && !delivering.isComplete(); ++i) {
    t.f.loop.advance(100ms);
    t.f.loop.runUntil([&] { return delivering.isComplete(); }, 50ms);
  }
  ASSERT_TRUE(t.waitFor([&] { return delivering.isComplete(); }));
  EXPECT_EQ(delivering.value(), std::nullopt);
  ASSERT_TRUE(t.waitFor([&] { return !t.daemon.receivedOfType("terminal_close").empty(); }));
  std::vector<json::object> messages = t.daemon.receivedOfType("message");
  ASSERT_EQ(messages.size(), 1u);
  const json::object& payload = messages[0].at("payload").as_object();
  EXPECT_EQ(payload.at("content"), "Fix the login test");
  EXPECT_EQ(payload.at("agentId"), "a1");
  EXPECT_TRUE(t.workspace().terminalSessionsFor("m-local").empty());
  EXPECT_TRUE(services->attachmentSessions().sessions().empty());

  std::optional<Future<void>> pool = t.f.machines->takePoolAndForgetMachines();
  ASSERT_TRUE(pool.has_value());
  ASSERT_TRUE(t.waitFor([&] { return pool->isComplete(); }));
}

}  // namespace
}  // namespace corvane
