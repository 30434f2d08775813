#include "app/state/activity_state.h"

#include <gtest/gtest.h>

#include "app/core/text_units.h"
#include "app/state/activity_clock.h"
#include "app/state/session_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::questionOf;
using testing::sessionAgent;
using testing::sessionMachine;

struct ActivityCase {
  const char* name;
  std::function<void(SessionMachine&, Agent&, AgentMachineState&)> setUp;
  bool unreadDone;
  std::optional<CorvaneActivity> expected;
};

TEST(CorvaneActivityRules, PrecedenceTable) {
  using A = CorvaneActivity;
  const std::vector<ActivityCase> cases = {
      {"idle", [](auto&, auto&, auto&) {}, false, A::idle},
      {"question beats working",
       [](auto&, auto&, auto& s) {
         s.pendingQuestions["a1"] = questionOf("m1", "a1");
         s.processingAgents.insert("a1");
       },
       false, A::needsInput},
      {"stopped with a question is paused",
       [](auto&, auto& a, auto& s) {
         a.status = "stopped";
         s.pendingQuestions["a1"] = questionOf("m1", "a1");
       },
       false, A::paused},
      {"resume unconfirmed needs input",
       [](auto&, auto& a, auto&) {
         a.launchState = "failed";
         a.launchError = "RESUME_UNCONFIRMED";
       },
       false, A::needsInput},
      {"launch failed", [](auto&, auto& a, auto&) { a.launchState = "failed"; }, false, A::failed},
      {"starting", [](auto&, auto& a, auto&) { a.launchState = "starting"; }, false, A::starting},
      {"held", [](auto&, auto& a, auto&) { a.launchState = "held"; }, false, A::starting},
      {"working beats failed turn",
       [](auto&, auto&, auto& s) {
         s.processingAgents.insert("a1");
         s.failedAgents.insert("a1");
       },
       true, A::working},
      {"failed turn beats done", [](auto&, auto&, auto& s) { s.failedAgents.insert("a1"); }, true, A::failed},
      {"done beats lapsed", [](auto&, auto&, auto& s) { s.processingLapsed.insert("a1"); }, true, A::done},
      {"lapsed", [](auto&, auto&, auto& s) { s.processingLapsed.insert("a1"); }, false, A::unknown},
      {"shared not connected still shows",
       [](auto& m, auto&, auto& s) {
         m.facts.shared = true;
         m.facts.connected = false;
         s.processingAgents.insert("a1");
       },
       false, A::working},
      {"owned connecting is offline", [](auto& m, auto&, auto&) { m.facts.connected = false; }, false, A::offline},
      {"offline beats a question",
       [](auto& m, auto&, auto& s) {
         m.offline = true;
         s.pendingQuestions["a1"] = questionOf("m1", "a1");
       },
       false, A::offline},
      {"needs link", [](auto& m, auto&, auto&) { m.facts.needsLink = true; }, false, A::offline},
      {"terminal engine has none", [](auto&, auto& a, auto&) { a.engine = "terminal"; }, false, std::nullopt},
  };
  for (const ActivityCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SessionMachine> table;
    table.push_back(sessionMachine("m1", {}));
    Agent a = sessionAgent("a1");
    AgentMachineState& state = testing::mutableState(table[0]);
    c.setUp(table[0], a, state);
    state.setAgents({a});
    ActivitySource src{.machine = sessionMachineLookup(table),
                       .unreadKind = [&](const std::string&, const std::string&) -> std::optional<AlertKind> {
                         if (c.unreadDone) return AlertKind::done;
                         return std::nullopt;
                       }};
    EXPECT_EQ(corvaneActivity(src, "m1", "a1"), c.expected);
  }
}

TEST(CorvaneActivityRules, UnknownMachineOrAgentHasNone) {
  std::vector<SessionMachine> table;
  table.push_back(sessionMachine("m1", {sessionAgent("a1")}));
  ActivitySource src{.machine = sessionMachineLookup(table)};
  EXPECT_EQ(corvaneActivity(src, "m2", "a1"), std::nullopt);
  EXPECT_EQ(corvaneActivity(src, "m1", "a2"), std::nullopt);
  EXPECT_EQ(corvaneActivity(ActivitySource{}, "m1", "a1"), std::nullopt);
}

