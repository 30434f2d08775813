#include <gtest/gtest.h>

#include "app/state/state_test_support.h"
#include "app/state/workspace_state.h"
#include "app/state/workspace_test_support.h"

namespace corvane {
namespace {

using state_test::MemoryStore;
using workspace_test::WorkspaceRig;

struct StoreTabTest : ::testing::Test {
  FakeLoop loop;
  MemoryStore document;
  WorkspaceRig rig{loop, document};
  WorkspaceState& w = rig.workspace;

  void restore(const std::string& swarmsJson, const std::string& activeId) {
    document.values[kSwarmLayoutKey] =
        R"({"version":1,"activeId":")" + activeId + R"(","swarms":)" + swarmsJson + "}";
    rig.restore();
  }
  std::vector<std::string> tabIds() const { return workspace_test::tabIdsOf(w); }
};

TEST_F(StoreTabTest, AnExistingStoreTabIsSelectedNotMadeAgain) {
  restore(R"([{"id":"swarm-1","name":"A","panes":[]},{"id":"s9","kind":"store","name":"Corvane Store","panes":[]}])",
          "swarm-1");
  EXPECT_FALSE(w.storeTabActive());
  w.showStoreTab();
  EXPECT_EQ(w.activeSwarmId(), "s9");
  EXPECT_TRUE(w.storeTabActive());
  EXPECT_EQ(tabIds(), (std::vector<std::string>{"swarm-1", "s9"}));
}

TEST_F(StoreTabTest, AnEmptyStarterTabBecomesTheStoreAndIsSaved) {
  restore(R"([{"id":"swarm-1","name":"A","panes":[]},{"id":"swarm-2","name":"New Tab","panes":[]}])", "swarm-2");
  ASSERT_TRUE(w.activeSwarm().isEmptyStarter());
  w.showStoreTab();
  loop.runUntilIdle();
  EXPECT_EQ(tabIds(), (std::vector<std::string>{"swarm-1", "swarm-2"}));
  EXPECT_EQ(w.activeSwarm().kind, kStoreTabKind);
  EXPECT_EQ(w.activeSwarm().name, kStoreTabName);
  EXPECT_NE(document.values[kSwarmLayoutKey].find(R"("kind":"store")"), std::string::npos)
      << document.values[kSwarmLayoutKey];
}

TEST_F(StoreTabTest, ANewStoreTabSkipsTheNumbersTabsAlreadyHold) {
  restore(R"([{"id":"swarm-1","name":"A","panes":[]},{"id":"swarm-2","name":"B","panes":[]}])", "swarm-1");
  ASSERT_EQ(w.nextSwarmNumber(), 3);
  w.ensureBackgroundTab("swarm-3", "C");
  w.ensureBackgroundTab("swarm-4", "D");
  w.showStoreTab();
  EXPECT_EQ(w.activeSwarmId(), "swarm-5");
  EXPECT_TRUE(w.storeTabActive());
  EXPECT_EQ(w.activeSwarm().name, kStoreTabName);
  EXPECT_EQ(w.nextSwarmNumber(), 6);
}

}  // namespace
}  // namespace corvane
