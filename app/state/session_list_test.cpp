#include "app/state/session_list.h"

#include <gtest/gtest.h>

#include "app/state/session_test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::questionOf;
using testing::sessionAgent;
using testing::sessionMachine;

std::vector<std::string> namesOf(const std::vector<CorvaneSession>& sessions) {
  std::vector<std::string> out;
  for (const auto& s : sessions) out.push_back(s.agent->displayName());
  return out;
}

TEST(SessionList, ListsPanesOpenedAndLiveSessions) {
  std::vector<SessionMachine> table;
  Agent stopped = sessionAgent("a3", "stopped");
  stopped.status = "stopped";
  table.push_back(sessionMachine("m1", {sessionAgent("a1", "in-pane"), sessionAgent("a2", "live"), stopped}));
  table.push_back(sessionMachine("shared", {sessionAgent("b1", "shared-live")}));
  table[1].facts.shared = true;
  table.push_back(sessionMachine("gone", {sessionAgent("c1", "offline-pane")}));
  table[2].facts.connected = false;
  std::set<SessionPair> panes = {{"m1", "a1"}, {"gone", "c1"}};

  auto plain = corvaneSessions(table, panes, {});
  EXPECT_EQ(namesOf(plain), (std::vector<std::string>{"in-pane", "offline-pane"}));
  EXPECT_EQ(plain[1].status(), "Offline");

  auto live = corvaneSessions(table, panes, {}, true);
  EXPECT_EQ(namesOf(live), (std::vector<std::string>{"in-pane", "live", "offline-pane"}));

  auto opened = corvaneSessions(table, panes, [](const std::string& m, const std::string& a) {
    return m == "m1" && a == "a3";
  });
  EXPECT_EQ(namesOf(opened), (std::vector<std::string>{"in-pane", "stopped", "offline-pane"}));
}

TEST(SessionList, QuestionOfAnUnlistedAgentGivesAPlaceholder) {
  std::vector<SessionMachine> table;
  table.push_back(sessionMachine("m1", {sessionAgent("a1")}));
  auto& state = testing::mutableState(table[0]);
  state.pendingQuestions["ghost"] = questionOf("m1", "ghost");
  state.pendingQuestions["hidden"] = questionOf("m1", "hidden");
  state.pendingQuestions["a1"] = questionOf("m1", "a1");
  auto sessions = corvaneSessions(table, {{"m1", "a1"}, {"m1", "ghost"}}, {});
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_TRUE(sessions[0].needsInput());
  EXPECT_EQ(sessions[1].agent->name, "Unavailable corvane");
  EXPECT_TRUE(sessions[1].needsInput());
  EXPECT_FALSE(sessions[1].working);
  EXPECT_EQ(sessions[1].status(), "Needs input");
}

struct StateCase {
  const char* name;
  std::function<void(SessionMachine&, Agent&, CorvaneSession&)> setUp;
  std::string status;
  bool running;
  bool canOpen;
  bool canControl;
  std::optional<std::string> controlUnavailable;
};

