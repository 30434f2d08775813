#include <gtest/gtest.h>

#include "app/state/agents_test_support.h"

namespace corvane {
namespace {

using testing::AgentsFixture;
using testing::agentOf;
using testing::eventFrame;

json::object question(const std::string& requestId, json::value text = "Deploy now?") {
  return json::object{{"agentId", "a1"},
                      {"requestId", requestId},
                      {"questions", json::array{json::object{{"q", text}, {"options", json::array{" yes ", "", 2}}}}}};
}

json::object summary(const std::string& id, json::object extra = {}) {
  json::object p{{"agentId", "a1"}, {"notification", json::object{{"id", id}, {"kind", "done"}}}};
  for (auto& [k, v] : extra) p[k] = v;
  return p;
}

TEST(PendingQuestionTest, ReadsTheFirstQuestionOnly) {
  struct Case {
    json::object payload;
    bool reads;
  };
  std::vector<Case> cases = {
      {question("q1"), true},
      {question(""), false},
      {question("q1", "   "), false},
      {json::object{{"requestId", "q1"}, {"questions", json::array{}}}, false},
      {json::object{{"requestId", "q1"}, {"questions", json::array{"text"}}}, false},
      {json::object{{"requestId", "q1"}, {"questions", json::array{json::object{{"key", "k"}}}}}, true},
  };
  for (const Case& c : cases) {
    auto q = PendingQuestion::fromPayload("a1", "m1", WallTime{}, c.payload);
    EXPECT_EQ(q.has_value(), c.reads) << json::serialize(c.payload);
  }
  auto q = PendingQuestion::fromPayload("a1", "m1", WallTime{}, question("q1"));
  EXPECT_EQ(q->options, (std::vector<std::string>{"yes", "2"}));
  EXPECT_EQ(q->key, "Deploy now?");
}

class AlertsTest : public AgentsFixture {
 protected:
  void SetUp() override { list("remote", {agentOf("a1", "s1", "fix-login")}); }
};

TEST_F(AlertsTest, TheSameQuestionTwiceKeepsItsTimeAndAlertsOnce) {
  handle("remote", eventFrame("commander_question", question("q1")));
  WallTime first = agents().questionFor("remote", "a1")->since;
  loop.advance(std::chrono::seconds(5));
  handle("remote", eventFrame("commander_question", question("q1")));
  EXPECT_EQ(agents().questionFor("remote", "a1")->since, first);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "sound 2"), 1);
  EXPECT_EQ(agents().unread().kindFor("remote", "a1"), AlertKind::needsYou);
}

TEST_F(AlertsTest, AReadQuestionSentAgainDoesNotAlert) {
  handle("remote", eventFrame("commander_question", question("q1")));
  agents().readAgentNotification("remote", "a1");
  agents().clearMachineActivity(machine("remote"));
  calls.clear();
  handle("remote", eventFrame("commander_question", question("q1")));
  EXPECT_TRUE(agents().questionFor("remote", "a1"));
  EXPECT_TRUE(calls.empty());
}

TEST_F(AlertsTest, ClosingTheQuestionForgetsItsMark) {
  handle("remote", eventFrame("commander_question", question("q1")));
  handle("remote", eventFrame("commander_question_close", json::object{{"agentId", "a1"}, {"requestId", "other"}}));
  EXPECT_TRUE(agents().questionFor("remote", "a1"));
  handle("remote", eventFrame("commander_question_close", json::object{{"agentId", "a1"}, {"requestId", "q1"}}));
  EXPECT_FALSE(agents().questionFor("remote", "a1"));
  EXPECT_FALSE(agents().unread().kindFor("remote", "a1"));
}