TEST(CorvaneActivityRules, DeclarationOrderIsTabPrecedence) {
  using A = CorvaneActivity;
  const std::vector<A> order = {A::needsInput, A::working, A::starting, A::failed, A::done,
                                A::unknown,    A::idle,    A::paused,   A::offline};
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    EXPECT_TRUE(activityPrecedes(order[i], order[i + 1])) << activityLabel(order[i]);
  }
  for (A a : order) {
    EXPECT_FALSE(activityLabel(a).empty());
    EXPECT_EQ(codePointLength(activityMark(a)), 1u) << activityLabel(a);
  }
}

Swarm tabWith(std::vector<TerminalPanePtr> panes) {
  Swarm tab("t1");
  tab.panes = std::move(panes);
  return tab;
}

TEST(TabActivity, FirstInPrecedenceAmongItsAgents) {
  Agent idle = sessionAgent("idle");
  Agent busy = sessionAgent("busy");
  Agent shell = sessionAgent("shell");
  shell.engine = "terminal";
  std::vector<SessionMachine> table;
  table.push_back(sessionMachine("m1", {idle, busy, shell}));
  testing::mutableState(table[0]).processingAgents.insert("busy");
  int tags = 0;
  int buddy = 0;
  ActivitySource src{.machine = sessionMachineLookup(table),
                     .waitingTags = [&](const std::string&) { return tags; },
                     .waitingBuddy = [&](const std::string&) { return buddy; },
                     .buddyUnreadLabel = [](int n) { return std::to_string(n) + " new in your Buddy chat"; }};
  auto pane = [](std::string agent, PaneKind kind = PaneKind::terminal) {
    auto p = std::make_shared<TerminalPane>(1, "m1", kind == PaneKind::terminal ? std::optional(agent) : std::nullopt,
                                            kind);
    if (kind != PaneKind::terminal) p->ownerAgentId = agent;
    return p;
  };
  using A = CorvaneActivity;
  EXPECT_EQ(tabActivity(src, tabWith({pane("idle"), pane("busy")})), A::working);
  EXPECT_EQ(tabActivity(src, tabWith({pane("idle"), pane("busy", PaneKind::web)})), A::working);
  EXPECT_EQ(tabActivity(src, tabWith({pane("shell")})), std::nullopt);
  EXPECT_EQ(tabActivity(src, tabWith({})), std::nullopt);

  Swarm store = tabWith({pane("busy")});
  store.kind = kStoreTabKind;
  EXPECT_EQ(tabActivity(src, store), std::nullopt);
  Swarm orchestrator = tabWith({pane("busy")});
  orchestrator.kind = kOrchestratorTabKind;
  orchestrator.orchestratorMachineId = "m1";
  EXPECT_EQ(tabActivity(src, orchestrator), std::nullopt);

  Swarm bound = tabWith({pane("idle")});
  bound.superTabId = "swarm-1";
  EXPECT_EQ(tabActivity(src, bound), A::idle);
  EXPECT_EQ(tabWaitingLabel(src, bound), std::nullopt);
  tags = 1;
  EXPECT_EQ(tabActivity(src, bound), A::needsInput);
  EXPECT_EQ(tabWaitingLabel(src, bound), "Tagged in 1 message");
  buddy = 3;
  EXPECT_EQ(tabWaiting(src, bound), 4);
  EXPECT_EQ(tabWaitingLabel(src, bound), "Tagged in 1 message · 3 new in your Buddy chat");
  EXPECT_EQ(tabMentionsWaiting(src, tabWith({pane("idle")})), 0);
}

