#include <gtest/gtest.h>

#include <algorithm>

#include "app/state/agent_messages_controller.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace json = boost::json;

json::object party(const std::string& machine, const std::string& agent, const std::string& name = "") {
  json::object p{{"machineId", machine}, {"agentId", agent}};
  if (!name.empty()) p["name"] = name;
  return p;
}

struct MessageMarksTest : ::testing::Test {
  FakeLoop loop;
  std::vector<std::string> asked;  // machine/tab/limit
  json::array log;
  AgentMessagesController& messages() {
    if (!messages_) {
      AgentMessagesBindings b;
      b.agentName = [](const std::string&, const std::string& agent) -> std::optional<std::string> {
        if (agent == "a1") return "Ada";
        if (agent == "b1") return " Bob ";
        return std::nullopt;
      };
      b.request = [this](const std::string& machine, json::object payload) {
        asked.push_back(machine + "/" + std::string(payload.at("tabId").as_string()) + "/" +
                        std::to_string(payload.at("limit").as_int64()));
        return Future<json::object>::ready(json::object{{"messages", log}});
      };
      messages_ = std::make_unique<AgentMessagesController>(std::move(b));
      messages_->addListener([this] { ++told; });
    }
    return *messages_;
  }
  json::object message(const std::string& id, Duration ago) {
    const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(
        (loop.clock().wallNow() - ago).time_since_epoch());
    return json::object{{"id", id},         {"tabId", "desk-1"}, {"text", "hi"}, {"at", at.count()},
                        {"from", party("m1", "a1")}, {"to", json::array{party("m2", "b1")}}};
  }
  int told = 0;
  std::unique_ptr<AgentMessagesController> messages_;
};

TEST_F(MessageMarksTest, AMessageMarksItsSenderAndRecipientsForFiveSeconds) {
  json::object event{{"tabId", "desk-1"}, {"messageId", "x1"}, {"from", party("m1", "a1")},
                     {"to", json::array{party("m2", "b1"), party("m3", "c123456789", "Cy")}}};
  messages().handleEvent(event);
  EXPECT_EQ(messages().trafficFor("desk-1"), 1);
  EXPECT_EQ(messages().markFor("m1", "a1"), (PaneMessageMark{"→ Bob, Cy", "Sent an agent message to Bob, Cy", false}));
  EXPECT_EQ(messages().markFor("m2", "b1"), (PaneMessageMark{"← Ada", "Agent message from Ada", false}));
  loop.advance(std::chrono::seconds(5));
  EXPECT_FALSE(messages().markFor("m1", "a1"));
  // The same message again counts traffic but marks nothing.
  messages().handleEvent(event);
  EXPECT_EQ(messages().trafficFor("desk-1"), 2);
  EXPECT_FALSE(messages().markFor("m2", "b1"));
  // Without a tab id nothing happens, not even a notification.
  const int before = told;
  messages().handleEvent(json::object{{"messageId", "x2"}});
  EXPECT_EQ(told, before);
}

TEST_F(MessageMarksTest, ARateLimitedAgentIsWarnedAndASeenPaneLosesItsMark) {
  messages().handleEvent(json::object{{"limited", party("m1", "a1")}});
  auto mark = messages().markFor("m1", "a1");
  ASSERT_TRUE(mark);
  EXPECT_TRUE(mark->warning);
  EXPECT_EQ(mark->label, "→ rate limited");
  messages().seen("m1", "a1");
  EXPECT_FALSE(messages().markFor("m1", "a1"));
  messages().handleEvent(json::object{{"tabId", "desk-1"}, {"messageId", "x3"}, {"from", party("m1", "a1")},
                                      {"to", json::array{party("m2", "b1")}}});
  messages().reset();
  EXPECT_FALSE(messages().markFor("m2", "b1"));
  EXPECT_EQ(messages().trafficFor("desk-1"), 0);
}

TEST_F(MessageMarksTest, RemotePollsMarkOnlyRecentMessagesNotSeenBefore) {
  log = json::array{message("old", std::chrono::minutes(2)), message("new", std::chrono::seconds(10))};
  auto polling = messages().pollRemote({{{"m2", "m3"}, "desk-1"}, {{"m2"}, "desk-2"}});
  loop.runUntilIdle();
  EXPECT_TRUE(polling.isComplete());
  // One poll per machine, its tabs in order; the machines at once.
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"m2/desk-1/20", "m2/desk-2/20", "m3/desk-1/20"}));
  EXPECT_TRUE(messages().markFor("m2", "b1"));
  EXPECT_EQ(messages().trafficFor("desk-1"), 1);
  loop.advance(std::chrono::seconds(5));
  auto again = messages().pollRemote({{{"m2"}, "desk-1"}});
  loop.runUntilIdle();
  EXPECT_FALSE(messages().markFor("m2", "b1"));
  EXPECT_EQ(messages().trafficFor("desk-1"), 1);
}

TEST_F(MessageMarksTest, TheRemoteWatchPollsWhileInFront) {
  ValueNotifier<bool> front{true};
  std::vector<RemoteMessageTab> tabs{{{"m2"}, "desk-1"}};
  AgentMessagesRemoteWatch watch(messages(), front, [&] { return tabs; });
  watch.start();
  loop.runUntilIdle();
  EXPECT_EQ(asked.size(), 1u);
  loop.advance(std::chrono::seconds(15));
  EXPECT_EQ(asked.size(), 2u);
  front.setValue(false);
  loop.advance(std::chrono::seconds(60));
  EXPECT_EQ(asked.size(), 2u);
  front.setValue(true);  // back in front: at once
  loop.runUntilIdle();
  EXPECT_EQ(asked.size(), 3u);
  watch.dispose();
}

}  // namespace
}  // namespace corvane
