#include <gtest/gtest.h>

#include "app/state/agents_test_support.h"

namespace corvane {
namespace {

using testing::AgentsFixture;
using testing::agentJson;
using testing::agentOf;
using testing::eventFrame;

class DaemonEventDispatchTest : public AgentsFixture {};

// Each row: an event from a machine of a given origin, what it reached and
// whether observers were told.
TEST_F(DaemonEventDispatchTest, RoutesEachTypeByOrigin) {
  struct Case {
    std::string type;
    json::object payload;
    std::string machine;  // "own", "remote" or "viewer:remote"
    std::vector<std::string> calls;
    bool notify;
  };
  const std::string opId(64, 'a');
  std::vector<Case> cases = {
      {"swarm_changed", {}, "own", {"swarm"}, false},
      {"swarm_changed", {}, "remote", {}, false},
      {"swarm_changed", {}, "viewer:remote", {"swarm"}, false},
      {"shared_tabs_changed", {}, "own", {"shared tabs"}, false},
      {"shared_tabs_changed", {}, "viewer:own", {}, false},
      {"terminal_output", {}, "remote", {"terminal remote"}, false},
      {"dial_status", {}, "own", {"device dial_status own"}, false},
      {"dial_status", {}, "remote", {}, false},
      {"dial_scroll", {{"phase", "down"}}, "own", {"device dial_scroll own"}, false},
      {"dial_scroll", {{"phase", "down"}}, "remote", {}, false},
      {"dial_selection", {{"op", "search"}}, "own", {"answer dial_selection own"}, false},
      {"dial_selection", {{"op", "search"}}, "remote", {}, false},
      {"dial_visit", {}, "remote", {}, false},
      {"dial_form", {}, "own", {"answer dial_form own"}, false},
      {"dial_focus", {{"agentId", "a1"}}, "own", {"open focus own/a1"}, true},
      {"dial_focus", {{"agentId", "a1"}}, "remote", {}, true},
      {"dial_focus", {{"agentId", "nobody"}}, "own", {}, true},
      {"dial_open", {{"agentId", "a1"}, {"reason", "question"}}, "own", {"open question own/a1"}, true},
      {"dial_forked", {{"agentId", "a1"}, {"machineId", "own"}}, "own", {"open fork own/a1"}, true},
      {"dial_swarm", {{"swarmId", "swarm-2"}}, "own", {"device dial_swarm own"}, true},
      {"dial_swarm", {{"swarmId", "swarm-2"}}, "remote", {}, true},
      {"remote_terminal_handoff", {{"fromAgentId", "a1"}, {"machineId", "own"}, {"agentId", "a2"}}, "own",
       {"hand over own/a1 to own/a2"}, true},
      {"remote_terminal_handoff", {{"fromAgentId", "a1"}, {"machineId", "own"}, {"agentId", "a2"}}, "remote", {}, true},
      {"device_key_added", {{"pub", "k"}, {"kind", "viewer"}}, "own", {"device device_key_added own"}, true},
      {"device_key_added", {{"pub", "k"}, {"kind", "viewer"}}, "remote", {}, true},
      {"device_key_added", {{"pub", "k"}}, "own", {}, true},
      {"device_conflict", {}, "remote", {}, true},
      {"device_focus", {}, "remote", {"device device_focus remote"}, true},
      {"corvane_devices_changed", {{"status", json::object{}}}, "remote", {"device corvane_devices_changed remote"}, false},
      {"corvane_devices_changed", {{"status", 3}}, "remote", {}, false},
      {"node_status", {{"online", true}}, "remote", {}, true},
      {"zoo_changed", {{"revision", 4}}, "own", {}, false},
      {"no_such_event", {}, "own", {}, false},
      {"", {}, "own", {}, false},
      {"agent_activity", {{"agentId", "a1"}}, "own", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " from " + c.machine);
    calls.clear();
    notified = 0;
    std::string machineId = c.machine;
    viewer = machineId.starts_with("viewer:");
    if (viewer) machineId = machineId.substr(7);
    list("own", {agentOf("a1", "s1"), agentOf("a2", "s2")});
    handle(machineId, eventFrame(c.type, c.payload));
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(notified > 0, c.notify);
  }
}

TEST_F(DaemonEventDispatchTest, SpokenTasksOnlyFromTheOwnDaemon) {
  std::vector<SpokenTaskRequest> heard;
  agents().spokenTasks().listen([&](const SpokenTaskRequest& r) { heard.push_back(r); });
  json::object ask{{"voiceId", "v1"}, {"text", "  run the tests  "}, {"cmd", 3}};
  handle("remote", eventFrame("voice_route_request", ask));
  handle("own", eventFrame("voice_route_request", json::object{{"voiceId", "v2"}, {"text", "   "}}));
  handle("own", eventFrame("voice_route_request", ask));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], (SpokenTaskRequest{"v1", "own", "run the tests", ""}));
}

