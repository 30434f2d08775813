#include <gtest/gtest.h>

#include "app/state/state_test_support.h"
#include "app/state/workspace_test_support.h"

namespace corvane {
namespace {

using state_test::MemoryStore;
using workspace_test::WorkspaceRig;

struct CloseRig {
  CloseRig() {
    rig.workspace.setSessionCloseReview(
        [this](std::vector<StopCandidate> candidates, std::optional<std::string> tabName,
               std::function<bool(const std::string&, const std::string&)>) -> Future<bool> {
          reviews.push_back({candidates, tabName});
          if (reviewFails) return Future<bool>::failed(std::runtime_error("dialog gone"));
          if (holdReview) return held.future();
          return Future<bool>::ready(reviewAnswer);
        });
  }
  // A running agent whose session may be closed.
  void placeRunning(const std::string& agentId) {
    rig.place("m1", agentId);
    rig.host.agents[{"m1", agentId}].closeSupported = true;
  }
  std::vector<std::string> agentsOfActiveTab() const {
    std::vector<std::string> out;
    for (const TerminalPanePtr& p : w.activeSwarm().panes) out.push_back(p->agentId.value_or(""));
    return out;
  }

  FakeLoop loop;
  MemoryStore document;
  WorkspaceRig rig{loop, document};
  WorkspaceState& w = rig.workspace;
  struct Review {
    std::vector<StopCandidate> candidates;
    std::optional<std::string> tabName;
  };
  std::vector<Review> reviews;
  bool reviewAnswer = true, reviewFails = false, holdReview = false;
  Completer<bool> held;
};

TEST(CloseRequestTest, APaneClosesAfterTheReviewOfTheSessionsItLeaves) {
  struct Case {
    const char* name;
    std::function<void(CloseRig&)> setUp;
    size_t candidates;
    std::vector<std::string> left;  // the active tab's agents afterwards
    bool banner = false;
  };
  const Case cases[] = {
      {"review agrees", {}, 1, {"a1"}},
      {"review refuses", [](CloseRig& r) { r.reviewAnswer = false; }, 1, {"a1", "a2"}},
      {"review fails", [](CloseRig& r) { r.reviewFails = true; }, 1, {"a1", "a2"}, true},
      {"no review installed", [](CloseRig& r) { r.w.setSessionCloseReview(nullptr); }, 0, {"a1", "a2"}},
      {"agent already stopped", [](CloseRig& r) { r.rig.host.agents[{"m1", "a2"}].status = "stopped"; }, 0, {"a1"}},
      {"agent cannot close", [](CloseRig& r) { r.rig.host.agents[{"m1", "a2"}].closeSupported = false; }, 0, {"a1"}},
      {"no terminal", [](CloseRig& r) { r.rig.host.agents[{"m1", "a2"}].terminalAvailable = false; }, 0, {"a1"}},
      {"the built-in monitor", [](CloseRig& r) { r.rig.host.agents[{"m1", "a2"}].wyl = "ombrix/corvane-monitor"; }, 0,
       {"a1"}},
      {"leads a Swarm project",
       [](CloseRig& r) {
         r.w.setLeadProtection([](const std::string& machineId, const std::string& agentId) {
           return machineId == "m1" && agentId == "a2" ? std::optional<std::string>("Leads Build") : std::nullopt;
         });
       },
       0, {"a1"}},
      {"machine shared from another account",
       [](CloseRig& r) { r.rig.host.terminalMachines["m1"].sharedWithUser = true; }, 0, {"a1"}},
      {"also shown in another tab",
       [](CloseRig& r) {
         const std::string here = r.w.activeSwarmId();
         r.w.newSwarm({.name = "Other"});
         r.rig.place("m1", "a2");
         r.w.selectSwarm(here);
       },
       0, {"a1"}},
      {"a close guard says no",
       [](CloseRig& r) { r.w.focusedPane()->closeGuard = [] { return Future<bool>::ready(false); }; }, 0,
       {"a1", "a2"}},
  };
  for (const Case& c : cases) {
    CloseRig r;
    r.placeRunning("a1");
    r.placeRunning("a2");
    if (c.setUp) c.setUp(r);
    r.w.requestClosePane(*r.w.focusedPaneId()).ignore();
    r.loop.runUntilIdle();
    const size_t offered = r.reviews.empty() ? 0 : r.reviews[0].candidates.size();
    EXPECT_EQ(offered, c.candidates) << c.name;
    if (offered) {
      EXPECT_EQ(r.reviews[0].candidates[0].agent.id, "a2") << c.name;
    }
    EXPECT_EQ(r.agentsOfActiveTab(), c.left) << c.name;
    EXPECT_EQ(r.w.workspaceBanner(), c.banner ? std::optional<std::string>(kCloseUnsafeBanner) : std::nullopt)
        << c.name;
    EXPECT_FALSE(r.w.closingView("m1", "a2")) << c.name;
  }
}

TEST(CloseRequestTest, ASecondRequestJoinsTheRunningOne) {
  CloseRig r;
  r.placeRunning("a1");
  r.placeRunning("a2");
  r.holdReview = true;
  const int pane = *r.w.focusedPaneId();
  r.w.requestClosePane(pane).ignore();
  r.w.requestClosePane(pane).ignore();
  r.loop.runUntilIdle();
  EXPECT_EQ(r.reviews.size(), 1u);
  EXPECT_TRUE(r.w.closingView("m1", "a2"));
  r.held.complete(true);
  r.loop.runUntilIdle();
  EXPECT_EQ(r.agentsOfActiveTab(), std::vector<std::string>{"a1"});
  EXPECT_FALSE(r.w.closingView("m1", "a2"));
  EXPECT_EQ(r.w.closedHistory().size(), 1u);  // one removal, one closed agent
}

TEST(CloseRequestTest, ATabClosesOnlyWithThePanesItHeldWhenAsked) {
  CloseRig r;
  r.placeRunning("a1");
  r.placeRunning("a2");
  const std::string id = r.w.activeSwarmId();
  r.holdReview = true;
  r.w.requestCloseSwarm(id).ignore();
  r.loop.runUntilIdle();
  ASSERT_EQ(r.reviews.size(), 1u);
  EXPECT_EQ(r.reviews[0].candidates.size(), 2u);
  EXPECT_EQ(r.reviews[0].tabName, r.w.activeSwarm().name);
  r.rig.place("m1", "a3");  // the tab changed while the user was asked
  r.held.complete(true);
  r.loop.runUntilIdle();
  EXPECT_TRUE(r.w.swarmById(id));

  CloseRig again;
  again.placeRunning("a1");
  const std::string tab = again.w.activeSwarmId();
  again.w.requestCloseSwarm(tab).ignore();
  again.loop.runUntilIdle();
  EXPECT_FALSE(again.w.swarmById(tab));
}

TEST(CloseRequestTest, WhetherACloseMayStopAnAgent) {
  CloseRig r;
  r.placeRunning("a1");
  r.placeRunning("a2");
  Swarm& tab = r.w.activeSwarm();
  const std::vector<TerminalPanePtr> both = tab.panes;
  const std::vector<TerminalPanePtr> first{tab.panes[0]};
  EXPECT_TRUE(r.w.canStop("m1", "a1", tab.id, first, false));
  EXPECT_FALSE(r.w.canStop("m1", "a2", tab.id, first, false)) << "not among the closing panes";
  EXPECT_TRUE(r.w.canStop("m1", "a2", tab.id, both, true));
  EXPECT_FALSE(r.w.canStop("m1", "a1", tab.id, first, true)) << "a whole-tab close of part of the tab";
  EXPECT_FALSE(r.w.canStop("m1", "a1", "swarm-gone", first, false));
  const std::string here = tab.id;
  r.w.newSwarm({.name = "Other"});
  r.rig.place("m1", "a1");
  EXPECT_FALSE(r.w.canStop("m1", "a1", here, first, false)) << "shown in another tab";
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(MovePaneTest, APaneMovesWithItsViewersIntoAnotherTab) {
  struct Case {
    const char* name;
    bool destinationShowsAgent;
    std::vector<std::string> destination;  // pane agents (viewers as "web") afterwards
    std::optional<std::string> focused;    // the destination's focused agent afterwards
  };
  const Case cases[] = {
      {"into a tab without the agent", false, {"b1", "a1", "web"}, "a1"},
      {"into a tab that shows it already", true, {"b1", "a1"}, "b1"},
  };
  for (const Case& c : cases) {
    CloseRig r;
    r.rig.place("m1", "a1");
    r.rig.place("m1", "a2");
    Swarm& source = r.w.activeSwarm();
    const std::string sourceId = source.id;
    auto viewer = std::make_shared<TerminalPane>(900, "m1", std::nullopt, PaneKind::web);
    viewer->ownerAgentId = "a1";
    source.panes.push_back(viewer);
    const int paneId = source.panes[0]->id;
    r.w.newSwarm({.name = "Dest"});
    const std::string destId = r.w.activeSwarmId();
    r.rig.place("m1", "b1");
    if (c.destinationShowsAgent) r.rig.place("m1", "a1");
    r.w.focusPane(r.w.activeSwarm().panes[0]->id);
    r.w.selectSwarm(sourceId);

    ASSERT_TRUE(r.w.movePaneToSwarm(paneId, destId, sourceId)) << c.name;
    EXPECT_EQ(r.w.activeSwarmId(), destId) << c.name;
    std::vector<std::string> agents;
    for (const TerminalPanePtr& p : r.w.activeSwarm().panes) agents.push_back(p->agentId.value_or("web"));
    EXPECT_EQ(agents, c.destination) << c.name;
    EXPECT_EQ(r.w.focusedPane()->agentId, c.focused) << c.name;
    std::vector<std::string> left;
    for (const TerminalPanePtr& p : r.w.swarmById(sourceId)->panes) left.push_back(p->agentId.value_or("web"));
    EXPECT_EQ(left, std::vector<std::string>{"a2"}) << c.name;
  }
}

TEST(MovePaneTest, AFullTabOrTheSameTabRefusesTheMove) {
  CloseRig r;
  r.rig.place("m1", "a1");
  const std::string sourceId = r.w.activeSwarmId();
  const int paneId = r.w.activeSwarm().panes[0]->id;
  EXPECT_FALSE(r.w.movePaneToSwarm(paneId, sourceId, sourceId));
  EXPECT_FALSE(r.w.movePaneToSwarm(paneId, "swarm-gone", sourceId));
  r.w.newSwarm({.name = "Full"});
  const std::string fullId = r.w.activeSwarmId();
  for (int i = 0; i < 64; ++i) r.rig.place("m2", "f" + std::to_string(i));
  ASSERT_EQ(r.w.activeSwarm().panes.size(), 64u);
  r.w.selectSwarm(sourceId);
  EXPECT_FALSE(r.w.movePaneToSwarm(paneId, fullId, sourceId));
  EXPECT_EQ(r.w.workspaceBanner(), "That tab holds 64 corvanes. Close one there to move this in.");
  EXPECT_EQ(r.w.activeSwarm().panes.size(), 1u);
  EXPECT_EQ(r.w.activeSwarmId(), sourceId);
}

}  // namespace
}  // namespace corvane