TEST(SessionList, DerivedStatesAndTexts) {
  const std::vector<StateCase> cases = {
      {"ready", [](auto&, auto&, auto&) {}, "Ready", true, true, true, std::nullopt},
      {"working", [](auto&, auto&, auto& s) { s.working = true; }, "Working", true, true, true, std::nullopt},
      {"offline", [](auto& m, auto&, auto&) { m.facts.connected = false; }, "Offline", false, false, false,
       "Reconnect Studio to control this corvane."},
      {"node offline", [](auto& m, auto&, auto&) { m.facts.nodeOnline = false; }, "Offline", false, false, false,
       "Reconnect Studio to control this corvane."},
      {"this computer without endpoint", [](auto& m, auto&, auto&) { m.facts.thisComputer = true; }, "Offline", false,
       false, false, "Reconnect Studio to control this corvane."},
      {"shared", [](auto& m, auto&, auto&) { m.facts.shared = true; }, "View only", true, true, false,
       "Shared corvanes are view-only."},
      {"shared not connected counts online",
       [](auto& m, auto&, auto&) {
         m.facts.shared = true;
         m.facts.connected = false;
       },
       "View only", true, true, false, "Shared corvanes are view-only."},
      {"saved",
       [](auto&, auto& a, auto&) {
         a.status = "stopped";
         a.terminalAvailable = false;
       },
       "Saved", false, true, true, std::nullopt},
      {"stopped without resume",
       [](auto&, auto& a, auto&) {
         a.status = "stopped";
         a.sessionId.reset();
       },
       "Open unavailable", false, true, false, "Waiting for a saved conversation before enabling Stop and Open."},
      {"start failed",
       [](auto&, auto& a, auto&) {
         a.launchState = "failed";
         a.launchDetail = "no engine";
         a.terminalAvailable = false;
       },
       "Start failed", false, false, false, "no engine"},
      {"starting",
       [](auto&, auto& a, auto&) {
         a.launchState = "starting";
         a.terminalAvailable = false;
         a.terminalReason = "booting";
       },
       "Starting", false, false, false, "booting"},
      {"held", [](auto&, auto& a, auto&) { a.launchState = "held"; }, "Waiting", true, true, true, std::nullopt},
      {"question", [](auto&, auto&, auto& s) { s.question = questionOf("m1", "a1"); }, "Needs input", true, true, true,
       std::nullopt},
      {"close failed", [](auto&, auto& a, auto&) { a.closePlanState = "failed"; }, "Could not close", true, true, true,
       std::nullopt},
      {"close waiting", [](auto&, auto& a, auto&) { a.closePlanState = "waiting"; }, "Stops after finishing", true,
       true, true, std::nullopt},
      {"no terminal",
       [](auto&, auto& a, auto&) {
         a.terminalAvailable = false;
         a.terminalReason.reset();
       },
       "Unavailable", false, false, false, "This corvane is not ready yet."},
      {"codex without session", [](auto&, auto& a, auto&) {
         a.engine = "codex";
         a.sessionId.reset();
       },
       "Ready", true, true, false, "Waiting for a saved conversation before enabling Stop and Open."},
      {"other engine", [](auto&, auto& a, auto&) { a.engine = "gemini"; }, "Ready", true, true, false,
       "Update the corvane CLI on this machine to stop and reopen this agent."},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    SessionMachine m = sessionMachine("m1", {});
    Agent a = sessionAgent("a1");
    CorvaneSession s;
    c.setUp(m, a, s);
    s.machine = &m;
    s.agent = std::make_shared<Agent>(a);
    EXPECT_EQ(s.status(), c.status);
    EXPECT_EQ(s.running(), c.running);
    EXPECT_EQ(s.canOpen(), c.canOpen);
    EXPECT_EQ(s.canControl(), c.canControl);
    EXPECT_EQ(s.controlUnavailable(), c.controlUnavailable);
  }
}