TEST_F(DaemonEventDispatchTest, DropsEventsOfMachinesOutsideTheTable) {
  handle("elsewhere", eventFrame("machines_changed", {}));
  EXPECT_EQ(notified, 0);
  EXPECT_TRUE(machines.calls.empty());
}

TEST_F(DaemonEventDispatchTest, APayloadThatIsNoObjectCountsAsEmpty) {
  handle("remote", json::object{{"type", "machine_select_error"}, {"payload", "oops"}});
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(machines.calls, (std::vector<std::string>{"disconnected remote"}));
}

TEST_F(DaemonEventDispatchTest, AFrameHealsThisComputerWithoutEndpoint) {
  machines.table["own"].localEndpoint = false;
  handle("own", eventFrame("zoo_changed", {}));
  EXPECT_EQ(machines.calls, (std::vector<std::string>{"heal own frame from the daemon"}));
}

TEST_F(DaemonEventDispatchTest, PetFramesNeedALocalEndpoint) {
  std::vector<std::string> types;
  agents().daemonFrames().listen([&](const DaemonFrame& f) { types.push_back(f.type); });
  handle("remote", eventFrame("daemon_say", {}));
  handle("own", eventFrame("daemon_say", {}));
  EXPECT_EQ(types, (std::vector<std::string>{"daemon_say"}));
}

TEST_F(DaemonEventDispatchTest, MachinesChangedIsDebouncedByTwoSeconds) {
  for (int i = 0; i < 5; ++i) {
    handle("remote", eventFrame("machines_changed", json::object{{"reason", "corvane_shares"}}));
    loop.advance(std::chrono::milliseconds(300));
  }
  loop.advance(std::chrono::milliseconds(499));
  EXPECT_EQ(std::count(machines.calls.begin(), machines.calls.end(), "reread"), 0);
  loop.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(std::count(machines.calls.begin(), machines.calls.end(), "reread"), 1);
  EXPECT_EQ(std::count(machines.calls.begin(), machines.calls.end(), "shares"), 5);
}

TEST_F(DaemonEventDispatchTest, PreparedAgentOpensOnlyForAWellFormedOperation) {
  std::vector<std::string> revealed;
  AgentsNeighbours n = hooks();
  n.revealPreparedAgent = [&](const std::string& m, const std::string& a) {
    revealed.push_back(m + "/" + a);
    return Future<bool>::ready(false);
  };
  AgentsState state(machines, n);
  struct Case {
    std::string operationId;
    std::string machineId;
    bool opens;
  };
  for (const Case& c : std::vector<Case>{{std::string(64, 'a'), "own", true},
                                         {std::string(63, 'a'), "own", false},
                                         {std::string(64, 'A'), "own", false},
                                         {std::string(64, 'a'), "remote", false}}) {
    revealed.clear();
    state.handleEvent("own", eventFrame("device_prepare_open", json::object{{"operationId", c.operationId},
                                                                            {"agentId", "a1"},
                                                                            {"machineId", c.machineId}}))
        .ignore();
    loop.runUntilIdle();
    EXPECT_EQ(revealed.size(), c.opens ? 1u : 0u) << c.operationId << " " << c.machineId;
  }
  state.dispose();
}

