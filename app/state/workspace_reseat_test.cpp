#include <gtest/gtest.h>

#include "app/state/state_test_support.h"
#include "app/state/workspace_state.h"
#include "app/state/workspace_test_support.h"

namespace corvane {
namespace {

using state_test::MemoryStore;
using workspace_test::WorkspaceRig;

struct ReseatTest : ::testing::Test {
  FakeLoop loop;
  MemoryStore document;
  WorkspaceRig rig{loop, document};
  WorkspaceState& w = rig.workspace;

  std::optional<bool> reseat(const std::string& from, const std::string& to) {
    auto seating = w.reseatDesk(from, to);
    loop.runUntilIdle();
    return seating.isComplete() ? std::optional(seating.value()) : std::nullopt;
  }
};

TEST_F(ReseatTest, PanesLeftUnderThisComputersOwnId) {
  rig.place("known", "a");
  Swarm& tab = w.activeSwarm();
  tab.panes.push_back(std::make_shared<TerminalPane>(90, "ABCD-1234", "g1"));
  struct Case {
    std::optional<std::string> machineId;
    std::optional<std::string> computerId;
    std::optional<std::string> stranded;
  };
  const Case cases[] = {
      {"m-new", "abcd1234", "ABCD-1234"},
      {"m-new", "", std::nullopt},
      {std::nullopt, "abcd1234", std::nullopt},
      {"abcd-1234", "ABCD1234", std::nullopt},  // the same id but for case and hyphens
      {"m-new", "known", std::nullopt},         // a known machine is not stranded
  };
  for (const Case& c : cases) {
    EXPECT_EQ(w.strandedGuestTiles(c.machineId, c.computerId), c.stranded)
        << c.machineId.value_or("-") << " " << c.computerId.value_or("-");
  }
}

TEST_F(ReseatTest, TheSavedPanesComeBackUnderTheNewIdAndAFailedMoveKeepsTheTabs) {
  rig.place("old", "a1");
  rig.place("old", "a2");
  w.newSwarm({.name = "Second"});
  rig.place("old", "a3");
  rig.host.addAgent("new", "a1");
  EXPECT_EQ(reseat("old", "new"), true);
  ASSERT_EQ(w.swarms().size(), 2u);
  for (const TerminalPanePtr& p : w.allPanes()) EXPECT_EQ(p->machineId, "new");
  EXPECT_EQ(w.activeSwarm().name, "Second");
  EXPECT_EQ(document.values.at("local_machine_id"), "new");
  EXPECT_TRUE(w.closedHistory().empty());

  document.failWrites = true;
  EXPECT_EQ(reseat("new", "newer"), false);
  EXPECT_EQ(w.workspaceBanner(), std::optional<std::string>("Could not restore this computer’s saved workspace. Try again."));
  EXPECT_TRUE(w.workspaceBannerRetry());
  EXPECT_EQ(w.allPanes().size(), 3u);
  EXPECT_EQ(w.allPanes()[0]->machineId, "new");
}

TEST_F(ReseatTest, ASignInBetweenDropsTheReseat) {
  rig.place("old", "a1");
  auto seating = w.reseatDesk("old", "new");
  ++rig.host.epochValue;
  loop.runUntilIdle();
  ASSERT_TRUE(seating.isComplete());
  EXPECT_FALSE(seating.value());
  EXPECT_EQ(w.allPanes().at(0)->machineId, "old");
}

}  // namespace
}  // namespace corvane