TEST(SessionList, FilterAndStableNaturalOrder) {
  auto at = [](int64_t ms) { return WallTime(std::chrono::milliseconds(ms)); };
  Agent a2 = sessionAgent("a2", "agent 10");
  a2.updatedAt = at(5000);
  Agent a1 = sessionAgent("a1", "agent 9");
  a1.updatedAt = at(5000);
  Agent a3 = sessionAgent("a3", "Agent 2");
  a3.updatedAt = at(9000);
  Agent a4 = sessionAgent("a4", "agent 10");  // same name as a2: id decides
  Agent a5 = sessionAgent("a5", "zz stopped");
  a5.status = "stopped";
  std::vector<SessionMachine> table;
  table.push_back(sessionMachine("m1", {a2, a1, a3, a4, a5}));
  testing::mutableState(table[0]).pendingQuestions["a4"] = questionOf("m1", "a4");
  auto all = corvaneSessions(table, {{"m1", "a1"}, {"m1", "a2"}, {"m1", "a3"}, {"m1", "a4"}, {"m1", "a5"}}, {});
  auto ids = [](const std::vector<CorvaneSession>& v) {
    std::vector<std::string> out;
    for (const auto& s : v) out.push_back(s.agent->id);
    return out;
  };
  const std::string first = agentDestinationId("m1", "a2");
  const std::string second = agentDestinationId("m1", "a1");
  struct Case {
    const char* name;
    SessionFilter filter;
    SessionSort sort;
    std::vector<std::string> previous;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"recent keeps the previous order on equal times", SessionFilter::all, SessionSort::recent, {first, second},
       {"a3", "a2", "a1", "a4", "a5"}},
      {"recent without a previous order goes by name", SessionFilter::all, SessionSort::recent, {},
       {"a3", "a1", "a2", "a4", "a5"}},
      {"name in natural order", SessionFilter::all, SessionSort::name, {}, {"a3", "a1", "a2", "a4", "a5"}},
      {"memory falls back to name then id", SessionFilter::all, SessionSort::memory, {first},
       {"a3", "a1", "a2", "a4", "a5"}},
      {"running", SessionFilter::running, SessionSort::name, {}, {"a3", "a1", "a2", "a4"}},
      {"needs input", SessionFilter::needsInput, SessionSort::name, {}, {"a4"}},
      {"paused", SessionFilter::paused, SessionSort::name, {}, {"a5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ids(visibleCorvaneSessions(all, c.filter, c.previous, c.sort)), c.expected);
  }
}

TEST(SessionList, NaturalCompare) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const std::vector<Case> cases = {
      {"a2", "a10", -1}, {"a10", "a2", 1}, {"a02", "a2", 0}, {"abc", "abd", -1},
      {"x", "x1", -1},   {"9", "10", -1},  {"", "", 0},      {"b", "a100", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(naturalCompare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(SessionList, UnavailableTexts) {
  struct Case {
    const char* name;
    std::function<void(SessionMachine&, Agent&)> setUp;
    bool noMachine;
    bool noAgent;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"no machine", [](auto&, auto&) {}, true, false, "Unavailable"},
      {"offline", [](auto& m, auto&) { m.offline = true; }, false, false, "Offline"},
      {"link", [](auto& m, auto&) { m.facts.needsLink = true; }, false, false, "Link required"},
      {"not connected", [](auto& m, auto&) { m.facts.connected = false; }, false, false, "Not connected"},
      {"shared not connected is fine",
       [](auto& m, auto&) {
         m.facts.connected = false;
         m.facts.shared = true;
       },
       false, false, std::nullopt},
      {"no agent", [](auto&, auto&) {}, false, true, "Unavailable"},
      {"terminal", [](auto&, auto&) {}, false, false, std::nullopt},
      {"saved",
       [](auto&, auto& a) {
         a.status = "stopped";
         a.terminalAvailable = false;
       },
       false, false, std::nullopt},
      {"starting",
       [](auto&, auto& a) {
         a.launchState = "starting";
         a.terminalAvailable = false;
       },
       false, false, "Starting"},
      {"failed",
       [](auto&, auto& a) {
         a.launchState = "failed";
         a.terminalAvailable = false;
       },
       false, false, "Start failed"},
      {"held",
       [](auto&, auto& a) {
         a.launchState = "held";
         a.terminalAvailable = false;
       },
       false, false, "Waiting"},
      {"otherwise", [](auto&, auto& a) { a.terminalAvailable = false; }, false, false, "Unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionMachine m = sessionMachine("m1", {});
    Agent a = sessionAgent("a1");
    c.setUp(m, a);
    EXPECT_EQ(corvaneSessionUnavailable(c.noMachine ? nullptr : &m, c.noAgent ? nullptr : &a), c.expected);
  }
}

TEST(SessionList, ActivityAge) {
  const WallTime now = WallTime(std::chrono::hours(24 * 400));
  struct Case {
    std::optional<Duration> ago;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "—"},  {0s, "now"},      {59s, "now"},       {-5min, "now"}, {60s, "1m"},
      {59min + 59s, "59m"}, {61min, "1h"},    {23h + 59min, "23h"}, {24h, "1d"},  {25h, "1d"},
      {49h, "2d"},
  };
  for (const Case& c : cases) {
    std::optional<WallTime> t;
    if (c.ago) t = now - std::chrono::duration_cast<WallTime::duration>(*c.ago);
    EXPECT_EQ(corvaneActivityAge(t, now), c.expected);
  }
  EXPECT_TRUE(corvaneActivityTooltip(now).starts_with("Last active "));
}

}  // namespace
}  // namespace corvane
