#include "app/state/session_activity.h"

#include <gtest/gtest.h>

#include "app/state/agents_loopback_test_support.h"
#include "app/state/agents_test_support.h"

namespace corvane {
namespace {

namespace json = boost::json;
using fake::ScriptedReply;

SessionDestination externalRow(const std::string& id, bool open = true) {
  SessionDestination row;
  row.id = id;
  row.machineId = "remote";
  row.lastActivityAt = WallTime(std::chrono::seconds(1000));
  row.external = ExternalSessionRef{"ext-" + id, open};
  return row;
}

class SessionActivityTest : public ::testing::Test {
 protected:
  SessionActivityTest() {
    machines.table["remote"] = testing::connectedMachine("Build box");
    controller.addListener([this] { ++told; });
  }
  ~SessionActivityTest() override { controller.dispose(); }

  // Answers every read with `answer` and counts the reads per session.
  Future<std::optional<json::object>> readTail(const std::string& /*machineId*/, const std::string& sessionId) {
    ++reads[sessionId];
    return Future<std::optional<json::object>>::ready(answer);
  }

  FakeLoop loop;
  testing::FakeAgentsMachines machines;
  ChangeNotifier app;
  std::optional<json::object> answer = json::object{{"external", json::object{{"open", true}, {"working", true}}}};
  std::map<std::string, int> reads;
  int told = 0;
  SessionActivityController controller{machines, app,
                                       [](const std::string&, const std::string&) {
                                         return std::optional(CorvaneActivity::done);
                                       },
                                       nullptr,
                                       [this](const std::string& m, const std::string& s) { return readTail(m, s); }};
};

TEST_F(SessionActivityTest, ExternalRowsArePolledOnlyWhileSeen) {
  controller.watch({externalRow("x1")});
  loop.runUntilIdle();
  EXPECT_EQ(reads["ext-x1"], 1);
  EXPECT_EQ(controller.published("x1")->status, CorvaneActivity::working);
  loop.advance(std::chrono::seconds(5));
  EXPECT_EQ(reads["ext-x1"], 2);

  controller.setSeen(false);
  loop.advance(std::chrono::seconds(30));
  EXPECT_EQ(reads["ext-x1"], 2);
  controller.setSeen(true);  // back on screen: read at once
  loop.runUntilIdle();
  EXPECT_EQ(reads["ext-x1"], 3);

  controller.watch({externalRow("x1")});  // the same rows stay in view
  loop.runUntilIdle();
  EXPECT_EQ(reads["ext-x1"], 3);
}

TEST_F(SessionActivityTest, AnswersDecideTheEntry) {
  struct Case {
    const char* name;
    std::optional<json::object> answer;
    std::optional<CorvaneActivity> status;
    std::optional<WallTime> at;
  };
  const WallTime rowAt = WallTime(std::chrono::seconds(1000));
  std::vector<Case> cases = {
      {"unreachable", std::nullopt, CorvaneActivity::unknown, rowAt},
      {"refused", json::object{{"error", "BUSY"}}, CorvaneActivity::unknown, rowAt},
      {"not indexed", json::object{{"error", "NOT_INDEXED"}}, std::nullopt, rowAt},
      {"open and idle",
       json::object{{"lastAt", 5000}, {"external", json::object{{"open", true}, {"working", false}}}},
       CorvaneActivity::idle, WallTime(std::chrono::milliseconds(5000))},
      {"open, work unknown", json::object{{"external", json::object{{"open", true}}}}, CorvaneActivity::unknown, rowAt},
      {"closed", json::object{{"external", json::object{{"open", false}, {"working", true}}}}, std::nullopt, rowAt},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer = c.answer;
    const std::string id = "r" + std::to_string(n++);
    controller.watch({externalRow(id)});
    loop.runUntilIdle();
    std::optional<SessionActivityEntry> e = controller.published(id);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->status, c.status);
    EXPECT_EQ(e->at, c.at);
  }
}

TEST_F(SessionActivityTest, NotIndexedIsNotAskedAgainUntilTheRowsChange) {
  answer = json::object{{"error", "NOT_INDEXED"}};
  controller.watch({externalRow("x1")});
  loop.advance(std::chrono::seconds(20));
  EXPECT_EQ(reads["ext-x1"], 1);
  controller.watch({externalRow("x1"), externalRow("x2")});
  loop.runUntilIdle();
  EXPECT_EQ(reads["ext-x1"], 2);
}

TEST_F(SessionActivityTest, RowsWithoutAReadingAndDisconnectedMachines) {
  EXPECT_EQ(controller.read(externalRow("open")).status, CorvaneActivity::unknown);
  EXPECT_EQ(controller.read(externalRow("closed", false)).status, std::nullopt);

  controller.watch({externalRow("x1")});
  loop.runUntilIdle();
  EXPECT_EQ(controller.published("x1")->status, CorvaneActivity::working);
  const int before = told;
  machines.table["remote"].connected = false;
  app.notifyListeners();
  EXPECT_EQ(controller.published("x1")->status, CorvaneActivity::offline);
  EXPECT_EQ(told, before + 1);
  app.notifyListeners();  // nothing changed: nobody is told
  EXPECT_EQ(told, before + 1);
}

TEST_F(SessionActivityTest, AgentRowsReadTheListedAgent) {
  Agent a = testing::agentOf("a1", "s1");
  a.updatedAt = WallTime(std::chrono::seconds(2000));
  machines.agentState("remote")->setAgents({a});
  SessionDestination row{.id = "d1", .machineId = "remote", .agentId = "a1",
                         .lastActivityAt = WallTime(std::chrono::seconds(10))};
  EXPECT_EQ(controller.read(row).at, a.updatedAt);
  EXPECT_EQ(controller.read(row).status, CorvaneActivity::done);
  row.agentId = "gone";
  EXPECT_EQ(controller.read(row).at, WallTime(std::chrono::seconds(10)));
  controller.watch({row});
  loop.advance(std::chrono::seconds(10));
  EXPECT_TRUE(reads.empty());  // no external row: no poll
  EXPECT_FALSE(controller.polling());
}

TEST_F(SessionActivityTest, AReadOvertakenByANewRowSetIsDropped) {
  Completer<std::optional<json::object>> held;
  SessionActivityController slow{machines, app, nullptr, nullptr,
                                 [&](const std::string&, const std::string&) { return held.future(); }};
  slow.watch({externalRow("x1")});
  loop.runUntilIdle();
  slow.watch({externalRow("x2")});
  held.complete(json::object{{"external", json::object{{"open", true}, {"working", true}}}});
  loop.runUntilIdle();
  EXPECT_EQ(slow.read(externalRow("x1")).status, CorvaneActivity::unknown);  // no reading kept
  slow.dispose();
}

class SessionTailReplyTest : public testing::AgentsLoopbackFixture {};

TEST_F(SessionTailReplyTest, AsksOnlySearchableMachines) {
  daemon.reply("session_tail", ScriptedReply::refusal("NOT_INDEXED"));
  std::optional<json::object> refused = await(readSessionTailReply(machines, "machine-1", "s1", 1000, 4));
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->at("error"), json::value("NOT_INDEXED"));
  json::object sent = daemon.receivedOfType("session_tail").at(0).at("payload").as_object();
  EXPECT_EQ(sent.at("sessionId"), json::value("s1"));
  EXPECT_EQ(sent.at("maxChars"), json::value(1000));
  EXPECT_EQ(sent.at("beforeTurn"), json::value(4));

  machines.table["machine-1"].needsLink = true;
  EXPECT_EQ(await(readSessionTailReply(machines, "machine-1", "s1")), std::nullopt);
  EXPECT_EQ(daemon.receivedOfType("session_tail").size(), 1u);
}

}  // namespace
}  // namespace corvane
