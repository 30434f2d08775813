#include <gtest/gtest.h>

#include <algorithm>

#include "app/state/agents_test_support.h"

namespace corvane {
namespace {

using namespace corvane::testing;
using std::chrono::milliseconds;
using std::chrono::seconds;

class RecoveryTest : public AgentsFixture {
 protected:
  RecoveryTest() {
    AgentMachineFacts& remote = machines.table["remote"];
    remote.nodeOnline = true;
    remote.tmuxTerminals = true;
  }
  // The fake daemon lists the agent from the `at`-th forced reload on.
  void listOnReload(int at, bool terminal = true) {
    machines.onReload = [this, at, terminal](const std::string& id) {
      if (++reloads == at) list(id, {Agent::fromJson(agentJson("a1", "s1", "fix-login", terminal))});
    };
  }
  int reloadCount() const {
    return static_cast<int>(std::count(machines.calls.begin(), machines.calls.end(), "reload remote"));
  }
  bool called(const std::string& what) const { return std::find(calls.begin(), calls.end(), what) != calls.end(); }

  int reloads = 0;
};

TEST_F(RecoveryTest, ReloadsUntilTheAgentHasATerminalThenAddsItToTheSelectedMachinesTab) {
  selectedMachine = "remote";
  machine("remote").pendingAgentId = "a1";
  listOnReload(3);
  agents().recoverPendingAgent("remote", "a1").ignore();
  EXPECT_TRUE(agents().recoveringPendingAgent("remote"));
  agents().recoverPendingAgent("remote", "a1").ignore();  // one per machine
  loop.advance(seconds(2));
  EXPECT_EQ(reloadCount(), 3);
  EXPECT_FALSE(machine("remote").pendingAgentId);
  EXPECT_TRUE(called("add to tab remote/a1"));
  EXPECT_FALSE(agents().recoveringPendingAgent("remote"));
}

TEST_F(RecoveryTest, WhereThePaneIsThere) {
  // Shown already, or another machine selected: observers are told, nothing is added.
  for (bool shown : {true, false}) {
    calls.clear();
    panes.clear();
    if (shown) panes.insert("remote/a1");
    selectedMachine = shown ? std::optional<std::string>("remote") : std::optional<std::string>("own");
    list("remote", {});
    machine("remote").pendingAgentId = "a1";
    reloads = 0;
    listOnReload(1);
    const int before = notified;
    agents().recoverPendingAgent("remote", "a1").ignore();
    loop.runUntilIdle();
    EXPECT_FALSE(machine("remote").pendingAgentId) << shown;
    EXPECT_FALSE(called("add to tab remote/a1")) << shown;
    EXPECT_GT(notified, before) << shown;
  }
}

TEST_F(RecoveryTest, StopsWhenTheWorldMoves) {
  struct Case {
    const char* what;
    std::function<void()> move;
    int reloadsAfter;
  };
  std::vector<Case> cases = {
      {"no terminal tools on the machine", [this] { machines.table["remote"].tmuxTerminals = false; },
       40},
      {"the machine goes offline", [this] { machines.table["remote"].nodeOnline = false; }, 1},
      {"the pending agent changes", [this] { machine("remote").pendingAgentId = "a2"; }, 1},
      {"a new discovery round", [this] { ++machines.table["remote"].discoveryRound; }, 1},
      {"signed in again", [this] { ++epoch; }, 1},
  };
  for (const Case& c : cases) {
    machines.table["remote"] = connectedMachine("Build box");
    machines.table["remote"].nodeOnline = true;
    machines.table["remote"].tmuxTerminals = true;
    machines.calls.clear();
    list("remote", {});
    machine("remote").pendingAgentId = "a1";
    machines.onReload = nullptr;
    agents().recoverPendingAgent("remote", "a1").ignore();
    loop.runUntilIdle();
    ASSERT_EQ(reloadCount(), 1) << c.what;
    listOnReload(1000);  // the agent never comes with a terminal unless the case lists it
    if (std::string(c.what) == "no terminal tools on the machine") {
      list("remote", {agentOf("a1", "s1")});
      machines.onReload = nullptr;
    }
    c.move();
    loop.advance(seconds(20));
    EXPECT_EQ(reloadCount(), c.reloadsAfter) << c.what;
    EXPECT_FALSE(agents().recoveringPendingAgent("remote")) << c.what;
    if (std::string(c.what) != "the pending agent changes") {
      EXPECT_EQ(machine("remote").pendingAgentId, "a1") << c.what;
    }
  }
}

TEST_F(RecoveryTest, AnOldRecoveryDoesNotEndTheNewOne) {
  machine("remote").pendingAgentId = "a1";
  agents().recoverPendingAgent("remote", "a1").ignore();
  loop.runUntilIdle();
  // A discovery reset forgets the entry; the next sighting starts anew.
  ++machines.table["remote"].discoveryRound;
  agents().forgetPendingAgentRecovery("remote");
  agents().recoverPendingAgent("remote", "a1").ignore();
  loop.advance(milliseconds(250));  // the old one stops at its check
  EXPECT_TRUE(agents().recoveringPendingAgent("remote"));
  loop.advance(seconds(11));  // the new one runs out of tries
  EXPECT_FALSE(agents().recoveringPendingAgent("remote"));
  EXPECT_EQ(machine("remote").pendingAgentId, "a1");
}

TEST_F(RecoveryTest, AwaitingAnAgent) {
  list("remote", {agentOf("a0", "s0")});
  auto listed = agents().awaitAgent("remote", "a0");
  ASSERT_TRUE(listed.isComplete());
  EXPECT_TRUE(listed.value());
  EXPECT_EQ(reloadCount(), 0);

  auto arriving = agents().awaitAgent("remote", "a1");
  EXPECT_EQ(reloadCount(), 1);
  loop.advance(milliseconds(900));
  list("remote", {agentOf("a1", "s1")});
  loop.advance(milliseconds(250));
  ASSERT_TRUE(arriving.isComplete());
  EXPECT_TRUE(arriving.value());

  auto never = agents().awaitAgent("remote", "a9");
  loop.advance(milliseconds(7999));
  EXPECT_FALSE(never.isComplete());
  loop.advance(milliseconds(1));
  ASSERT_TRUE(never.isComplete());
  EXPECT_FALSE(never.value());
  EXPECT_FALSE(agents().awaitAgent("gone", "a1").value());
}

TEST_F(RecoveryTest, OpeningAPreparedAgent) {
  list("remote", {agentOf("a1", "s1")});
  auto unshown = agents().openPreparedAgent("remote", "a1");
  loop.runUntilIdle();
  ASSERT_TRUE(unshown.isComplete());
  EXPECT_FALSE(unshown.value());  // opened, but no pane shows it
  EXPECT_TRUE(called("open open remote/a1"));
  EXPECT_FALSE(called("shown remote/a1"));

  panes.insert("remote/a1");
  auto shown = agents().openPreparedAgent("remote", "a1");
  loop.runUntilIdle();
  ASSERT_TRUE(shown.isComplete());
  EXPECT_TRUE(shown.value());
  EXPECT_TRUE(called("shown remote/a1"));

  calls.clear();
  auto stale = agents().openPreparedAgent("remote", "a2");
  ++epoch;
  list("remote", {agentOf("a1", "s1"), agentOf("a2", "s2")});
  loop.advance(milliseconds(250));
  ASSERT_TRUE(stale.isComplete());
  EXPECT_FALSE(stale.value());
  EXPECT_FALSE(called("open open remote/a2"));
  auto gone = agents().openPreparedAgent("gone", "a1");
  ASSERT_TRUE(gone.isComplete());
  EXPECT_FALSE(gone.value());
}

}  // namespace
}  // namespace corvane
