#include <gtest/gtest.h>

#include <algorithm>

#include "app/state/agents_loopback_test_support.h"

namespace corvane {
namespace {

using testing::AgentsLoopbackFixture;
using testing::agentJson;
using Refusal = fake::FakeAgentHost::Refusal;

constexpr int64_t kCreatedAtMs = 1767323045678;  // 2026-01-02T03:04:05.678Z

json::object createdAgent(const std::string& id, const std::string& session) {
  json::object a = agentJson(id, session);
  a["createdAt"] = "2026-01-02T03:04:05.678Z";
  return a;
}

class PauseAndPurgeTest : public AgentsLoopbackFixture {
 protected:
  void SetUp() override {
    AgentsLoopbackFixture::SetUp();
    std::vector<json::object> listed{createdAgent("a1", "s1"), createdAgent("a2", ""), agentJson("a3", "s3")};
    host.setAgents(listed);
    std::vector<Agent> agentsListed;
    for (const auto& a : listed) agentsListed.push_back(Agent::fromJson(a));
    agents().replaceAgents(machine(), agentsListed);
  }
  bool reloaded() const { return std::count(machines.calls.begin(), machines.calls.end(), "reload machine-1") > 0; }
};

TEST_F(PauseAndPurgeTest, APauseKeepsTheAgentListedAsStopped) {
  auto pausing = agents().pauseAgent("machine-1", "a1");
  auto joined = agents().pauseAgent("machine-1", "a1");
  ASSERT_TRUE(agents().pendingAgentPause("machine-1", "a1"));
  EXPECT_EQ(await(agents().resumeAgent("machine-1", "a1")).message,
            "The corvane is still stopping. Try again in a moment.");
  EXPECT_EQ(await(pausing), std::nullopt);
  EXPECT_EQ(await(joined), std::nullopt);
  EXPECT_FALSE(agents().pendingAgentPause("machine-1", "a1"));
  EXPECT_EQ(host.requests("agent_delete").size(), 1u);
  const Agent* paused = machine().agent("a1");
  ASSERT_NE(paused, nullptr);
  EXPECT_TRUE(paused->isStopped());
  EXPECT_FALSE(paused->terminalAvailable);
  EXPECT_EQ(paused->sessionId, std::optional<std::string>("s1"));
  EXPECT_TRUE(reloaded());
  // Already stopped: nothing is sent.
  EXPECT_EQ(await(agents().pauseAgent("machine-1", "a1")), std::nullopt);
  EXPECT_EQ(host.requests("agent_delete").size(), 1u);
}

TEST_F(PauseAndPurgeTest, APauseAnswersTheStopsFailureAndRefusesWithoutASavedConversation) {
  host.script("agent_delete", Refusal{"BUSY", ""});
  EXPECT_EQ(await(agents().pauseAgent("machine-1", "a1")), "Stop failed: BUSY");
  ASSERT_NE(machine().agent("a1"), nullptr);
  EXPECT_FALSE(machine().agent("a1")->isStopped());
  // a2 has no session to resume later.
  EXPECT_EQ(await(agents().pauseAgent("machine-1", "a2")), "This corvane has no supported saved conversation to open.");
  EXPECT_EQ(host.requests("agent_delete").size(), 1u);
}

TEST_F(PauseAndPurgeTest, APurgeIsReviewedThenDeleted) {
  EXPECT_EQ(await(agents().purgeAgent("machine-1", "a1")), std::nullopt);
  EXPECT_EQ(machine().agent("a1"), nullptr);
  EXPECT_TRUE(reloaded());
  auto purges = host.requests("agent_purge");
  ASSERT_EQ(purges.size(), 2u);
  EXPECT_EQ(purges[0].at("mode").as_string(), "inspect");
  EXPECT_EQ(purges[1].at("mode").as_string(), "delete");
  EXPECT_EQ(purges[1].at("reviewId").as_string(), "review-a1");
  for (const auto& p : purges) {
    EXPECT_EQ(p.at("agentId").as_string(), "a1");
    EXPECT_EQ(p.at("sessionId").as_string(), "s1");
    EXPECT_EQ(p.at("createdAt").to_number<int64_t>(), kCreatedAtMs);
  }
  // Without a session no sessionId is sent.
  EXPECT_EQ(await(agents().purgeAgent("machine-1", "a2")), std::nullopt);
  EXPECT_FALSE(host.requests("agent_purge").back().contains("sessionId"));
}

TEST_F(PauseAndPurgeTest, PurgeFailures) {
  struct Case {
    std::string name;
    std::vector<fake::FakeAgentHost::Scripted> replies;
    std::string text;
  };
  std::vector<Case> cases = {
      {"review refused", {Refusal{"LOCKED", "Locked by policy"}}, "Delete failed: Locked by policy"},
      {"review refused without detail", {Refusal{"LOCKED", ""}}, "Delete failed: LOCKED"},
      {"no review id", {json::object{}}, "Could not review this corvane for deletion."},
      {"deletion refused", {json::object{{"reviewId", "r1"}}, Refusal{"GONE", ""}}, "Delete failed: GONE"},
      {"not confirmed",
       {json::object{{"reviewId", "r1"}}, json::object{{"deleted", false}}},
       "Could not confirm the deletion. Refresh corvanes to check."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& reply : c.replies) host.script("agent_purge", reply);
    EXPECT_EQ(await(agents().purgeAgent("machine-1", "a1")), c.text);
    EXPECT_NE(machine().agent("a1"), nullptr);
  }
  // a3 has no creation time.
  EXPECT_EQ(await(agents().purgeAgent("machine-1", "a3")), "This corvane is no longer listed. Refresh and try again.");
  EXPECT_EQ(await(agents().purgeAgent("machine-1", "gone")), "This corvane is no longer listed. Refresh and try again.");
}

}  // namespace
}  // namespace corvane
