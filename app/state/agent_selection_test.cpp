#include "app/state/agent_selection.h"

#include <gtest/gtest.h>

#include "app/state/state_test_support.h"
#include "app/state/terminal_pane.h"
#include "app/state/workspace_test_support.h"

namespace corvane {
namespace {

TEST(AgentSelectionTest, FocusesTheShownAgentOrAddsIt) {
  FakeLoop loop;
  state_test::MemoryStore document;
  workspace_test::WorkspaceRig rig{loop, document};
  WorkspaceState& w = rig.workspace;
  AgentMachineState machine("m1");
  rig.place("m1", "a1");
  rig.place("m1", "a2");
  ASSERT_EQ(w.focusedPane()->agentId, "a2");

  selectAgent(w, &machine, "m1", "a1").ignore();
  loop.runUntilIdle();
  EXPECT_EQ(w.focusedPane()->agentId, "a1");
  EXPECT_EQ(machine.paneAgentId, "a1");
  EXPECT_EQ(w.selectedMachineId(), "m1");

  rig.host.addAgent("m1", "a3");
  const std::size_t panes = w.activeSwarm().panes.size();
  selectAgent(w, &machine, "m1", "a3").ignore();
  loop.runUntilIdle();
  EXPECT_EQ(w.activeSwarm().panes.size(), panes + 1);
  EXPECT_TRUE(w.paneOfAgent("m1", "a3"));
}

}  // namespace
}  // namespace corvane
