#include <gtest/gtest.h>

#include "app/state/state_test_support.h"
#include "app/state/workspace_state.h"
#include "app/state/workspace_test_support.h"

namespace corvane {
namespace {

using state_test::MemoryStore;
using workspace_test::WorkspaceRig;

const std::string kA(32, 'a');
const std::string kB(32, 'b');

DeskTab onDesk(const std::string& id, std::vector<std::string> agents, std::optional<DeskLayout> layout = std::nullopt) {
  DeskTab t{id, "Desk " + id.substr(0, 1), true, {}, std::move(layout)};
  for (auto& a : agents) t.panes.push_back({"m", std::move(a)});
  return t;
}

struct ReconcileTest : ::testing::Test {
  FakeLoop loop;
  MemoryStore document;
  WorkspaceRig rig{loop, document};
  WorkspaceState& w = rig.workspace;

  // Local tabs kA and kB as the desk last had them.
  std::vector<DeskTab> seed(std::vector<std::string> a, std::vector<std::string> b) {
    for (const auto& agent : a) rig.host.addAgent("m", agent);
    for (const auto& agent : b) rig.host.addAgent("m", agent);
    std::vector<DeskTab> desk{onDesk(kA, std::move(a)), onDesk(kB, std::move(b))};
    w.deskReconcile(desk, {}, true);
    loop.runUntilIdle();
    return desk;
  }
  std::vector<std::string> agentsIn(const std::string& id) const {
    std::vector<std::string> out;
    for (const TerminalPanePtr& p : w.swarmById(id)->panes) out.push_back(p->agentId.value_or("viewer"));
    return out;
  }
};

TEST_F(ReconcileTest, TheFirstStateBuildsTheTabs) {
  seed({"x", "y"}, {"z"});
  // The ordinary tab the desk does not hold leaves.
  EXPECT_EQ(workspace_test::tabIdsOf(w), (std::vector<std::string>{kA, kB}));
  EXPECT_EQ(agentsIn(kA), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(w.swarmById(kA)->name, "Desk a");
}

TEST_F(ReconcileTest, ATabClosedElsewhereGoesUnlessAnAgentIsStarting) {
  auto previous = seed({"x", "y"}, {"z"});
  rig.host.pendingAgents = {"y"};
  w.deskReconcile({onDesk(kB, {"z"})}, previous, false);
  ASSERT_TRUE(w.swarmById(kA));
  EXPECT_EQ(agentsIn(kA), (std::vector<std::string>{"y"}));
  rig.host.pendingAgents.clear();
  w.deskReconcile({onDesk(kB, {"z"})}, {onDesk(kB, {"z"})}, false);
  EXPECT_FALSE(w.swarmById(kA));
}

TEST_F(ReconcileTest, AnAgentMovedBetweenTabsKeepsItsPane) {
  auto previous = seed({"x", "y"}, {"z"});
  TerminalPanePtr y = w.swarmById(kA)->panes[1];
  w.deskReconcile({onDesk(kA, {"x"}), onDesk(kB, {"z", "y"})}, previous, false);
  EXPECT_EQ(w.swarmById(kB)->panes[1], y);
  EXPECT_EQ(agentsIn(kA), (std::vector<std::string>{"x"}));
}

TEST_F(ReconcileTest, NewDeskPanesGoAfterTheirDeskNeighbour) {
  auto previous = seed({"x", "z"}, {});
  Swarm& tab = *w.swarmById(kA);
  auto viewer = std::make_shared<TerminalPane>(500, "m", std::nullopt, PaneKind::web);
  tab.panes.insert(tab.panes.begin() + 1, viewer);
  rig.host.addAgent("m", "y");
  w.deskReconcile({onDesk(kA, {"x", "y", "z"}), onDesk(kB, {})}, previous, false);
  EXPECT_EQ(agentsIn(kA), (std::vector<std::string>{"x", "y", "viewer", "z"}));
}

TEST_F(ReconcileTest, TheDesksOrderWinsOnlyWhenItChanged) {
  auto previous = seed({"x", "y"}, {});
  w.selectSwarm(kA);
  w.leaveRailLayout();
  w.togglePinPane(w.swarmById(kA)->panes[0]->id);  // x pinned where it is
  std::vector<DeskTab> swapped{onDesk(kA, {"y", "x"}), onDesk(kB, {})};
  w.deskReconcile(swapped, previous, false);
  EXPECT_EQ(agentsIn(kA), (std::vector<std::string>{"y", "x"}));
  const Swarm& tab = *w.swarmById(kA);
  EXPECT_EQ(tab.pinnedSlots.at(tab.panes[1]->id), 1);
  // Unchanged on the desk, reordered here: left alone.
  w.reorderPane(tab.panes[0]->id, tab.panes[1]->id);
  w.deskReconcile(swapped, swapped, false);
  EXPECT_EQ(agentsIn(kA), (std::vector<std::string>{"x", "y"}));
}

TEST_F(ReconcileTest, DeskLayouts) {
  auto previous = seed({"x", "y"}, {});
  Swarm& tab = *w.swarmById(kA);
  tab.presets[2] = PanePreset::rows;
  // At the join an empty desk layout leaves the local one.
  w.deskReconcile({onDesk(kA, {"x", "y"}), onDesk(kB, {})}, {}, true);
  EXPECT_EQ(tab.presets.at(2), PanePreset::rows);
  // A layout set elsewhere is applied, skipping entries it cannot use.
  DeskLayout set{{{"1", "rows"}, {"65", "cols3"}, {"3", "hexagons"}, {"2", "columns"}, {"4", "fourColumns"}},
                 {{"2:manual", {{0, 0, 0.3, 1}, {0.3, 0, 1, 1}}}}};
  int64_t revision = w.layoutRevision();
  std::vector<DeskTab> laidOut{onDesk(kA, {"x", "y"}, set), onDesk(kB, {})};
  w.deskReconcile(laidOut, previous, false);
  EXPECT_EQ(tab.presets, (std::map<int, PanePreset>{{2, PanePreset::columns}, {4, PanePreset::cols4}}));
  ASSERT_TRUE(tab.manualLayout());
  EXPECT_EQ(tab.manualLayout()->rects()[0].right, 0.3);
  EXPECT_EQ(w.layoutRevision(), revision + 1);
  // Cleared elsewhere after the join: cleared here.
  w.deskReconcile({onDesk(kA, {"x", "y"}), onDesk(kB, {})}, laidOut, false);
  EXPECT_TRUE(tab.presets.empty());
  EXPECT_TRUE(tab.arrangements.empty());
}

TEST_F(ReconcileTest, EmptyDesksLeaveOneDefaultTabAndTheActiveTabFollows) {
  auto previous = seed({"x"}, {"z"});
  w.selectSwarm(kB);
  w.closeSwarm("swarm-1").ignore();
  loop.runUntilIdle();
  w.deskReconcile({onDesk(kA, {"x"})}, previous, false);
  EXPECT_EQ(w.activeSwarmId(), kA);
  EXPECT_FALSE(w.focusClaimsInput());
  w.deskReconcile({}, {onDesk(kA, {"x"})}, false);
  ASSERT_EQ(w.swarms().size(), 1u);
  EXPECT_TRUE(w.swarms()[0]->isEmptyStarter());
}

TEST_F(ReconcileTest, PinsSettleOnTheirSlots) {
  seed({"x", "y", "z"}, {});
  Swarm& tab = *w.swarmById(kA);
  w.leaveRailLayout();
  tab.pinnedSlots = {{tab.panes[2]->id, 0}, {tab.panes[0]->id, 7}};
  w.settlePins(tab);
  EXPECT_EQ(agentsIn(kA), (std::vector<std::string>{"z", "x", "y"}));
}

}  // namespace
}  // namespace corvane
