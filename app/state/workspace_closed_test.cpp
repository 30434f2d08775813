#include <gtest/gtest.h>

#include "app/state/state_test_support.h"
#include "app/state/workspace_state.h"
#include "app/state/workspace_test_support.h"

namespace corvane {
namespace {

using state_test::MemoryStore;
using workspace_test::WorkspaceRig;

struct ClosedWorkTest : ::testing::Test {
  FakeLoop loop;
  MemoryStore document;
  WorkspaceRig rig{loop, document};
  WorkspaceState& w = rig.workspace;

  void close(int paneId) {
    w.closePane(paneId).ignore();
    loop.runUntilIdle();
  }
  void closeTab(const std::string& id) {
    w.closeSwarm(id).ignore();
    loop.runUntilIdle();
  }
  std::vector<std::string> agentsOf(const Swarm& tab) const {
    std::vector<std::string> out;
    for (const TerminalPanePtr& p : tab.panes) out.push_back(p->agentId.value_or("-"));
    return out;
  }
};

TEST_F(ClosedWorkTest, AnUntouchedTabLeavesNoEntryAndTheHistoryKeepsTwentyFour) {
  w.newSwarm({.name = "New Tab", .newTabPage = true});
  closeTab(w.activeSwarmId());
  EXPECT_TRUE(w.closedHistory().empty());
  for (int i = 0; i < 25; ++i) {
    w.newSwarm({.name = "Tab " + std::to_string(i)});
    closeTab(w.activeSwarmId());
  }
  auto history = w.closedHistory();
  ASSERT_EQ(history.size(), 24u);
  EXPECT_EQ(std::get<ClosedSwarm>(history.front()).name, "Tab 24");
  EXPECT_EQ(std::get<ClosedSwarm>(history.back()).name, "Tab 1");
}

TEST_F(ClosedWorkTest, ClosingTheOnlyAgentClosesTheTabWhole) {
  rig.place("m", "a1");
  w.newSwarm({.name = "Work"});
  rig.place("m", "a2");
  close(w.activeSwarm().panes[0]->id);
  EXPECT_FALSE(w.swarmById("swarm-2"));
  ASSERT_EQ(w.closedHistory().size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ClosedSwarm>(w.closedHistory().front()));
}

TEST_F(ClosedWorkTest, AReopenedPaneGetsItsPlaceAndExactLayoutBack) {
  for (const char* a : {"a1", "a2", "a3"}) rig.place("m", a);
  Swarm& tab = w.activeSwarm();
  // Pane 0 on the left, 1 and 2 stacked on the right.
  auto shape = PaneArrangement::make(tilesFor(PanePreset::mainLeft, 3));
  tab.savePaneSizes("3:manual", shape);
  const int middle = tab.panes[1]->id;
  close(middle);
  EXPECT_EQ(agentsOf(tab), (std::vector<std::string>{"a1", "a3"}));
  ASSERT_TRUE(w.canReopenLastClosed());
  EXPECT_TRUE(w.reopenClosed());
  EXPECT_EQ(agentsOf(tab), (std::vector<std::string>{"a1", "a2", "a3"}));
  EXPECT_EQ(tab.manualLayout(), shape);
  EXPECT_EQ(tab.focusedPaneId, tab.panes[1]->id);
  EXPECT_TRUE(w.closedHistory().empty());
  EXPECT_FALSE(w.reopenClosed());
}

TEST_F(ClosedWorkTest, AChangedTabDoesNotGetTheOldLayout) {
  for (const char* a : {"a1", "a2", "a3"}) rig.place("m", a);
  Swarm& tab = w.activeSwarm();
  tab.savePaneSizes("3:manual", PaneArrangement::make(tilesFor(PanePreset::mainLeft, 3)));
  close(tab.panes[1]->id);
  w.setPreset(2, PanePreset::rows);
  EXPECT_TRUE(w.reopenClosed());
  EXPECT_EQ(tab.panes.size(), 3u);
  EXPECT_FALSE(tab.manualLayout());
}

TEST_F(ClosedWorkTest, AnAgentShownElsewhereIsTheSamePaneWhenReopened) {
  rig.place("m", "a1");
  rig.place("m", "a2");
  w.newSwarm({.name = "Other"});
  rig.place("m", "a2");
  w.selectSwarm("swarm-1");
  TerminalPanePtr shared = w.activeSwarm().panes[1];
  close(shared->id);
  EXPECT_TRUE(w.swarmById("swarm-2")->holds(*shared));
  EXPECT_TRUE(w.reopenClosed());
  EXPECT_TRUE(w.swarmById("swarm-1")->holds(*shared));
  EXPECT_EQ(w.allPanes().size(), 2u);
}

TEST_F(ClosedWorkTest, AFullTabRefusesAReopenedPane) {
  for (int i = 0; i < 64; ++i) rig.place("m", "a" + std::to_string(i));
  close(w.activeSwarm().panes[5]->id);
  rig.place("m", "extra");
  EXPECT_FALSE(w.canReopenLastClosed());
  EXPECT_FALSE(w.reopenClosed());
  EXPECT_EQ(w.closedHistory().size(), 1u);
}

TEST_F(ClosedWorkTest, ReopeningTheLastTabDropsItsUntouchedReplacement) {
  rig.place("m", "a1");
  w.renameSwarm("swarm-1", "Mine");
  closeTab("swarm-1");
  EXPECT_EQ(w.activeSwarmId(), "swarm-2");
  EXPECT_TRUE(w.reopenClosed());
  ASSERT_EQ(w.swarms().size(), 1u);
  EXPECT_EQ(w.activeSwarm().id, "swarm-1");
  EXPECT_EQ(w.activeSwarm().name, "Mine");
  EXPECT_EQ(agentsOf(w.activeSwarm()), (std::vector<std::string>{"a1"}));
}

TEST_F(ClosedWorkTest, ATabWhoseIdIsBackGetsOnlyWhatItLacks) {
  rig.place("m", "a1");
  rig.place("m", "a2");
  w.renameSwarm("swarm-1", "Mine");
  w.newSwarm({.name = "Keep"});
  closeTab("swarm-1");
  Swarm& again = w.ensureBackgroundTab("swarm-1", "Again");
  rig.place("m", "a2", {.swarmId = std::string("swarm-1")});
  EXPECT_TRUE(w.reopenClosed());
  EXPECT_EQ(agentsOf(again), (std::vector<std::string>{"a2", "a1"}));
  EXPECT_EQ(w.activeSwarmId(), "swarm-1");
}

TEST_F(ClosedWorkTest, AHostedSwarmOpenElsewhereIsSelected) {
  rig.place("m", "a1");
  Swarm& hosted = w.activeSwarm();
  hosted.kind = kSuperTabKind;
  hosted.superTabId = std::string(24, 'c');
  hosted.name = "Team";
  w.newSwarm({.name = "Keep"});
  closeTab("swarm-1");
  Swarm& again = w.ensureBackgroundTab("other", "Other");
  again.superTabId = std::string(24, 'c');
  EXPECT_TRUE(w.reopenClosed());
  EXPECT_EQ(w.activeSwarmId(), "other");
  EXPECT_TRUE(w.closedHistory().empty());
}

TEST_F(ClosedWorkTest, ADevicesTabStaysClosedOnAViewerDevice) {
  rig.host.viewer = true;
  Swarm& devices = w.ensureBackgroundTab("devices", "Devices");
  devices.kind = kDevicesTabKind;
  devices.presets[2] = PanePreset::columns;  // something to remember
  closeTab("devices");
  ASSERT_EQ(w.closedHistory().size(), 1u);
  EXPECT_FALSE(w.canReopenLastClosed());
  EXPECT_FALSE(w.reopenClosed());
  EXPECT_EQ(w.closedHistory().size(), 1u);
}

TEST_F(ClosedWorkTest, AReopenedStoppedAgentIsResumedAndClaimsItsTerminal) {
  for (const char* a : {"a1", "a2"}) rig.place("m", a);  // no terminals yet
  TerminalPanePtr pane = w.activeSwarm().panes[0];
  close(pane->id);
  rig.host.agents[{"m", "a1"}].status = "stopped";
  rig.host.agents[{"m", "a2"}].status = "stopped";  // open elsewhere: not reopened, not resumed

  ASSERT_TRUE(w.reopenClosed());
  loop.runUntilIdle();
  ASSERT_EQ(rig.host.resumes, (std::vector<std::pair<std::string, std::string>>{{"m", "a1"}}));
  pane = w.activeSwarm().panes[0];
  ASSERT_EQ(pane->agentId, std::optional<std::string>("a1"));
  rig.host.giveTerminals("m", false);
  EXPECT_FALSE(pane->session);  // waits for the resume
  rig.host.resumeAnswers[0]->complete(ResumeOutcome{});
  loop.runUntilIdle();
  ASSERT_TRUE(pane->session);
  EXPECT_FALSE(pane->claimOnAttach);

  // A pane whose session is still open keeps the claim for its next attach.
  w.openSavedPane(pane->id).ignore();
  rig.host.resumeAnswers.at(1)->complete(ResumeOutcome{});
  loop.runUntilIdle();
  EXPECT_TRUE(pane->claimOnAttach);
}

TEST_F(ClosedWorkTest, AFailedResumeShowsItsTextAndALateOneIsDropped) {
  for (const char* a : {"a1", "a2"}) rig.place("m", a);
  close(w.activeSwarm().panes[0]->id);
  rig.host.agents[{"m", "a1"}].status = "stopped";
  ASSERT_TRUE(w.reopenClosed());
  loop.runUntilIdle();
  rig.host.resumeAnswers.at(0)->complete(ResumeOutcome{"The machine is offline.", false});
  loop.runUntilIdle();
  EXPECT_EQ(w.workspaceBanner(), std::optional<std::string>("The machine is offline."));
  EXPECT_FALSE(w.workspaceBannerRetry());
  EXPECT_EQ(agentsOf(w.activeSwarm()), (std::vector<std::string>{"a1", "a2"}));  // the pane stays

  w.dismissBanner();
  TerminalPanePtr pane = w.activeSwarm().panes[0];
  w.openSavedPane(pane->id).ignore();
  loop.runUntilIdle();
  ++rig.host.epochValue;  // signed out meanwhile
  rig.host.resumeAnswers.at(1)->complete(ResumeOutcome{"Too late.", true});
  loop.runUntilIdle();
  EXPECT_FALSE(w.workspaceBanner());
  EXPECT_FALSE(pane->claimOnAttach);
}

}  // namespace
}  // namespace corvane
