// The machines and agents states together over loopback, as the desktop
// builds them: the fake daemon lists this computer's agents and answers the
// agent requests; the state object, its agents state and its workspace all
// see the one agent list of the machine.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/state/machines_loopback_test_support.h"
#include "app/state/workspace_state.h"
#include "app/state/agents_services.h"
#include "tools/fake_daemon/fake_agent_requests.h"
#include "tools/fake_daemon/fake_engine_change_requests.h"
#include "tools/fake_daemon/fake_machine_requests.h"

namespace corvane {
namespace {

using namespace machines_test;

json::object listedAgent(const std::string& id, const std::string& name) {
  return json::object{{"id", id},
                      {"sessionId", "session-" + id},
                      {"name", name},
                      {"engine", "claude"},
                      {"status", "active"},
                      {"terminal", json::object{{"available", true}}}};
}

struct AgentsLoopback {
  AgentsLoopback() {
    service.setMachines(json::array{listedMachine("m-local", "online", kLoopbackComputer)});
    requests->setReply("machine_resources", json::object{{"cpu", 0.25}});
    host.setAgents({listedAgent("a1", "Worker")});
    useLoopback(f, daemon, service, "m-local");
    f.withAgents = true;
  }
  bool waitFor(const std::function<bool()>& done) { return runLoopbackUntil(f, done); }
  WorkspaceState& workspace() { return dynamic_cast<WorkspaceState&>(f.app->workspaceFamily()); }

  fake::FakeService service{loopbackServiceOptions()};
  fake::FakeDaemon daemon{loopbackDaemonOptions({"m-local"})};
  std::shared_ptr<fake::FakeMachineRequests> requests = std::make_shared<fake::FakeMachineRequests>();
  fake::FakeAgentHost host{daemon, fake::machineRequestHandler(requests)};
  MachinesFixture f;
};

TEST(MachinesAgentsLoopback, ListedAndCreatedAgentsReachTheAgentsStateAndTheWorkspace) {
  AgentsLoopback t;
  t.f.make();
  t.f.app->bootstrap().ignore();
  ASSERT_TRUE(t.waitFor([&] {
    MachineStateRef s = t.f.machines->stateOf("m-local");
    return s && s->agentLoadStatus == AgentLoadStatus::loaded && s->agents().size() == 1;
  }));
  MachineStateRef machine = t.f.machines->stateOf("m-local");
  // One agent list: the agents state works on the machine's state object.
  EXPECT_EQ(t.f.agents->stateOf("m-local").get(), machine.get());
  const Agent* listed = t.f.agents->agent("m-local", "a1");
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->name, "Worker");
  EXPECT_TRUE(t.f.agents->hasAgentSyncTimer("m-local"));
  // The workspace's adapter finds the listed agent and places it.
  t.workspace().assignAgentToPane(std::nullopt, "m-local", "a1", {}).ignore();
  ASSERT_TRUE(t.waitFor([&] { return t.workspace().paneOfAgent("m-local", "a1") != nullptr; }));

  // Both fake handlers answer on the one daemon.
  auto reading = t.f.machines->readMachineResources("m-local");
  ASSERT_TRUE(t.waitFor([&] { return reading.isComplete(); }));
  ASSERT_TRUE(reading.value().has_value());
  EXPECT_EQ(reading.value()->at("cpu").as_double(), 0.25);

  const int64_t revision = machine->agentsRevision;
  auto creating = t.f.agents->createAgent({.machineId = "m-local", .engine = "claude", .name = "fix-login"});
  ASSERT_TRUE(t.waitFor([&] { return creating.isComplete(); }));
  EXPECT_EQ(creating.value(), std::nullopt);
  ASSERT_EQ(machine->agents().size(), 2u);
  EXPECT_GT(machine->agentsRevision, revision);
  const std::string created = machine->agents()[1].id;
  EXPECT_EQ(machine->agents()[1].name, "fix-login");
  // The creation placed it through the workspace.
  EXPECT_NE(t.workspace().paneOfAgent("m-local", created), nullptr);

