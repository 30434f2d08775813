#include "app/state/super_tab_launches.h"

#include <gtest/gtest.h>

#include "app/super_tabs/super_tab_transport.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace json = boost::json;

struct LaunchRig {
  LaunchRig() {
    road.request = [this](std::string machineId, std::string type, json::object payload, Duration timeout) {
      sent.push_back(type + " " + machineId + " " + json::serialize(payload));
      EXPECT_EQ(timeout, kSuperTabCreationTimeout);
      auto answer = answers.find(type);
      return Future<json::object>::ready(answer == answers.end() ? json::object{} : answer->second);
    };
    road.epoch = [this] { return epoch; };
    road.user = [this] { return user; };
  }
  // The failure of a completed future, as "CODE: message".
  template <class T>
  std::string failureOf(Future<T> f) {
    loop.runUntilIdle();
    if (!f.isComplete() || !f.hasError()) return "";
    std::optional<SuperTabFailure> held;
    const SuperTabFailure* failure = superTabFailureIn(f.error(), held);
    return failure ? failure->code() + ": " + failure->message() : "other";
  }

  FakeLoop loop;
  SuperTabLaunchRoad road;
  std::map<std::string, json::object> answers;
  std::vector<std::string> sent;
  int64_t epoch = 1;
  std::optional<std::string> user = "p1";
};

TEST(SuperTabCreation, TheStatusAnswerDecidesTheOutcome) {
  struct Row {
    json::object status;
    bool cancelIfMissing;
    std::string want;
  };
  const std::vector<Row> rows{
      {{{"creationId", "c1"}, {"state", "failed"}, {"failure", {{"detail", "No disk."}}}}, false,
       "CREATION_FAILED: No disk."},
      {{{"creationId", "c1"}, {"state", "failed"}, {"error", "E_START"}}, false, "CREATION_FAILED: E_START"},
      {{{"creationId", "c1"}, {"state", "failed"}}, false,
       "CREATION_FAILED: The machine could not start this corvane. You can change its settings and try again."},
      {{{"creationId", "c1"}, {"state", "cancelled"}}, false,
       "CREATION_FAILED: This startup request was cancelled. Try again to start this project."},
      {{{"creationId", "c1"}, {"state", "cancelled"}}, true,
       "CREATION_FAILED: The previous startup request was cancelled. Try again to start this project."},
      {{{"creationId", "c1"}, {"state", "unavailable"}}, false,
       "CREATION_STOPPED: The corvane started and then stopped. Start it again."},
      {{{"creationId", "other"}, {"state", "created"}, {"agent", {{"id", "a1"}}}}, false,
       "CREATION_PENDING: The machine has not confirmed this launch. Check status before starting another agent."},
      {{{"creationId", "c1"}, {"state", "missing"}}, false,
       "CREATION_PENDING: The machine has not confirmed this launch. Check status before starting another agent."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(json::serialize(row.status));
    LaunchRig r;
    r.answers["agent_create_status"] = row.status;
    EXPECT_EQ(r.failureOf(recoverSuperTabCreation(r.road, "m1", "c1", row.cancelIfMissing)), row.want);
    EXPECT_EQ(r.sent.size(), 1u);
  }
}

TEST(SuperTabCreation, AMissingCreationIsCancelledAndACreatedOneGivesItsAgent) {
  LaunchRig r;
  r.answers["agent_create_status"] = {{"creationId", "c1"}, {"state", "missing"}};
  r.answers["agent_create_cancel"] = {{"creationId", "c1"}, {"state", "created"}, {"agent", {{"id", "a9"}}}};
  auto recovered = recoverSuperTabCreation(r.road, "m1", "c1", true);
  r.loop.runUntilIdle();
  ASSERT_TRUE(recovered.isComplete() && !recovered.hasError());
  EXPECT_EQ(recovered.value().id, "a9");
  EXPECT_EQ(r.sent, (std::vector<std::string>{R"(agent_create_status m1 {"creationId":"c1"})",
                                              R"(agent_create_cancel m1 {"creationId":"c1"})"}));
}

TEST(SuperTabCreation, AnAnswerForAnotherAccountIsDropped) {
  for (bool userChanges : {false, true}) {
    LaunchRig r;
    r.road.request = [&r, userChanges](std::string, std::string, json::object, Duration) {
      if (userChanges) {
        r.user = r.user == std::optional<std::string>("p1") ? "p2" : "p1";
      } else {
        ++r.epoch;
      }
      return Future<json::object>::ready(json::object{{"creationId", "c1"}, {"state", "created"}});
    };
    EXPECT_EQ(r.failureOf(cancelSuperTabCreation(r.road, "m1", "c1")), "ACCOUNT_CHANGED: The account changed.");
    EXPECT_EQ(r.failureOf(recoverSuperTabCreation(r.road, "m1", "c1", false)), "ACCOUNT_CHANGED: The account changed.");
  }
}

TEST(SuperTabScrollHandlers, AnOlderHandlersUnregisterLeavesTheNewerOne) {
  SuperTabScrollHandlers handlers;
  std::vector<std::string> heard;
  auto first = handlers.add("s1", [&](int phase, int64_t dy, int64_t v) {
    heard.push_back("first " + std::to_string(phase) + " " + std::to_string(dy) + " " + std::to_string(v));
  });
  auto second = handlers.add("s1", [&](int phase, int64_t, int64_t) { heard.push_back("second " + std::to_string(phase)); });
  first();
  const json::object scroll{{"superTabId", "s1"}, {"phase", 2}, {"dy", -3}, {"velocity", 7}};
  EXPECT_TRUE(handlers.scroll(scroll));
  EXPECT_FALSE(handlers.scroll(json::object{{"superTabId", "s2"}, {"phase", 1}}));
  second();
  EXPECT_FALSE(handlers.scroll(scroll));
  EXPECT_EQ(heard, std::vector<std::string>{"second 2"});
}

}  // namespace
}  // namespace corvane
