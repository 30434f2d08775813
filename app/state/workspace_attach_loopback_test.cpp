// A pane's terminal over loopback, as the desktop wires it: the fake daemon
// lists this computer's agent and runs its shell on a pseudo-terminal; the
// machine's capabilities and agent list let the pane attach, the binary
// frames of the machine's connection reach its session, typed input comes
// back as output, and after the connection drops the pane reattaches.
#include <gtest/gtest.h>

#include "app/state/agents_services.h"
#include "app/state/machines_loopback_test_support.h"
#include "app/state/workspace_state.h"
#include "app/terminal/terminal_session.h"
#include "tools/fake_daemon/fake_agent_requests.h"
#include "tools/fake_daemon/fake_machine_requests.h"
#include "tools/fake_daemon/fake_terminal_host.h"

namespace corvane {
namespace {

using namespace machines_test;
using namespace std::chrono_literals;

struct TerminalLoopback {
  TerminalLoopback() {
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
  // The agent list is loaded and the terminal capabilities are read.
  bool waitForTerminals() {
    return waitFor([&] {
      MachineStateRef s = f.machines->stateOf("m-local");
      return s && s->agentLoadStatus == AgentLoadStatus::loaded && s->capabilitiesKnown && !s->capabilitiesRead;
    });
  }
  WorkspaceState& workspace() { return dynamic_cast<WorkspaceState&>(f.app->workspaceFamily()); }
  TerminalSession* session() {
    TerminalPanePtr pane = workspace().paneOfAgent("m-local", "a1");
    return pane ? pane->session.get() : nullptr;
  }
  bool screenHas(const std::string& text) {
    TerminalSession* s = session();
    if (!s) return false;
    const TerminalBuffer& b = s->terminal().buffer();
    for (size_t row = 0; row < b.lineCount(); ++row) {
      if (b.lineText(row).find(text) != std::string::npos) return true;
    }
    return false;
  }

  // The shell answers in real time and the screen's batching waits on the
  // virtual clock, so both move until the text shows.
  bool waitForScreen(const std::string& text) {
    auto shown = [&] { return screenHas(text); };
    for (int i = 0; i < 200 && !shown(); ++i) {
      f.loop.advance(50ms);
      f.loop.runUntil(shown, 100ms);
    }
    return shown();
  }

  fake::FakeService service{loopbackServiceOptions()};
  fake::FakeDaemon daemon{loopbackDaemonOptions({"m-local"})};
  std::shared_ptr<fake::FakeMachineRequests> requests = std::make_shared<fake::FakeMachineRequests>();
  fake::FakeAgentHost agents{daemon, fake::machineRequestHandler(requests)};
  fake::FakeTerminalHost terminals{
      daemon, {.command = {"/bin/sh"},
               .features = json::object{{"pasteRaw", true}, {"noTakeover", true}}}};
  MachinesFixture f;
};

TEST(WorkspaceAttachLoopback, APaneShowsItsAgentsLiveShellAndComesBackAfterADrop) {
  TerminalLoopback t;
  t.f.make();
  t.f.app->bootstrap().ignore();
  ASSERT_TRUE(t.waitForTerminals());
  MachineStateRef machine = t.f.machines->stateOf("m-local");
  EXPECT_TRUE(machine->tmuxTerminals);
  EXPECT_TRUE(machine->noTakeover);
  EXPECT_TRUE(machine->pasteRaw);
  EXPECT_FALSE(machine->imagePaste);

  t.workspace().assignAgentToPane(std::nullopt, "m-local", "a1", {}).ignore();
  ASSERT_TRUE(t.waitFor([&] { return t.session() != nullptr; }));
  t.session()->reportViewport(90, 30);
  ASSERT_TRUE(t.waitFor([&] { return t.session()->status() == TerminalSessionStatus::controlling; }));
  EXPECT_EQ(t.workspace().activeTerminal(), t.session());

  t.session()->sendInput("echo attach-$((6*7))\r");
  ASSERT_TRUE(t.waitForScreen("attach-42"));
  EXPECT_TRUE(t.terminals.waitForScreen("a1", "attach-42"));

  // The daemon drops the connection; once the machine is back the pane's
  // terminal is opened again, on the same shell.
  TerminalSession* before = t.session();
  t.daemon.latestSession()->close(1011, "daemon restarting");
  ASSERT_TRUE(t.waitFor([&] { return machine->status != ConnectionStatus::connected; }));
  auto back = [&] {
    return machine->status == ConnectionStatus::connected && t.session()->status() == TerminalSessionStatus::controlling;
  };
  // The reconnect waits on the virtual clock; the daemon answers in real time.
  for (int i = 0; i < 100 && !back(); ++i) {
    t.f.loop.advance(500ms);
    t.f.loop.runUntil(back, 200ms);
  }
  ASSERT_EQ(t.session()->status(), TerminalSessionStatus::controlling);
  EXPECT_EQ(t.session(), before);
  EXPECT_TRUE(t.screenHas("attach-42"));
  t.session()->sendInput("echo again-$((2+3))\r");
  ASSERT_TRUE(t.waitForScreen("again-5"));

  auto closing = t.workspace().closeAllPanes();
  ASSERT_TRUE(t.waitFor([&] { return closing.isComplete(); }));
  std::optional<Future<void>> pool = t.f.machines->takePoolAndForgetMachines();
  ASSERT_TRUE(pool.has_value());
  ASSERT_TRUE(t.waitFor([&] { return pool->isComplete(); }));
}

// A task for an agent that no pane shows: the agents services open a
// background terminal session over the same connection, hand the task to
// the agent's composer once the stream took input for the settle time, then
// close the stream and forget the session.
TEST(AttachmentSessionsLoopback, ATaskReachesAnAgentWithoutAPaneAndTheStreamCloses) {
  TerminalLoopback t;
  t.f.make();
  t.f.app->bootstrap().ignore();
  ASSERT_TRUE(t.waitForTerminals());
  AgentsServices* services = agentsServicesOf(*t.f.app);
  ASSERT_EQ(services, t.f.agents->services());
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
