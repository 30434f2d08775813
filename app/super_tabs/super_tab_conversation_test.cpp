#include "app/super_tabs/super_tab_conversation.h"

#include <gtest/gtest.h>

#include "app/super_tabs/super_tab_snapshot.h"
#include "app/super_tabs/super_tab_test_support.h"

namespace corvane {
namespace {

using namespace super_tab_testing;

const char* kConversation = R"({"id":"c1","title":"Chat","agentIds":["a1"],"brief":"b"})";
const char* kThread = R"({"id":"t1","replies":2,"lastSequence":9})";

TEST(SuperTabConversationTest, ReaderFailuresByField) {
  expectFailures(kConversation,
                 {
      {"id", "", "Missing Swarm id."},
      {"title", "3", "Missing Swarm title."},
      {"brief", "", "Missing Swarm brief."},
      {"projectId", "1", "type"},
      {"kind", "[]", "type"},
      {"number", "\"2\"", "type"},
      {"agentIds", "", "type"},
      {"agentIds", "[\"a\",3]", "type"},
      {"checks", "{}", "Invalid Swarm list."},
      {"checks", "[1]", "Invalid Swarm response."},
      {"pullRequestUrls", "\"u\"", "type"},
      {"task", R"({"goal":"g","changes":"c","owns":[]})", "Missing Swarm constraints."},
      {"task", R"({"goal":"g","changes":"c","constraints":"k","owns":[1]})", "type"},
      {"task", "\"a task\"", ""},
      {"assignment", "3", "Invalid Swarm response."},
      {"liveness", "3", ""},
      {"queueRank", "\"1\"", "type"},
      {"notBefore", "5", "type"},
      {"proposal", R"({"questions":{}})", "type"},
      {"proposal", "\"p\"", ""},
      {"audience", R"({"people":3})", "type"},
      {"cards", R"({"pullRequests":3})", "type"},
      {"lastMainSequence", "true", "type"}
                 },
                 [](const auto& o) { SuperTabConversation::fromJson(o); });
}

TEST(SuperTabConversationTest, ProjectAudienceAndDefaults) {
  struct Case {
    const char* extra;  // keys added to the base object
    std::string projectId;
    std::optional<std::vector<std::string>> audience;
  };
  const Case cases[] = {
      {R"({"kind":"agent-chat"})", "", std::nullopt},
      {R"({"kind":"swarm-buddy","buddyOwnerId":"p","audience":{"people":[{"id":"q"}]}})", "", std::vector<std::string>{"p"}},
      {R"({"kind":"buddy","buddyOwnerId":"p","audience":{"people":[{"id":"q"}]}})", "lead", std::vector<std::string>{"p"}},
      {R"({"kind":"buddy","audience":{"people":[{"id":"q"},"r",{"id":4}]}})", "lead", std::vector<std::string>{"q"}},
      {R"({"kind":"other","audience":{"people":[]}})", "lead", std::vector<std::string>{}},
      {R"({"projectId":"p2"})", "p2", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    auto o = obj(kConversation);
    for (const auto& e : obj(c.extra)) o[e.key()] = e.value();
    auto conv = SuperTabConversation::fromJson(o);
    EXPECT_EQ(conv.projectId, c.projectId);
    EXPECT_EQ(conv.audience, c.audience);
  }
  auto conv = SuperTabConversation::fromJson(with(
      with(with(obj(kConversation), "buddySessions", R"([{"thread":"t1","agentId":"a"},{"agentId":"b"},5])"),
           "shippedAt", "1500.9"),
      "releasing", R"(["a",1])"));
  ASSERT_EQ(conv.buddySessions.size(), 1u);
  EXPECT_EQ(conv.buddySessions[0].thread, "t1");
  EXPECT_EQ(conv.buddySessions[0].agentId, "a");
  EXPECT_EQ(conv.shippedAt, WallTime(std::chrono::milliseconds(1500)));
  EXPECT_EQ(conv.releasing, std::vector<std::string>{"a"});
  EXPECT_EQ(conv.lastMessageSequence, 0);
  EXPECT_EQ(conv.lastMainSequence, std::nullopt);
  EXPECT_FALSE(SuperTabConversation::fromJson(with(obj(kConversation), "shippedAt", "\"x\"")).shippedAt);
}

TEST(SuperTabConversationTest, CardsKeepGitHubPullRequestsOnly) {
  auto cards = SuperTabCards::fromJson(boost::json::parse(R"({"task":"t","pullRequests":[
    {"messageId":"m1","url":"https://github.com/o/r/pull/4","mergedAt":5},
    {"messageId":"m2","url":"http://github.com/o/r/pull/4"},
    {"messageId":"m3","url":"https://github.com/o/r/issues/4"},
    {"url":"https://github.com/o/r/pull/5"}]})"));
  EXPECT_EQ(cards.task, "t");
  ASSERT_EQ(cards.pullRequests.size(), 1u);
  EXPECT_TRUE(cards.pullRequests[0].merged);
}

TEST(SuperTabConversationTest, ThreadReaderFailuresByField) {
  expectFailures(kThread,
                 {
      {"id", "", "Missing Swarm id."},
      {"replies", "", "type"},
      {"lastSequence", "\"9\"", "type"},
      {"ask", "1", "type"},
      {"lastAt", "1", "type"},
      {"lastAt", "\"soon\"", ""},
      {"authors", "{}", "type"},
      {"authors", "[1]", "Invalid Swarm response."},
      {"people", "\"p\"", "type"}
                 },
                 [](const auto& o) { SuperTabThread::fromJson(o); });
}

TEST(SuperTabConversationTest, StepsOfATask) {
  SuperTabSnapshot snapshot;
  auto add = [&](std::string id, std::optional<int64_t> number, bool archived, std::string reviewOf = "T") {
    SuperTabConversation c;
    c.id = std::move(id);
    c.projectId = "lead";
    c.number = number;
    c.archived = archived;
    c.reviewOf = std::move(reviewOf);
    snapshot.conversations.push_back(std::make_shared<const SuperTabConversation>(std::move(c)));
  };
  add("s2", 2, false);
  add("sx", std::nullopt, false);
  add("s1", 1, false);
  add("s0", 0, true);
  add("other", 1, false, "U");
  SuperTabConversation task;
  task.id = "T";
  task.projectId = "lead";
  auto ids = [](const std::vector<SuperTabConversation>& list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c.id);
    return out;
  };
  EXPECT_EQ(ids(superTabStepsOf(snapshot, task)), (std::vector<std::string>{"s1", "s2", "sx"}));
  task.archived = true;
  EXPECT_EQ(ids(superTabStepsOf(snapshot, task)), (std::vector<std::string>{"s0", "s1", "s2", "sx"}));
}

}  // namespace
}  // namespace corvane
