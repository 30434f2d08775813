#include <gtest/gtest.h>

#include "app/state/state_test_support.h"
#include "app/state/workspace_state.h"
#include "app/state/workspace_test_support.h"

namespace corvane {
namespace {

using state_test::MemoryStore;
using workspace_test::WorkspaceRig;

struct CompanionsTest : ::testing::Test {
  FakeLoop loop;
  MemoryStore document;
  WorkspaceRig rig{loop, document};
  WorkspaceState& w = rig.workspace;

  std::vector<std::string> kinds(const Swarm& tab) const {
    std::vector<std::string> out;
    for (const TerminalPanePtr& p : tab.panes) {
      out.push_back(p->kind == PaneKind::companion ? "companion" : p->agentId.value_or("empty"));
    }
    return out;
  }
};

TEST_F(CompanionsTest, AnUntouchedNewTabBecomesTheCompanionsTab) {
  w.openCompanions();
  ASSERT_EQ(w.swarms().size(), 1u);
  EXPECT_EQ(w.activeSwarm().kind, kCompanionsTabKind);
  EXPECT_EQ(w.activeSwarm().name, "Companions");
}

TEST_F(CompanionsTest, ABusyTabGetsACompanionsTabBesideItAndLaterItIsSelected) {
  rig.place("m", "a");
  w.openCompanions();
  ASSERT_EQ(w.swarms().size(), 2u);
  EXPECT_EQ(w.swarms()[0]->kind, kCorvaneTabKind);
  EXPECT_EQ(w.activeSwarm().kind, kCompanionsTabKind);
  EXPECT_NE(w.activeSwarmId(), w.swarms()[0]->id);
  w.selectSwarm(w.swarms()[0]->id);
  w.openCompanions();
  EXPECT_EQ(w.swarms().size(), 2u);
  EXPECT_EQ(w.activeSwarm().kind, kCompanionsTabKind);
}

TEST_F(CompanionsTest, TheCompanionSitsBesideItsPairedAgentAndLeavesWithTheFeature) {
  w.openCompanions();
  Swarm& tab = w.activeSwarm();
  w.syncCompanionViewer(true, std::string("m"));
  EXPECT_EQ(kinds(tab), (std::vector<std::string>{"companion", "empty"}));
  EXPECT_EQ(tab.focusedPaneId, tab.panes[0]->id);

  rig.host.addAgent("m", "pair");
  w.showCompanionTerminal(std::string("m"), std::string("pair")).ignore();
  loop.runUntilIdle();
  EXPECT_EQ(kinds(tab), (std::vector<std::string>{"companion", "pair"}));
  EXPECT_EQ(tab.panes[0]->ownerAgentId, std::optional<std::string>("pair"));

  // Another pairing drops the old agent's pane.
  rig.host.addAgent("m", "pair2");
  w.showCompanionTerminal(std::string("m"), std::string("pair2")).ignore();
  loop.runUntilIdle();
  EXPECT_EQ(kinds(tab), (std::vector<std::string>{"companion", "pair2"}));

  w.syncCompanionViewer(false, std::nullopt);
  EXPECT_TRUE(tab.panes.empty());
}

}  // namespace
}  // namespace corvane
