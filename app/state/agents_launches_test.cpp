#include <gtest/gtest.h>

#include "app/state/agents_loopback_test_support.h"
#include "app/state/agents_test_support.h"

namespace corvane {
namespace {

using testing::AgentsLoopbackFixture;
using testing::agentJson;
using Refusal = fake::FakeAgentHost::Refusal;

json::object heldAgent(const std::string& id, const std::string& name = "fix-login") {
  json::object a = agentJson(id, "s-" + id, name);
  a["launch"] = json::object{{"state", "held"}, {"detail", "Waiting for a free slot."}};
  return a;
}

TEST(HeldLaunchDetailTest, TheAgentsDetailOrTheDefault) {
  Agent held = Agent::fromJson(heldAgent("a1"));
  EXPECT_EQ(heldLaunchDetail(held), "Waiting for a free slot. It starts here when that clears; close this pane to cancel.");
  held.launchDetail.reset();
  EXPECT_EQ(heldLaunchDetail(held),
            "Corvane is not starting it yet. It starts here when that clears; close this pane to cancel.");
}

class HeldLaunchTest : public AgentsLoopbackFixture {
 protected:
  size_t rereads() { return host.requests("agents_list").size(); }
  // Lists the held agent as the daemon does, which arms the watch.
  void listHeld() {
    host.setAgents({heldAgent("a1")});
    agents().replaceAgents(machine(), {Agent::fromJson(heldAgent("a1"))});
  }
  // Advances to just before `delay` and then to it: one re-read at the end,
  // after which the watch is armed again (or not).
  void expectRereadAfter(Duration delay, bool watchedAfter = true) {
    const size_t before = rereads();
    advance(delay - std::chrono::seconds(1));
    EXPECT_EQ(rereads(), before) << "too early";
    loop.advance(std::chrono::seconds(1));
    EXPECT_TRUE(waitFor([&] {
      return rereads() == before + 1 && agents().heldLaunchWatched("machine-1") == watchedAfter;
    })) << "not at " << std::chrono::duration_cast<std::chrono::seconds>(delay).count() << " s";
  }
};

TEST_F(HeldLaunchTest, AnUnchangedListIsReadAgainWithABackOffAndAChangeStartsItAgain) {
  listHeld();
  EXPECT_TRUE(agents().heldLaunchWatched("machine-1"));
  for (int seconds : {3, 6, 12, 24, 30, 30}) expectRereadAfter(std::chrono::seconds(seconds));
  // The daemon renames the held agent: that re-read sees a change.
  host.setAgents({heldAgent("a1", "renamed")});
  expectRereadAfter(std::chrono::seconds(30));
  ASSERT_NE(machine().agent("a1"), nullptr);
  EXPECT_EQ(machine().agent("a1")->name, "renamed");
  expectRereadAfter(std::chrono::seconds(3));
  // Once nothing is held the watch ends.
  host.setAgents({agentJson("a1", "s-a1", "renamed")});
  expectRereadAfter(std::chrono::seconds(6), false);
}

TEST_F(HeldLaunchTest, NoWatchWhileHiddenOrDisconnected) {
  bool active = false;
  // The fixture's hooks plus the lifecycle.
  auto hidden = std::make_unique<AgentsState>(machines, [&] {
    AgentsNeighbours n = hooks();
    n.appActive = [&] { return active; };
    return n;
  }());
  hidden->replaceAgents(*hidden->stateOf("machine-1"), {Agent::fromJson(heldAgent("a1"))});
  EXPECT_FALSE(hidden->heldLaunchWatched("machine-1"));
  active = true;
  machines.table["machine-1"].connected = false;
  hidden->watchHeldLaunches("machine-1");
  EXPECT_FALSE(hidden->heldLaunchWatched("machine-1"));
  machines.table["machine-1"].connected = true;
  hidden->watchHeldLaunches("machine-1");
  EXPECT_TRUE(hidden->heldLaunchWatched("machine-1"));
  hidden->stopAgentSyncTimer("machine-1");
  EXPECT_FALSE(hidden->heldLaunchWatched("machine-1"));
  settle();  // the preview reads of the listed agent end before it goes
  hidden->dispose();
}

class LaunchClaimTest : public testing::AgentsFixture {};

TEST_F(LaunchClaimTest, RestoredPanesStopClaimingTheirLaunch300sAfterStart) {
  int expired = 0;
  AgentsNeighbours n = hooks();
  n.expireLaunchClaim = [&] { ++expired; };
  AgentsState claims(machines, std::move(n));
  claims.armLaunchClaimExpiry();
  loop.advance(std::chrono::seconds(200));
  claims.armLaunchClaimExpiry();  // a later start counts from then
  loop.advance(std::chrono::seconds(299));
  EXPECT_EQ(expired, 0);
  loop.advance(std::chrono::seconds(1));
  EXPECT_EQ(expired, 1);
  claims.dispose();
}

class CancelCreationTest : public AgentsLoopbackFixture {
 protected:
  // A creation the daemon holds: submitted with its hold detail.
  std::shared_ptr<AgentCreationAttempt> heldCreation() {
    auto attempt = std::make_shared<AgentCreationAttempt>();
    host.script("agent_create", json::object{{"creationId", attempt->creationId},
                                             {"state", "pending"},
                                             {"held", json::object{{"detail", "Waiting for a free slot"}}}});
    auto creating = agents().create("machine-1", json::object{{"engine", "claude"}}, attempt);
    EXPECT_EQ(await(creating), "Waiting for a free slot");
    EXPECT_TRUE(attempt->submitted);
    return attempt;
  }
};

TEST_F(CancelCreationTest, AnswersByTheDaemonsReply) {
  const std::string starting = "The request may already be starting. Check status before starting another.";
  struct Case {
    std::string name;
    std::optional<json::object> reply;  // none: refused
    bool otherId = false;
    std::optional<std::string> text;
  };
  std::vector<Case> cases = {
      {"cancelled", json::object{{"state", "cancelled"}}, false, std::nullopt},
      {"another creation", json::object{{"state", "cancelled"}}, true, starting},
      {"created meanwhile", json::object{{"state", "created"}}, false, starting},
      {"refused", std::nullopt, false, "Cancellation is not confirmed. Check status before starting another."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto attempt = heldCreation();
    if (c.reply) {
      json::object reply = *c.reply;
      reply["creationId"] = c.otherId ? "ffffffffffffffff" : attempt->creationId;
      host.script("agent_create_cancel", reply);
    } else {
      host.script("agent_create_cancel", Refusal{"BUSY", ""});
    }
    EXPECT_EQ(await(agents().cancelAgentCreation(attempt)), c.text);
    EXPECT_FALSE(attempt->cancelling);
    EXPECT_EQ(attempt->completed, !c.text.has_value());
    EXPECT_EQ(agents().openCreations().contains(attempt), c.text.has_value());
    if (!c.text) {
      EXPECT_EQ(attempt->result, "Creation cancelled.");
    }
    EXPECT_EQ(host.requests("agent_create_cancel").back().at("creationId").as_string(), attempt->creationId);
  }
}

TEST_F(CancelCreationTest, OnlyAHeldCreationOnAListedMachine) {
  auto notHeld = std::make_shared<AgentCreationAttempt>();
  EXPECT_EQ(await(agents().cancelAgentCreation(notHeld)), "Check the request status before cancelling.");
  auto held = heldCreation();
  machines.table.erase("machine-1");
  EXPECT_EQ(await(agents().cancelAgentCreation(held)),
            "The original machine is unavailable. The request is still saved.");
  EXPECT_TRUE(host.requests("agent_create_cancel").empty());
  EXPECT_TRUE(held->submitted);
}

}  // namespace
}  // namespace corvane
