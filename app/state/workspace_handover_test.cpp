#include <gtest/gtest.h>

#include "app/state/desk_test_support.h"
#include "app/state/state_test_support.h"
#include "app/state/workspace_state.h"
#include "app/state/workspace_test_support.h"

namespace corvane {
namespace {

using desk_test::FakeDeskService;
using state_test::MemoryStore;
using workspace_test::WorkspaceRig;
using Pair = std::pair<std::string, std::string>;

struct HandoverTest : ::testing::Test {
  FakeLoop loop;
  MemoryStore document;
  WorkspaceRig rig{loop, document};
  WorkspaceState& w = rig.workspace;
  FakeDeskService service;

  void handoff(const std::string& toMachine, const std::string& toAgent) {
    w.handoffTerminalPane("m1", "a1", toMachine, toAgent).ignore();
    loop.runUntilIdle();
  }
};

TEST_F(HandoverTest, ATerminalHandedToAnotherMachineTakesThePaneAlong) {
  rig.place("m1", "a1");
  rig.place("m1", "b");
  TerminalPanePtr pane = w.activeSwarm().panes[0];
  pane->sharedOwnerName = "Old owner";
  w.newSwarm({.name = "Other"});
  rig.host.addAgent("m2", "a2");
  rig.host.giveTerminals("m2", false);

  handoff("m2", "a2");
  EXPECT_EQ(pane->machineId, "m2");
  EXPECT_EQ(pane->agentId, std::optional<std::string>("a2"));
  EXPECT_FALSE(pane->sharedOwnerName);
  EXPECT_EQ(w.activeSwarmId(), "swarm-1");  // its tab is selected
  EXPECT_EQ(w.focusedPaneId(), pane->id);
  EXPECT_EQ(w.selectedMachineId(), std::optional<std::string>("m2"));
  EXPECT_TRUE(pane->session);  // attached on the new machine
  EXPECT_EQ(rig.host.followed, (std::vector<Pair>{{"m2", "a2"}}));
  EXPECT_EQ(rig.host.removed, (std::vector<Pair>{{"m1", "a1"}}));
}

TEST_F(HandoverTest, AHandOffThatCannotLandShowsWhyAndChangesNothing) {
  struct Case {
    const char* name;
    bool machineKnown;
    const char* banner;
  };
  const Case cases[] = {
      {"machine not in this window", false, "The machine the terminal opened on is not in this window."},
      {"agent never appears", true, "m2 opened a terminal, but it has not appeared yet."},
  };
  for (const Case& c : cases) {
    FakeLoop caseLoop;
    MemoryStore caseDocument;
    WorkspaceRig r{caseLoop, caseDocument};
    r.place("m1", "a1");
    if (c.machineKnown) r.host.machines.insert("m2");
    r.workspace.handoffTerminalPane("m1", "a1", "m2", "a2").ignore();
    caseLoop.runUntilIdle();
    EXPECT_EQ(r.workspace.workspaceBanner(), std::optional<std::string>(c.banner)) << c.name;
    EXPECT_FALSE(r.workspace.workspaceBannerRetry()) << c.name;
    EXPECT_EQ(r.workspace.activeSwarm().panes[0]->machineId, "m1") << c.name;
    EXPECT_TRUE(r.host.removed.empty()) << c.name;
  }
}

TEST_F(HandoverTest, ASuccessorTakesOverPanesTitlesAndDeskIdentity) {
  w.useDesk(service);
  w.allowDesk(true);
  rig.place("m1", "a1");
  w.newSwarm({.name = "Mixed"});
  rig.place("m1", "a1");
  rig.place("m1", "b");
  loop.runUntilIdle();
  ASSERT_TRUE(w.desk()->joined());
  const std::string onlyOld = w.swarms()[0]->id;
  const std::string mixed = w.swarms()[1]->id;
  w.swarms()[1]->titleMachineId = "m1";
  w.swarms()[1]->titleAgentId = "a1";
  TerminalPanePtr pane = w.swarms()[0]->panes[0];

  w.handOverViews("m1", "a1", "a9").ignore();
  loop.runUntilIdle();
  EXPECT_EQ(pane->agentId, std::optional<std::string>("a9"));
  EXPECT_FALSE(pane->session);
  EXPECT_EQ(w.swarms()[1]->titleAgentId, std::optional<std::string>("a9"));
  EXPECT_NE(w.swarms()[0]->id, onlyOld);  // only the old agent's panes: a new desk id
  EXPECT_TRUE(isDeskId(w.swarms()[0]->id));
  EXPECT_EQ(w.swarms()[1]->id, mixed);
  EXPECT_EQ(w.activeSwarmId(), mixed);

  // An agent whose close is pending keeps its panes.
  rig.host.pendingAgents.insert("a9");
  w.handOverViews("m1", "a9", "a10").ignore();
  loop.runUntilIdle();
  EXPECT_EQ(pane->agentId, std::optional<std::string>("a9"));
}

TEST(TerminalThemeColours, SixLowerCaseHexDigitsEach) {
  EXPECT_EQ(terminalThemeColours({0xffffff, 0x0a0b0c}),
            (boost::json::object{{"background", "#ffffff"}, {"foreground", "#0a0b0c"}}));
  EXPECT_EQ(terminalThemeColours({0x0000ff, 0xABCDEF}),
            (boost::json::object{{"background", "#0000ff"}, {"foreground", "#abcdef"}}));
}

TEST_F(HandoverTest, TheThemeGoesToEveryConnectedMachineAndAFailureStopsNoOther) {
  w.announceTerminalThemeEverywhere();
  EXPECT_TRUE(rig.host.daemonRequests.empty());  // no colours given yet
  w.setTerminalThemeColours([] { return std::optional(TerminalColours{0x101010, 0xeeeeee}); });
  rig.host.connected = {"m1", "m2", "m3"};
  rig.host.failingMachines = {"m2"};
  w.announceTerminalThemeEverywhere();
  loop.runUntilIdle();
  ASSERT_EQ(rig.host.daemonRequests.size(), 3u);
  EXPECT_EQ(rig.host.daemonRequests[2].machineId, "m3");
  EXPECT_EQ(rig.host.daemonRequests[2].type, "theme_set");
  EXPECT_EQ(rig.host.daemonRequests[2].payload.at("background"), "#101010");
}

}  // namespace
}  // namespace corvane