TEST_F(AlertsTest, TurnSummariesAlertOncePerNotification) {
  handle("remote", eventFrame("turn_summary", summary("n1", {{"text", "Tests pass"}})));
  notified = 0;
  handle("remote", eventFrame("turn_summary", summary("n1", {{"text", "Tests pass"}})));
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(agents().unread().messageFor("remote", "a1"), "Tests pass");
  json::object failed{{"agentId", "a1"}, {"notification", json::object{{"id", "n2"}, {"kind", "failed"}}}};
  handle("remote", eventFrame("turn_summary", failed));
  EXPECT_EQ(notified, 0);
  handle("remote", eventFrame("turn_summary", summary("n3", {{"recap", std::string(700, 'r')}, {"text", "t"}})));
  // The recap is cut to 600 characters and "…"; the mark keeps its first 600.
  EXPECT_EQ(agents().unread().messageFor("remote", "a1"), std::string(600, 'r'));
}

TEST_F(AlertsTest, WatchedAgentsGetNoDoneAlertButQuestionsStill) {
  watched.insert("remote/a1");
  handle("remote", eventFrame("turn_summary", summary("n1")));
  EXPECT_FALSE(agents().unread().kindFor("remote", "a1"));
  EXPECT_TRUE(calls.empty());
  handle("remote", eventFrame("commander_question", question("q1")));
  EXPECT_EQ(agents().unread().kindFor("remote", "a1"), AlertKind::needsYou);
}

TEST_F(AlertsTest, DesktopNotificationsOnlyWhileNotResumed) {
  handle("remote", eventFrame("turn_summary", summary("n1")));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "desktop fix-login"), 0);
  resumed = false;
  handle("remote", eventFrame("turn_summary", summary("n2")));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "desktop fix-login"), 1);
}

TEST_F(AlertsTest, ReadsCheckTheToken) {
  auto& unread = agents().unread();
  unread.mark("remote", "a1", AlertKind::done);
  std::string firstToken = *unread.readTokenFor("remote", "a1");
  unread.mark("remote", "a1", AlertKind::failed);
  EXPECT_FALSE(agents().readAgentNotification("remote", "a1", firstToken));
  EXPECT_EQ(unread.kindFor("remote", "a1"), AlertKind::failed);
  EXPECT_TRUE(agents().readAgentNotification("remote", "a1", *unread.readTokenFor("remote", "a1")));
  EXPECT_FALSE(unread.kindFor("remote", "a1"));
  EXPECT_FALSE(agents().readAgentNotification("remote", "a1", firstToken));
  EXPECT_TRUE(agents().readAgentNotification("remote", "a1"));
}

TEST(AgentUnreadTest, TokensArePrefixAndBase36Count) {
  AgentUnread unread("0123456789abcdef01234567");
  std::vector<std::string> tokens;
  for (int i = 0; i < 10; ++i) {
    unread.mark("m", "a", AlertKind::done);
    tokens.push_back(*unread.readTokenFor("m", "a"));
  }
  EXPECT_EQ(tokens.front(), "0123456789abcdef01234567-1");
  EXPECT_EQ(tokens.back(), "0123456789abcdef01234567-a");
  EXPECT_EQ(base36(36 * 36), "100");
}

TEST(AgentUnreadTest, FreshPrefixesAre24HexDigitsAndDiffer) {
  AgentUnread a;
  AgentUnread b;
  EXPECT_EQ(a.tokenPrefix().size(), 24u);
  EXPECT_EQ(a.tokenPrefix().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a.tokenPrefix(), b.tokenPrefix());
}

TEST(AgentUnreadTest, KeepsTheNewest256AndCutsMessages) {
  AgentUnread unread("0123456789abcdef01234567");
  for (int i = 0; i <= 256; ++i) unread.mark("m", "a" + std::to_string(i), AlertKind::done);
  EXPECT_FALSE(unread.kindFor("m", "a0"));
  EXPECT_TRUE(unread.kindFor("m", "a1"));
  EXPECT_EQ(unread.newestFirst().front().agentId, "a256");
  unread.mark("m", "a1", AlertKind::done);  // marking again makes it the newest
  EXPECT_EQ(unread.newestFirst().front().agentId, "a1");
  unread.mark("m", "x", AlertKind::done, std::string(601, 'x'));
  EXPECT_EQ(unread.messageFor("m", "x"), std::string(600, 'x'));
  unread.mark("m", "y", AlertKind::done, "   ");
  EXPECT_FALSE(unread.messageFor("m", "y"));
}

}  // namespace
}  // namespace corvane
