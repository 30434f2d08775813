#include "app/state/tab_activity_reader.h"

#include <gtest/gtest.h>

#include "app/ws/ws_frame.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace json = boost::json;

struct TabActivityReaderTest : ::testing::Test {
  FakeLoop loop;
  std::vector<json::object> sent;
  std::function<Future<json::object>()> answer = [] { return Future<json::object>::ready({}); };
  TabActivityReader reader{[this](json::object payload) {
                             sent.push_back(std::move(payload));
                             return answer();
                           },
                           false};

  Future<std::vector<TabCorvaneActivity>> read() {
    auto reading = reader.read("desk-1");
    loop.runUntilIdle();
    EXPECT_TRUE(reading.isComplete());
    return reading;
  }
};

TEST_F(TabActivityReaderTest, ReadsTheCorvanesInOrderAndSkipsTheUnnamed) {
  answer = [] {
    return Future<json::object>::ready(json::parse(R"({"corvanes": [
      {"machineId": "m1", "agentId": "a1", "state": "working", "summary": "Fixing tests", "away": true},
      {"machineId": "m1", "agentId": ""},
      "not a map",
      {"machineId": "m2", "agentId": "b1", "state": "busy", "summary": "", "away": "true"},
      {"machineId": "m2", "agentId": "b2", "state": "idle"}
    ]})").as_object());
  };
  std::vector<TabCorvaneActivity> got = read().value();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (json::object{{"action", "tab_activity"}, {"tabId", "desk-1"}}));
  EXPECT_EQ(got, (std::vector<TabCorvaneActivity>{
                     {"m1", "a1", TabCorvaneState::working, "Fixing tests", true},
                     {"m2", "b1", TabCorvaneState::unknown, std::nullopt, false},
                     {"m2", "b2", TabCorvaneState::idle, std::nullopt, false},
                 }));
}

TEST_F(TabActivityReaderTest, AReplyWithoutAListIsEmpty) {
  for (const char* reply : {R"({})", R"({"corvanes": {"m1": 1}})", R"({"corvanes": "none"})"}) {
    answer = [reply] { return Future<json::object>::ready(json::parse(reply).as_object()); };
    EXPECT_TRUE(read().value().empty()) << reply;
  }
}

TEST_F(TabActivityReaderTest, FailuresBecomeSharedTabsFailures) {
  struct Case {
    std::function<Future<json::object>()> answer;
    std::string error, message;
  };
  const std::string unreachable = "Corvane could not reach this computer. Check that it is online, then try again.";
  for (const Case& c : std::vector<Case>{
           {[] {
              return Future<json::object>::failed(
                  WsRequestFailure("agent_messages_result", "MACHINE_AWAY", "No computer of yours is online.", {}));
            },
            "MACHINE_AWAY", "No computer of yours is online."},
           {[] { return Future<json::object>::failed(WsRequestFailure("agent_messages_result", "BUSY", "", {})); },
            "BUSY", "BUSY"},
           {[] { return Future<json::object>::failed(WsRequestTimeout("agent_messages")); }, "UNAVAILABLE",
            unreachable},
           {[]() -> Future<json::object> { throw std::runtime_error("WS closed"); }, "UNAVAILABLE", unreachable},
       }) {
    answer = c.answer;
    auto reading = read();
    try {
      reading.value();
      ADD_FAILURE() << "no failure for " << c.error;
    } catch (const SharedTabsFailure& f) {
      EXPECT_EQ(f.error(), c.error);
      EXPECT_EQ(f.message(), c.message);
    }
  }
}

TEST(TabActivityReaderText, AViewerDeviceSaysYourComputer) {
  EXPECT_EQ(unreachableComputerText(true),
            "Corvane could not reach your computer. Check that it is online, then try again.");
}

}  // namespace
}  // namespace corvane