TEST_F(DaemonEventDispatchTest, SelectRefusedOnASharedMachineEndsTheShare) {
  machines.table["remote"].share = MachineShare{.ownerName = "Ada", .ownerEmail = "ada@example.com"};
  handle("remote", eventFrame("machine_select_error", json::object{{"error", "NOT_YOUR_MACHINE"}}));
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners[0], std::make_pair(std::string("Ada stopped sharing Build box with you."), false));
  EXPECT_EQ(machines.calls, (std::vector<std::string>{"sharing ended remote", "refresh", "disconnected remote"}));

  machines.calls.clear();
  banners.clear();
  machines.table["remote"].share.reset();
  handle("remote", eventFrame("machine_select_error", json::object{{"error", "NOT_YOUR_MACHINE"}}));
  EXPECT_EQ(machines.calls, (std::vector<std::string>{"refresh", "disconnected remote"}));
  EXPECT_FALSE(banners.at(0).second);
  handle("remote", eventFrame("machine_select_error", json::object{{"error", "OTHER"}}));
  EXPECT_TRUE(banners.at(1).second);
}

TEST_F(DaemonEventDispatchTest, AgentSyncedWithoutTerminalDetachesAndAttachesNothing) {
  list("remote", {agentOf("a1", "s1")});
  panes.insert("remote/a1");
  handle("remote", eventFrame("agent_synced", json::object{{"agent", agentJson("a1", "s1", "fix-login", false)}}));
  EXPECT_EQ(calls, (std::vector<std::string>{"detach remote/a1"}));
  EXPECT_EQ(notified, 1);
}

TEST_F(DaemonEventDispatchTest, UnchangedAgentSyncedTellsNobody) {
  list("remote", {agentOf("a1", "s1")});
  machine("remote").agentLoadStatus = AgentMachineState::LoadStatus::loaded;
  handle("remote", eventFrame("agent_synced", json::object{{"agent", agentJson("a1", "s1")}}));
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"attach remote"}));
}

TEST_F(DaemonEventDispatchTest, MalformedAgentEventsReloadTheMachine) {
  for (json::object payload : {json::object{{"agent", 3}}, json::object{{"agent", json::object{{"id", 7}}}}}) {
    machines.calls.clear();
    handle("remote", eventFrame("agent_synced", payload));
    EXPECT_EQ(machines.calls, (std::vector<std::string>{"reload remote"}));
  }
  machines.calls.clear();
  handle("remote", eventFrame("agent_created", json::object{{"agent", json::object{{"id", "a9"}}}}));
  EXPECT_EQ(machines.calls, (std::vector<std::string>{"reload remote"}));
}

TEST_F(DaemonEventDispatchTest, AgentDeletedRetainedRemovesAndReloads) {
  list("remote", {agentOf("a1", "s1"), agentOf("a2", "s2")});
  agents().unread().mark("remote", "a1", AlertKind::done);
  handle("remote", eventFrame("agent_deleted", json::object{{"sessionId", "s1"}, {"retained", true}}));
  ASSERT_EQ(machine("remote").agents().size(), 1u);
  EXPECT_EQ(machine("remote").agents()[0].id, "a2");
  EXPECT_FALSE(agents().unread().kindFor("remote", "a1"));
  EXPECT_EQ(machines.calls, (std::vector<std::string>{"reload remote"}));
}

TEST_F(DaemonEventDispatchTest, AgentRenamedWithoutChangeIsSilent) {
  list("remote", {agentOf("a1", "s1", "fix-login")});
  handle("remote", eventFrame("agent_renamed", json::object{{"agentId", "a1"}, {"name", " fix-login "}}));
  EXPECT_EQ(notified, 0);
  handle("remote", eventFrame("agent_renamed", json::object{{"agentId", "a1"}, {"name", "ship-it"}}));
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(machine("remote").agents()[0].name, "ship-it");
  handle("remote", eventFrame("agent_renamed", json::object{{"name", "lost"}}));
  EXPECT_EQ(machines.calls, (std::vector<std::string>{"reload remote"}));
}

}  // namespace
}  // namespace corvane
