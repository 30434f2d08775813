#include <gtest/gtest.h>

#include "app/state/agents_test_support.h"

namespace corvane {
namespace {

using testing::AgentsFixture;
using testing::agentOf;
using testing::eventFrame;

AgentActivity report(std::string state, std::string epoch, int64_t revision, int64_t validForMs = 0) {
  return {std::move(state), std::move(epoch), revision, validForMs};
}

TEST(AgentActivityOrderTest, OrdersByEpochAndRevision) {
  struct Step {
    std::string epoch;
    int64_t revision;
    bool accepted;
  };
  AgentActivityOrder order;
  for (const Step& s : std::vector<Step>{{"e1", 1, true},
                                         {"e1", 1, false},
                                         {"e1", 0, false},
                                         {"e1", 2, true},
                                         {"e2", 0, true},
                                         {"e1", 9, false}}) {
    EXPECT_EQ(order.accept(report("working", s.epoch, s.revision)), s.accepted) << s.epoch << " " << s.revision;
  }
  EXPECT_TRUE(order.isOlder("e1", 100));
  EXPECT_FALSE(order.isOlder("e2", 0));
  EXPECT_FALSE(order.isOlder("e3", 0));
}

class TurnActivityTest : public AgentsFixture {};

TEST_F(TurnActivityTest, TheProcessingLeaseLapsesAfterTwelveSeconds) {
  list("remote", {agentOf("a1", "s1")});
  auto& m = machine("remote");
  handle("remote", eventFrame("text_delta", json::object{{"agentId", "a1"}, {"content", "hi"}}));
  EXPECT_TRUE(agents().agentIsProcessing("remote", "a1"));
  loop.advance(std::chrono::milliseconds(11999));
  EXPECT_TRUE(m.processingAgents.contains("a1"));
  notified = 0;
  loop.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(m.processingAgents.contains("a1"));
  EXPECT_TRUE(m.processingLapsed.contains("a1"));
  EXPECT_EQ(notified, 1);
}

TEST_F(TurnActivityTest, ReportsDecideTheMarks) {
  list("remote", {agentOf("a1", "s1")});
  auto& m = machine("remote");
  auto r = agents().applyReportedActivity(m, "a1", report("working", "e1", 1, 5000));
  EXPECT_TRUE(r.accepted && r.changed);
  loop.advance(std::chrono::seconds(5));
  EXPECT_TRUE(m.processingLapsed.contains("a1"));
  r = agents().applyReportedActivity(m, "a1", report("working", "e1", 2, 0));
  EXPECT_TRUE(r.accepted);
  EXPECT_TRUE(m.processingLapsed.contains("a1"));
  r = agents().applyReportedActivity(m, "a1", report("idle", "e1", 3));
  EXPECT_TRUE(r.changed);
  EXPECT_FALSE(m.processingLapsed.contains("a1"));
  r = agents().applyReportedActivity(m, "a1", report("idle", "e1", 4));
  EXPECT_FALSE(r.changed);
  // Turn events no longer mark an agent that reports.
  handle("remote", eventFrame("text_delta", json::object{{"agentId", "a1"}, {"content", "x"}}));
  EXPECT_FALSE(m.processingAgents.contains("a1"));
}

TEST_F(TurnActivityTest, ALeaseOfAReplacedMachineChangesNothing) {
  list("remote", {agentOf("a1", "s1")});
  agents().markAgentProcessing(machine("remote"), "a1");
  machines.relist("remote");
  agents().machineReplaced("remote");
  auto& fresh = machine("remote");
  loop.advance(std::chrono::seconds(12));
  EXPECT_TRUE(fresh.processingLapsed.empty());
}

TEST_F(TurnActivityTest, HeartbeatsMarkOnceAfterEachStart) {
  list("remote", {agentOf("a1", "s1")});
  auto& m = machine("remote");
  handle("remote", eventFrame("turn_heartbeat", json::object{{"agentId", "a1"}}));
  EXPECT_TRUE(m.processingAgents.contains("a1"));
  loop.advance(std::chrono::seconds(12));
  handle("remote", eventFrame("turn_heartbeat", json::object{{"agentId", "a1"}}));
  handle("remote", eventFrame("turn_heartbeat", json::object{{"agentId", "a1"}}));
  EXPECT_FALSE(m.processingAgents.contains("a1"));
}

TEST_F(TurnActivityTest, StaleTurnEventsAreDropped) {
  json::object stopped = testing::agentJson("a2", "s2");
  stopped["status"] = "stopped";
  list("remote", {agentOf("a1", "s1"), Agent::fromJson(stopped)});
  auto& m = machine("remote");
  handle("remote", eventFrame("text_delta", json::object{{"agentId", "a2"}, {"content", "x"}}));
  handle("remote", eventFrame("text_delta", json::object{{"agentId", "a1"}, {"sessionId", "old"}, {"content", "x"}}));
  EXPECT_TRUE(m.processingAgents.empty());
  const SessionPreview* preview = agents().previews().read({"a1", "remote", "s1"});
  EXPECT_FALSE(preview && preview->liveResponse);
  // An older report on turn_started drops the whole event.
  agents().applyReportedActivity(m, "a1", report("idle", "e1", 3));
  handle("remote", eventFrame("turn_started", json::object{{"agentId", "a1"},
                                                           {"activity", json::object{{"state", "working"},
                                                                                     {"epoch", "e1"},
                                                                                     {"revision", 3},
                                                                                     {"validForMs", 1000}}}}));
  EXPECT_FALSE(m.startedAgents.contains("a1"));
}

TEST_F(TurnActivityTest, TurnEndsCountWatchedTurns) {
  list("remote", {agentOf("a1", "s1")});
  panes.insert("remote/a1");
  auto& m = machine("remote");
  struct Case {
    json::object frame;
    bool failed;
    int64_t finished;
  };
  std::vector<Case> cases = {
      {eventFrame("turn_ended", json::object{{"agentId", "a1"}}), false, 1},
      {json::object{{"type", "turn_ended"}, {"payload", json::object{{"agentId", "a1"}}}, {"error", "boom"}}, true, 1},
      {eventFrame("turn_ended", json::object{{"agentId", "a1"}, {"aborted", true}}), false, 1},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    handle("remote", eventFrame("turn_started", json::object{{"agentId", "a1"}}));
    handle("remote", cases[i].frame);
    EXPECT_EQ(m.failedAgents.contains("a1"), cases[i].failed) << i;
    EXPECT_EQ(m.finishedTurns, cases[i].finished) << i;
  }
  EXPECT_EQ(m.watchedTurnsOk, 2);
  EXPECT_EQ(m.watchedTurnsFailed, 1);
  for (int i = 0; i < 20; ++i) handle("remote", eventFrame("turn_ended", json::object{{"agentId", "a1"}}));
  EXPECT_EQ(m.recentTurns.size(), 16u);
  json::object sub{{"type", "turn_ended"}, {"payload", json::object{{"agentId", "a1"}}}, {"subagent", true},
                   {"error", "x"}};
  handle("remote", sub);
  EXPECT_FALSE(m.failedAgents.contains("a1"));
}

TEST_F(TurnActivityTest, AReplayedStartOnlyPulsesAndPreviews) {
  list("remote", {agentOf("a1", "s1")});
  auto& m = machine("remote");
  json::object replay{{"type", "turn_started"},
                      {"payload", json::object{{"agentId", "a1"}, {"userMessage", "fix it"}}},
                      {"replay", true}};
  handle("remote", replay);
  EXPECT_TRUE(m.startedAgents.empty());
  EXPECT_TRUE(m.processingAgents.empty());
  EXPECT_EQ(agents().workPulse().value(), 1);
  ASSERT_NE(agents().previews().read({"a1", "remote", "s1"}), nullptr);
  EXPECT_EQ(agents().previews().read({"a1", "remote", "s1"})->currentRequest, "fix it");
}

TEST_F(TurnActivityTest, TurnEndedKeepsTheQuestionASessionChangeDropsIt) {
  list("remote", {agentOf("a1", "s1")});
  auto& m = machine("remote");
  json::object ask{{"agentId", "a1"}, {"requestId", "q1"}, {"questions", json::array{json::object{{"q", "Go on?"}}}}};
  handle("remote", eventFrame("commander_question", ask));
  handle("remote", eventFrame("turn_ended", json::object{{"agentId", "a1"}}));
  EXPECT_TRUE(m.pendingQuestions.contains("a1"));
  list("remote", {agentOf("a1", "s2")});
  EXPECT_FALSE(m.pendingQuestions.contains("a1"));
}

}  // namespace
}  // namespace corvane
