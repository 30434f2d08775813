#include "app/state/agent_started_children.h"

#include <gtest/gtest.h>

#include "app/state/agents_test_support.h"
#include "app/state/terminal_pane.h"

namespace corvane {
namespace {

using testing::agentOf;

const WallTime kNow = WallTime(std::chrono::seconds(1'800'000'000));

Agent childOf(const std::string& id, const std::string& parent, WallTime createdAt = kNow) {
  Agent a = agentOf(id, "s-" + id);
  a.parentAgentId = parent;
  a.createdAt = createdAt;
  return a;
}

SwarmPtr tabWith(const std::string& id, const std::vector<std::string>& agentIds, std::string kind = kCorvaneTabKind) {
  auto tab = std::make_shared<Swarm>(id, std::move(kind));
  int paneId = 1;
  for (const std::string& agentId : agentIds) tab->panes.push_back(std::make_shared<TerminalPane>(paneId++, "m1", agentId));
  return tab;
}

TEST(StartedChildPlacementTest, BesideTheParentInTheFirstTabWithRoom) {
  std::vector<std::string> full(63, "other");
  full.push_back("p");
  std::vector<std::string> roomy(62, "other");
  roomy.push_back("p");
  struct Case {
    std::string name;
    Agent child;
    std::vector<SwarmPtr> tabs;
    std::optional<std::string> tab;  // none: not placed
    int paneId = 0;
  };
  Agent stopped = childOf("c", "p");
  stopped.status = "stopped";
  Agent noTerminal = childOf("c", "p");
  noTerminal.terminalAvailable = false;
  Agent failed = childOf("c", "p");
  failed.launchState = "failed";
  Agent ownParent = childOf("c", "c");
  Agent noTime = childOf("c", "p");
  noTime.createdAt.reset();
  std::vector<Case> cases = {
      {"beside the parent", childOf("c", "p"), {tabWith("t1", {"x", "p"})}, "t1", 2},
      {"first tab with the parent", childOf("c", "p"), {tabWith("t1", {"x"}), tabWith("t2", {"p"}), tabWith("t3", {"p"})},
       "t2", 1},
      {"300 s old", childOf("c", "p", kNow - std::chrono::seconds(300)), {tabWith("t1", {"p"})}, "t1", 1},
      {"older", childOf("c", "p", kNow - std::chrono::seconds(301)), {tabWith("t1", {"p"})}, std::nullopt},
      {"already shown", childOf("c", "p"), {tabWith("t1", {"p"}), tabWith("t2", {"c"})}, std::nullopt},
      {"parent only in a full tab", childOf("c", "p"), {tabWith("t1", full)}, std::nullopt},
      {"63 panes", childOf("c", "p"), {tabWith("t1", roomy)}, "t1", 63},
      {"parent only in another kind of tab", childOf("c", "p"), {tabWith("t1", {"p"}, kSuperTabKind)}, std::nullopt},
      {"stopped", stopped, {tabWith("t1", {"p"})}, std::nullopt},
      {"no terminal", noTerminal, {tabWith("t1", {"p"})}, std::nullopt},
      {"launch failed", failed, {tabWith("t1", {"p"})}, std::nullopt},
      {"its own parent", ownParent, {tabWith("t1", {"c"})}, std::nullopt},
      {"no creation time", noTime, {tabWith("t1", {"p"})}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto at = startedChildPlacement(c.child, "m1", kNow, c.tabs);
    ASSERT_EQ(at.has_value(), c.tab.has_value()) << c.name;
    if (at) {
      EXPECT_EQ(at->tabId, *c.tab) << c.name;
      EXPECT_EQ(at->parentPaneId, c.paneId) << c.name;
    }
  }
}

class StartedChildrenTest : public testing::AgentsFixture {
 protected:
  AgentsState& opener() {
    if (!opener_) {
      AgentsNeighbours n = hooks();
      n.openedThisRun = [this](const std::string& m, const std::string& a) { return opened.contains(m + "/" + a); };
      n.placeStartedChild = [this](const Agent& child, const std::string& m, WallTime) {
        placedChildren.push_back(m + "/" + child.id);
        return readyVoid();
      };
      opener_ = std::make_unique<AgentsState>(machines, std::move(n));
    }
    return *opener_;
  }
  void listOn(const std::string& machineId, std::vector<Agent> list) {
    opener().replaceAgents(*opener().stateOf(machineId), std::move(list));
  }
  void TearDown() override {
    if (opener_) opener_->dispose();
    AgentsFixture::TearDown();
  }
  Agent liveChild(const std::string& id) { return childOf(id, "p", loop.clock().wallNow()); }

  std::set<std::string> opened;
  std::vector<std::string> placedChildren;

 private:
  std::unique_ptr<AgentsState> opener_;
};

TEST_F(StartedChildrenTest, OnlyChildrenReportedAfterTheFirstListOpenOnce) {
  listOn("remote", {agentOf("p", "s-p"), liveChild("c1")});
  EXPECT_TRUE(placedChildren.empty());
  listOn("remote", {agentOf("p", "s-p"), liveChild("c1"), liveChild("c2")});
  EXPECT_EQ(placedChildren, (std::vector<std::string>{"remote/c2"}));
  listOn("remote", {agentOf("p", "s-p"), liveChild("c1"), liveChild("c2")});
  EXPECT_EQ(placedChildren, (std::vector<std::string>{"remote/c2"}));
}

TEST_F(StartedChildrenTest, AChildNotLiveYetOpensOnceItIs) {
  listOn("remote", {agentOf("p", "s-p")});
  Agent starting = liveChild("c1");
  starting.terminalAvailable = false;
  listOn("remote", {agentOf("p", "s-p"), starting});
  EXPECT_TRUE(placedChildren.empty());
  listOn("remote", {agentOf("p", "s-p"), liveChild("c1")});
  EXPECT_EQ(placedChildren, (std::vector<std::string>{"remote/c1"}));
}

TEST_F(StartedChildrenTest, NeverOnASharedMachineNorWhenOpenedThisRun) {
  machines.table["remote"].shared = true;
  listOn("remote", {agentOf("p", "s-p")});
  listOn("remote", {agentOf("p", "s-p"), liveChild("c1")});
  opened.insert("own/c2");
  listOn("own", {agentOf("p", "s-p")});
  listOn("own", {agentOf("p", "s-p"), liveChild("c2")});
  EXPECT_TRUE(placedChildren.empty());
}

}  // namespace
}  // namespace corvane