  // The daemon's events reach the agents state through the machines' pool.
  fake::sendMachineEvent(t.daemon, "m-local", "turn_started", json::object{{"agentId", created}});
  ASSERT_TRUE(t.waitFor([&] { return machine->processingAgents.contains(created); }));
  fake::sendMachineEvent(t.daemon, "m-local", "agent_renamed", json::object{{"agentId", created}, {"name", "login-fix"}});
  ASSERT_TRUE(t.waitFor([&] {
    const Agent* a = t.f.agents->agent("m-local", created);
    return a && a->name == "login-fix";
  }));

  // A lost connection clears the machine's activity and stops its sync.
  auto session = t.daemon.latestSession();
  ASSERT_NE(session, nullptr);
  session->close(1011, "daemon restarting");
  ASSERT_TRUE(t.waitFor([&] { return machine->status != ConnectionStatus::connected; }));
  EXPECT_TRUE(machine->processingAgents.empty());
  EXPECT_FALSE(t.f.agents->hasAgentSyncTimer("m-local"));

  std::optional<Future<void>> closing = t.f.machines->takePoolAndForgetMachines();
  ASSERT_TRUE(closing.has_value());
  ASSERT_TRUE(t.waitFor([&] { return closing->isComplete(); }));
}

// Reached from the state object: an engine change through the fake daemon
// (prepare, close, create, complete) leaves the workspace's pane showing the
// replacement; the share status and the engine probes answer on the same
// machine.
TEST(MachinesAgentsLoopback, TheStateObjectChangesAnAgentsEngineAndItsPaneFollows) {
  AgentsLoopback t;
  json::object agent = listedAgent("a1", "Worker");
  agent["createdAt"] = "2026-03-01T10:00:00Z";
  agent["project"] = json::object{{"name", "app"}, {"cwd", "/work/app"}};
  t.host.setAgents({agent});
  fake::FakeEngineChangeHost changes{t.daemon, t.host};
  t.daemon.reply("corvane_share_list", fake::ScriptedReply::with(json::object{{"shares", json::array{"x", "y"}}}));
  t.daemon.reply("engines_probe",
                 fake::ScriptedReply::with(json::object{
                     {"engines", json::array{json::object{{"engine", "codex"}, {"installed", true}}}}}));
  t.f.make();
  t.f.app->bootstrap().ignore();
  ASSERT_TRUE(t.waitFor([&] { return t.f.agents->agent("m-local", "a1") != nullptr; }));
  AgentsServices* services = t.f.agents->services();
  ASSERT_NE(services, nullptr);
  t.workspace().assignAgentToPane(std::nullopt, "m-local", "a1", {}).ignore();
  ASSERT_TRUE(t.waitFor([&] { return t.workspace().paneOfAgent("m-local", "a1") != nullptr; }));

  // The shared activity clock ticks only while the application is in front.
  ListenerId tick = services->activityClock().addListener([] {});
  EXPECT_TRUE(services->activityClock().ticking());
  t.f.app->appLifecycleChanged(ui::AppLifecycleState::hidden);
  EXPECT_FALSE(services->activityClock().ticking());
  t.f.app->appLifecycleChanged(ui::AppLifecycleState::resumed);
  EXPECT_TRUE(services->activityClock().ticking());
  services->activityClock().removeListener(tick);

  std::unique_ptr<CorvaneMonitor> monitor = services->makeCorvaneMonitor();
  EXPECT_EQ(monitor->label(), "Corvanes 1");
  monitor->dispose();

  auto probing = services->engineProbes().probeEngines("m-local");
  services->shareStatus().ensure("m-local", "a1");
  ASSERT_TRUE(t.waitFor([&] { return probing.isComplete() && services->shareStatus().of("m-local", "a1"); }));
  EXPECT_EQ(services->shareStatus().of("m-local", "a1")->people, 2);
  EXPECT_TRUE(services->engineProbes().availability("m-local", "codex")->installed);

  auto changing = services->engineChanges().changeAgent("m-local", "a1", "codex");
  ASSERT_TRUE(t.waitFor([&] { return changing.isComplete(); }));
  EXPECT_EQ(changing.value(), std::nullopt);
  auto completed = changes.requests("agent_handoff_complete");
  ASSERT_EQ(completed.size(), 1u);
  const std::string replacement(completed[0].at("replacementId").as_string());
  EXPECT_EQ(t.workspace().paneOfAgent("m-local", "a1"), nullptr);
  TerminalPanePtr pane = t.workspace().paneOfAgent("m-local", replacement);
  ASSERT_NE(pane, nullptr);
  const Agent* now = t.f.agents->agent("m-local", replacement);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->engine, "codex");