TEST(ActivityTexts, LabelsAndPayloads) {
  EXPECT_EQ(tabMentionsLabel(1), "Tagged in 1 message");
  EXPECT_EQ(tabMentionsLabel(2), "Tagged in 2 messages");
  auto working = nativeActivityPayload(CorvaneActivity::working, 0xFF00AA00u);
  EXPECT_EQ(working.at("label").as_string(), "Working");
  EXPECT_TRUE(working.at("working").as_bool());
  EXPECT_EQ(working.at("color").to_number<uint32_t>(), 0xFF00AA00u);
  auto done = nativeActivityPayload(CorvaneActivity::done);
  EXPECT_FALSE(done.at("working").as_bool());
  EXPECT_FALSE(done.contains("color"));

  const WallTime now = WallTime(std::chrono::hours(1000));
  EXPECT_EQ(sessionActivityLabel({}, now), std::nullopt);
  EXPECT_EQ(sessionActivityLabel({.at = now - std::chrono::minutes(5)}, now), "5m");
  EXPECT_EQ(sessionActivityTooltip({.status = CorvaneActivity::working}), "Working");
  EXPECT_EQ(sessionActivityTooltip({}), "");
  EXPECT_EQ(sessionActivityTooltip({.at = now, .status = CorvaneActivity::idle}),
            "Idle · " + corvaneActivityTooltip(now));
}

TEST(ActivityClockTest, FrameAt) {
  struct Case {
    int64_t ms;
    int frame;
  };
  const std::vector<Case> cases = {{0, 0}, {99, 0}, {100, 1}, {1234567, 5}, {999, 9}, {1000, 0}, {-1, 9}, {-100, 9},
                                   {-101, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(activityFrameAt(WallTime(std::chrono::milliseconds(c.ms))), c.frame) << c.ms;
  }
}

TEST(ActivityClockTest, TicksOnBoundariesWhileListenedToAndInFront) {
  FakeLoop loop(WallTime(std::chrono::milliseconds(1'000'030)));
  std::function<void(ui::AppLifecycleState)> lifecycle;
  int observers = 0;
  ActivityClock clock(
      loop,
      [&](std::function<void(ui::AppLifecycleState)> f) {
        lifecycle = std::move(f);
        ++observers;
        return std::function<void()>([&] { --observers; });
      },
      ui::AppLifecycleState::hidden);
  std::vector<int> frames;
  auto id = clock.addListener([&] { frames.push_back(clock.frame()); });
  EXPECT_EQ(observers, 1);
  EXPECT_FALSE(clock.ticking());  // hidden: the first resume starts it
  loop.advance(500ms);
  EXPECT_TRUE(frames.empty());

  lifecycle(ui::AppLifecycleState::resumed);  // wall 1'000'530
  EXPECT_TRUE(clock.ticking());
  loop.advance(69ms);
  EXPECT_TRUE(frames.empty());
  loop.advance(1ms);  // 1'000'600
  EXPECT_EQ(frames, (std::vector<int>{6}));
  loop.advance(300ms);
  EXPECT_EQ(frames, (std::vector<int>{6, 7, 8, 9}));

  lifecycle(ui::AppLifecycleState::inactive);
  EXPECT_FALSE(clock.ticking());
  loop.advance(1s);
  EXPECT_EQ(frames.size(), 4u);

  lifecycle(ui::AppLifecycleState::resumed);
  clock.removeListener(id);
  EXPECT_FALSE(clock.ticking());
  EXPECT_EQ(observers, 0);
  loop.advance(1s);
  EXPECT_EQ(frames.size(), 4u);
}

TEST(ActivityClockTest, TellsOnlyWhenTheFrameChanged) {
  FakeLoop loop(WallTime(std::chrono::milliseconds(5'000)));
  ActivityClock clock(loop);
  int told = 0;
  clock.addListener([&] { ++told; });
  loop.setWall(WallTime(std::chrono::milliseconds(4'900)));  // set back: the tick lands on frame 0 again
  loop.advance(100ms);
  EXPECT_EQ(told, 0);
  EXPECT_TRUE(clock.ticking());
  loop.advance(100ms);
  EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace corvane
