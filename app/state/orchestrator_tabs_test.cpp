#include "app/state/orchestrator_tabs.h"

#include <gtest/gtest.h>

#include "app/state/state_test_support.h"
#include "app/state/swarm.h"
#include "app/state/workspace_test_support.h"

namespace corvane {
namespace {

TEST(OrchestratorTabNameTest, TrimmedCollapsedAndCut) {
  struct Case {
    std::string title;
    std::string name;
  };
  std::vector<Case> cases = {
      {"  Release \t train\n ", "Release train"},
      {"", "Orchestrator"},
      {" \n\t ", "Orchestrator"},
      {std::string(60, 'x'), std::string(48, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(orchestratorTabName(c.title), c.name) << c.title;
}

TEST(OrchestratorTabsTest, OneTabPerProjectAndMachine) {
  FakeLoop loop;
  state_test::MemoryStore document;
  workspace_test::WorkspaceRig rig{loop, document};
  WorkspaceState& w = rig.workspace;
  const std::string first = openOrchestratorTab(w, "m1", "p1", "Release train");
  EXPECT_EQ(w.activeSwarmId(), first);
  EXPECT_EQ(w.activeSwarm().kind, kOrchestratorTabKind);
  EXPECT_EQ(w.activeSwarm().name, "Release train");
  EXPECT_EQ(w.activeSwarm().orchestratorId, "p1");
  EXPECT_EQ(w.activeSwarm().orchestratorMachineId, "m1");
  const std::string other = openOrchestratorTab(w, "m2", "p1", "Release train");  // another machine's
  EXPECT_NE(other, first);
  const std::size_t tabs = w.swarms().size();
  EXPECT_EQ(openOrchestratorTab(w, "m1", "p1", "Renamed"), first);
  EXPECT_EQ(w.swarms().size(), tabs);
  EXPECT_EQ(w.activeSwarmId(), first);
  EXPECT_TRUE(document.values.contains(kSwarmLayoutKey));
}

}  // namespace
}  // namespace corvane
