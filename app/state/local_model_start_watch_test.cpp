#include "app/state/local_model_start_watch.h"

#include <gtest/gtest.h>

#include "app/state/agents_test_support.h"
#include "app/state/session_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace json = boost::json;

class ModelStartWatchTest : public ::testing::Test {
 protected:
  ModelStartWatchTest() {
    Agent asleep = testing::sessionAgent("a1");
    asleep.gridState = GridSectionState::Asleep;
    Agent awake = testing::sessionAgent("a2");
    awake.gridState = GridSectionState::Awake;
    Agent waking = testing::sessionAgent("a3");
    waking.gridState = GridSectionState::Waking;
    state.setAgents({asleep, awake, waking});
    watch.addListener([this] { ++told; });
  }
  void event(const std::string& type, json::object payload) {
    json::object frame{{"type", type}, {"payload", payload}};
    watchModelStart(watch, state, type, payload, frame);
  }

  FakeLoop loop;
  AgentMachineState state{"m1"};
  ModelStartWatch watch{loop};
  int told = 0;
};

TEST_F(ModelStartWatchTest, PhasesOnTheClock) {
  event("turn_started", {{"agentId", "a1"}});
  EXPECT_EQ(watch.phaseOf("m1", "a1"), ModelStartPhase::starting);
  loop.advance(30s);
  event("turn_started", {{"agentId", "a1"}});  // keeps the first wait and its timers
  loop.advance(29s);
  EXPECT_EQ(watch.phaseOf("m1", "a1"), ModelStartPhase::starting);
  loop.advance(1s);
  EXPECT_EQ(watch.phaseOf("m1", "a1"), ModelStartPhase::stillStarting);
  loop.advance(119s);
  EXPECT_TRUE(watch.phaseOf("m1", "a1").has_value());
  loop.advance(1s);
  EXPECT_EQ(watch.phaseOf("m1", "a1"), std::nullopt);
  EXPECT_EQ(told, 3);
}

TEST_F(ModelStartWatchTest, WhichEventsStartAndEndAWait) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, json::object>> events;
    bool waiting;
  };
  const std::vector<Case> cases = {
      {"asleep", {{"turn_started", {{"agentId", "a1"}}}}, true},
      {"waking", {{"turn_started", {{"agentId", "a3"}}}}, true},
      {"awake", {{"turn_started", {{"agentId", "a2"}}}}, false},
      {"replayed", {{"turn_started", {{"agentId", "a1"}, {"replay", true}}}}, false},
      {"another session", {{"turn_started", {{"agentId", "a1"}, {"sessionId", "s-other"}}}}, false},
      {"its session", {{"turn_started", {{"agentId", "a1"}, {"sessionId", "s-a1"}}}}, true},
      {"unknown agent", {{"turn_started", {{"agentId", "zz"}}}}, false},
      {"first output", {{"turn_started", {{"agentId", "a1"}}}, {"text_delta", {{"agentId", "a1"}}}}, false},
      {"tool", {{"turn_started", {{"agentId", "a1"}}}, {"tool_start", {{"agentId", "a1"}}}}, false},
      {"done", {{"turn_started", {{"agentId", "a1"}}}, {"done", {{"agentId", "a1"}}}}, false},
      {"other events leave it", {{"turn_started", {{"agentId", "a1"}}}, {"heartbeat", {{"agentId", "a1"}}}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    watch.clear();
    for (const auto& [type, payload] : c.events) event(type, payload);
    bool any = watch.phaseOf("m1", "a1") || watch.phaseOf("m1", "a2") || watch.phaseOf("m1", "a3");
    EXPECT_EQ(any, c.waiting);
  }
}

TEST_F(ModelStartWatchTest, EndAndClearStopTheTimers) {
  event("turn_started", {{"agentId", "a1"}});
  event("turn_started", {{"agentId", "a3"}});
  watch.end("m1", "a1");
  watch.end("m1", "a1");
  EXPECT_EQ(told, 3);
  watch.clear();
  EXPECT_EQ(told, 4);
  loop.advance(200s);
  EXPECT_EQ(told, 4);
}

class ModelStartDispatchTest : public testing::AgentsFixture {};

TEST_F(ModelStartDispatchTest, TheDispatcherFeedsTheWatch) {
  json::object asleep = testing::agentJson("a1", "s1");
  asleep["grid"] = json::object{{"model", "qwen"}, {"state", "asleep"}};
  list("remote", {Agent::fromJson(asleep)});
  ASSERT_EQ(machine("remote").agent("a1")->gridState, GridSectionState::Asleep);
  handle("remote", testing::eventFrame("turn_started", {{"agentId", "a1"}}));
  EXPECT_EQ(agents().modelStarts().phaseOf("remote", "a1"), ModelStartPhase::starting);
  handle("remote", testing::eventFrame("text_delta", {{"agentId", "a1"}, {"text", "hi"}}));
  EXPECT_EQ(agents().modelStarts().phaseOf("remote", "a1"), std::nullopt);
}

}  // namespace
}  // namespace corvane
