#include <gtest/gtest.h>

#include "app/state/agents_test_support.h"

namespace corvane {
namespace {

using testing::AgentsFixture;
using testing::agentJson;
using testing::agentOf;
using testing::eventFrame;

Agent withField(const std::string& key, json::value value) {
  json::object o = agentJson("a1", "s1");
  o[key] = std::move(value);
  return Agent::fromJson(o);
}

TEST(AgentsEqualTest, CountsOnlyTheFieldsScreensShow) {
  struct Case {
    std::string key;
    json::value value;
    bool equal;
  };
  std::vector<Case> cases = {
      {"name", "other", false},
      {"title", "A title", false},
      {"sessionId", "s2", false},
      {"status", "stopped", false},
      {"terminal", json::object{{"available", false}}, false},
      {"parentAgentId", "p1", false},
      {"startedBy", "desk", true},
      {"launchArgs", json::array{"--fast"}, true},
      {"cloud", json::object{{"state", "working"}}, true},
  };
  const std::vector<Agent> base{agentOf("a1", "s1")};
  for (const Case& c : cases) {
    EXPECT_EQ(agentsEqual(base, {withField(c.key, c.value)}), c.equal) << c.key;
  }
}

TEST(AgentsEqualTest, IgnoresOrderButNotLength) {
  std::vector<Agent> ab{agentOf("a", "s1"), agentOf("b", "s2")};
  std::vector<Agent> ba{agentOf("b", "s2"), agentOf("a", "s1")};
  EXPECT_TRUE(agentsEqual(ab, ba));
  EXPECT_FALSE(agentsEqual(ab, {agentOf("a", "s1")}));
  EXPECT_FALSE(agentsEqual(ab, {agentOf("a", "s1"), agentOf("c", "s2")}));
}

class AgentListSyncTest : public AgentsFixture {};

TEST_F(AgentListSyncTest, EveryChangeReplacesTheListAndBumpsTheRevision) {
  auto& m = machine("remote");
  list("remote", {agentOf("a1", "s1")});
  const std::vector<Agent>* before = &m.agents();
  int64_t revision = m.agentsRevision;
  agents().upsertAgent(m, agentOf("a2", "s2"));
  EXPECT_EQ(m.agentsRevision, revision + 1);
  EXPECT_EQ(m.agents().size(), 2u);
  EXPECT_EQ(before, &m.agents());  // the same member, holding a new list
  EXPECT_TRUE(m.agentsListed);
  EXPECT_EQ(m.sessionAgents.at("s2"), "a2");
}

TEST_F(AgentListSyncTest, SnapshotKeepsNewerNamesRestartsAndRemovals) {
  auto& m = machine("remote");
  list("remote", {agentOf("a1", "s1", "old"), agentOf("a2", "s2"), agentOf("a3", "s3")});
  const int64_t asked = m.agentSeq;
  // While the list request is out: a1 is renamed, a2 restarted, a3 removed.
  agents().renameInList(m, "a1", "new");
  agents().upsertAgent(m, agentOf("a2", "s2b"));
  m.agentRestartSeqs["a2"] = m.nextSeq();
  agents().removeAgent(agents().stateOf("remote"), "a3").ignore();
  loop.runUntilIdle();
  std::vector<Agent> fetched{agentOf("a1", "s1", "old"), agentOf("a2", "s2"), agentOf("a3", "s3")};
  std::vector<Agent> snap = agents().agentSnapshot(m, fetched, asked);
  ASSERT_EQ(snap.size(), 2u);
  EXPECT_EQ(snap[0].name, "new");
  EXPECT_EQ(snap[1].sessionId, "s2b");
  // A name recorded for another session does not carry over.
  std::vector<Agent> other = agents().agentSnapshot(m, {agentOf("a1", "s9", "old")}, asked);
  EXPECT_EQ(other.at(0).name, "old");
}

TEST_F(AgentListSyncTest, AnOlderReportOfAnotherSessionIsIgnored) {
  auto& m = machine("remote");
  json::object current = agentJson("a1", "s1");
  current["activity"] = json::object{{"state", "working"}, {"epoch", "e2"}, {"revision", 5}, {"validForMs", 1000}};
  agents().upsertAgent(m, Agent::fromJson(current));
  json::object stale = agentJson("a1", "s0");
  stale["activity"] = json::object{{"state", "idle"}, {"epoch", "e2"}, {"revision", 4}, {"validForMs", 0}};
  EXPECT_FALSE(agents().upsertAgent(m, Agent::fromJson(stale)));
  EXPECT_EQ(m.agents()[0].sessionId, "s1");
  json::object sameSession = agentJson("a1", "s1", "renamed");
  sameSession["activity"] = stale["activity"];
  EXPECT_TRUE(agents().upsertAgent(m, Agent::fromJson(sameSession)));
}

TEST_F(AgentListSyncTest, LaunchFailureNoticeOnceWhenNoPaneShowsIt) {
  auto& m = machine("remote");
  json::object failed = agentJson("a1", "s1", "fix-login");
  failed["launch"] = json::object{{"state", "failed"}};
  agents().upsertAgent(m, agentOf("a1", "s1"));
  agents().upsertAgent(m, Agent::fromJson(failed));
  failed["title"] = "again";
  agents().upsertAgent(m, Agent::fromJson(failed));
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners[0], std::make_pair(std::string("Failed to start fix-login"), false));
}

TEST_F(AgentListSyncTest, ReplacingPrunesMarksOfAgentsThatLeft) {
  auto& m = machine("remote");
  list("remote", {agentOf("a1", "s1"), agentOf("a2", "s2")});
  agents().markAgentProcessing(m, "a2");
  m.activeSessions.insert("s3");
  list("remote", {agentOf("a1", "s1"), agentOf("a3", "s3")});
  EXPECT_FALSE(m.processingAgents.contains("a2"));
  EXPECT_FALSE(m.listedNameChanges.contains("a2"));
  EXPECT_TRUE(m.processingAgents.contains("a3"));  // its session was running
  EXPECT_TRUE(m.activeSessions.empty());
  EXPECT_EQ(m.sessionAgents, (std::map<std::string, std::string>{{"s1", "a1"}, {"s3", "a3"}}));
}

TEST_F(AgentListSyncTest, SyncTimerStopsForAMachineThatLeft) {
  agents().startAgentSyncTimer("remote");
  EXPECT_TRUE(agents().hasAgentSyncTimer("remote"));
  machines.table.erase("remote");
  loop.advance(std::chrono::seconds(60));
  EXPECT_FALSE(agents().hasAgentSyncTimer("remote"));
}

}  // namespace
}  // namespace corvane