  // Signing out empties the stores the state object reaches.
  t.f.agents->clearSessionStores();
  EXPECT_EQ(services->shareStatus().of("m-local", "a1"), std::nullopt);

  std::optional<Future<void>> closing = t.f.machines->takePoolAndForgetMachines();
  ASSERT_TRUE(closing.has_value());
  ASSERT_TRUE(t.waitFor([&] { return closing->isComplete(); }));
}

TEST(MachinesAgentsLoopback, MonitorActionsFocusTheAssistantAndOpenSessions) {
  AgentsLoopback t;
  json::object monitor = listedAgent("mon", "Corvane Monitor");
  monitor["wyl"] = "ombrix/corvane-monitor";
  monitor["viewerUrl"] = "http://127.0.0.1:8123/";
  t.host.setAgents({monitor, listedAgent("a1", "Worker")});
  t.f.make();
  t.f.app->bootstrap().ignore();
  ASSERT_TRUE(t.waitFor([&] { return t.f.agents->agent("m-local", "a1") != nullptr; }));
  AgentsServices* services = t.f.agents->services();
  t.workspace().assignAgentToPane(std::nullopt, "m-local", "mon", {}).ignore();
  ASSERT_TRUE(t.waitFor([&] { return t.workspace().paneOfAgent("m-local", "mon") != nullptr; }));
  EXPECT_TRUE(services->essentialExists("ombrix/corvane-monitor"));
  EXPECT_FALSE(services->essentialExists("ombrix/memories"));
  auto web = std::make_shared<TerminalPane>(900, "m-local", std::nullopt, PaneKind::web);
  web->ownerAgentId = "mon";
  auto act = [&](json::object message) {
    auto acting = services->handleCorvaneMonitorAction(web, std::move(message));
    EXPECT_TRUE(t.waitFor([&] { return acting.isComplete(); }));
    return acting.value();
  };
  EXPECT_EQ(act({{"action", "assistant"}}), "This monitor is no longer active.");  // not in the active tab
  // The monitor's page opened beside it.
  ASSERT_TRUE(t.workspace().viewerPaneShown("m-local", "mon"));
  web = t.workspace().activeSwarm().panes.front();
  ASSERT_EQ(web->kind, PaneKind::web);
  TerminalPanePtr assistant = t.workspace().paneOfAgent("m-local", "mon");
  ASSERT_NE(assistant, nullptr);
  t.workspace().activeSwarm().zoomedPaneId = web->id;
  EXPECT_EQ(act({{"action", "assistant"}}), std::nullopt);
  EXPECT_EQ(t.workspace().focusedPaneId(), assistant->id);
  EXPECT_EQ(t.workspace().activeSwarm().zoomedPaneId, std::nullopt);

  struct Case {
    const char* name;
    json::object message;
    std::optional<std::string> answer;
  };
  std::vector<Case> cases = {
      {"unknown", {{"action", "dance"}}, "Unknown monitor action."},
      {"open without ids", {{"action", "open"}, {"machineId", "m-local"}}, "Unknown monitor action."},
      {"machine not listed", {{"action", "open"}, {"machineId", "m-gone"}, {"agentId", "a1"}},
       "Connect the owning machine to open this session."},
      {"agent gone", {{"action", "open"}, {"machineId", "m-local"}, {"agentId", "zz"}},
       "This session is no longer available. Refresh the monitor."},
      {"open", {{"action", "open"}, {"machineId", "m-local"}, {"agentId", "a1"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(act(c.message), c.answer);
  }
  EXPECT_NE(t.workspace().paneOfAgent("m-local", "a1"), nullptr);  // opened in a tab of its own
  EXPECT_NE(t.workspace().activeSwarm().id, t.workspace().swarms().front()->id);

  std::optional<Future<void>> closing = t.f.machines->takePoolAndForgetMachines();
  ASSERT_TRUE(closing.has_value());
  ASSERT_TRUE(t.waitFor([&] { return closing->isComplete(); }));
}

TEST(MachinesAgentsLoopback, EssentialsOpenTheirAgentInATabOfTheirOwn) {
  AgentsLoopback t;
  json::object monitor = listedAgent("mon", "Corvane Monitor");
  monitor["wyl"] = "ombrix/corvane-monitor";
  monitor["viewerUrl"] = "http://127.0.0.1:4173/monitor";
  t.host.setAgents({monitor, listedAgent("a1", "Worker")});
  t.requests->setReply("wyl_list", json::object{{"wyl", json::array{json::object{{"id", "ombrix/memories"},
                                                                               {"name", "Memories"},
                                                                               {"engine", "codex"},
                                                                               {"installed", true}}}}});
  t.f.make();
  t.f.app->bootstrap().ignore();
  ASSERT_TRUE(t.waitFor([&] { return t.f.agents->agent("m-local", "mon") != nullptr; }));
  TempDir home;
  FakeEnvironment environment{{{"HOME", home.path()}}};
  t.f.agents->localPreparation.environment = &environment;
  AppNotifier& app = *t.f.app;
  EXPECT_EQ(app.essential("ombrix/unknown"), nullptr);
  EssentialCorvaneController* opener = app.essential(kCorvaneMonitorId);
  ASSERT_NE(opener, nullptr);
  EXPECT_EQ(opener, &t.f.agents->services()->corvaneMonitor());
  auto open = [&](EssentialCorvaneController* o) {
    auto opening = o->open();
    EXPECT_TRUE(t.waitFor([&] { return opening.isComplete(); }));
    return opening.value();
  };

  EXPECT_EQ(open(opener), std::nullopt);
  ASSERT_NE(t.workspace().paneOfAgent("m-local", "mon"), nullptr);
  EXPECT_EQ(t.workspace().activeSwarm().name, "Corvane Monitor");
  // Its viewer shows beside it and has the focus.
  auto focusedViewer = [&] {
    const Swarm& tab = t.workspace().activeSwarm();
    for (const TerminalPanePtr& p : tab.panes) {
      if (p->kind == PaneKind::web && p->ownerAgentId == std::string("mon")) return tab.focusedPaneId == p->id;
    }
    return false;
  };
  EXPECT_TRUE(t.workspace().viewerPaneShown("m-local", "mon"));
  EXPECT_TRUE(focusedViewer());
  // Shown already: its tab is selected, nothing new is made, and a viewer
  // the user closed comes back.
  auto hiding = t.workspace().toggleViewerPane("m-local", "mon");
  ASSERT_TRUE(t.waitFor([&] { return hiding.isComplete(); }));
  ASSERT_FALSE(t.workspace().viewerPaneShown("m-local", "mon"));
  const std::size_t tabs = t.workspace().swarms().size();
  t.workspace().selectSwarm(t.workspace().swarms().front()->id);
  EXPECT_EQ(open(opener), std::nullopt);
  EXPECT_EQ(t.workspace().swarms().size(), tabs);
  EXPECT_EQ(t.workspace().activeSwarm().name, "Corvane Monitor");
  EXPECT_TRUE(t.workspace().viewerPaneShown("m-local", "mon"));
  EXPECT_TRUE(focusedViewer());

  // Memories has no agent yet: it is created with the entry's engine, in a
  // generated folder prepared here, without its first message (not opencode).
  EXPECT_EQ(open(app.essential("ombrix/memories")), std::nullopt);
  auto creates = t.host.requests("agent_create");
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(creates[0].at("engine"), "codex");
  EXPECT_EQ(creates[0].at("wyl"), "ombrix/memories");
  EXPECT_EQ(creates[0].at("name"), "Memories");
  EXPECT_FALSE(creates[0].contains("prompt"));
  const std::string cwd(creates[0].at("cwd").as_string());
  EXPECT_TRUE(cwd.starts_with(home / "corvanes/memories-")) << cwd;
  EXPECT_EQ(t.workspace().activeSwarm().name, "Memories");

  std::optional<Future<void>> closing = t.f.machines->takePoolAndForgetMachines();
  ASSERT_TRUE(closing.has_value());
  ASSERT_TRUE(t.waitFor([&] { return closing->isComplete(); }));
}

int agentLists(const FakeMachineConn& conn) {
  return static_cast<int>(std::count_if(conn.requests.begin(), conn.requests.end(),
                                        [](const SentRequest& r) { return r.type == "agents_list"; }));
}

TEST(MachinesAgents, ComingBackWatchesHeldLaunchesOrReadsTheListsByTimeAway) {
  MachinesFixture f;
  f.withAgents = true;
  f.service->list({listedMachine("m1")});
  f.started();
  json::object held{{"id", "a1"},
                    {"sessionId", "s1"},
                    {"launch", json::object{{"state", "held"}}},
                    {"terminal", json::object{{"available", true}}}};
  f.connectAll(json::array{held});
  ASSERT_TRUE(f.agents->heldLaunchWatched("m1"));
  FakeMachineConn& conn = *f.pool->conn("m1");

  f.machines->pauseBackgroundRereads();
  EXPECT_FALSE(f.agents->heldLaunchWatched("m1"));
  f.loop.advance(30s);
  int lists = agentLists(conn);
  f.machines->resumeBackgroundRereads();
  f.loop.runUntilIdle();
  EXPECT_TRUE(f.agents->heldLaunchWatched("m1"));
  EXPECT_EQ(agentLists(conn), lists);

  f.machines->pauseBackgroundRereads();
  f.loop.advance(600s);
  lists = agentLists(conn);
  f.machines->resumeBackgroundRereads();
  f.loop.runUntilIdle();
  EXPECT_GT(agentLists(conn), lists);
}

// A desk change rereads the tab settings of agent messages; the service's
// answer makes them offered and names the tab's leader.
TEST(MachinesAgentsLoopback, ADeskChangeRereadsTheAgentMessageSettings) {
  AgentsLoopback t;
  t.host.setAgents({listedAgent("a1", "Worker")});
  const std::string tab = "0123456789abcdef0123456789abcdef";
  t.service.script("GET", "/api/agent-messages",
                   fake::ServiceReply::data(json::object{
                       {"tabs", json::array{json::object{
                                    {"id", tab},
                                    {"enabled", true},
                                    {"leader", json::object{{"machineId", "m-local"}, {"agentId", "a1"}}}}}}}));
  t.f.make();
  t.f.app->bootstrap().ignore();
  ASSERT_TRUE(t.waitFor([&] { return t.f.agents->agent("m-local", "a1") != nullptr; }));
  AgentsServices* services = agentsServicesOf(*t.f.app);
  ASSERT_NE(services, nullptr);
  const size_t before = t.service.receivedFor("GET", "/api/agent-messages").size();
  t.daemon.latestSession()->sendFrame("desk_changed", {{"revision", 7}});
  AgentMessagesController& messages = services->agentMessages().agentMessages();
  ASSERT_TRUE(t.waitFor([&] { return messages.available(); }));
  EXPECT_EQ(t.service.receivedFor("GET", "/api/agent-messages").size(), before + 1);
  EXPECT_EQ(messages.leaderOf(tab), (AgentMessageLeader{"m-local", "a1"}));

  std::optional<Future<void>> closing = t.f.machines->takePoolAndForgetMachines();
  ASSERT_TRUE(closing.has_value());
  ASSERT_TRUE(t.waitFor([&] { return closing->isComplete(); }));
}

}  // namespace
}  // namespace corvane
