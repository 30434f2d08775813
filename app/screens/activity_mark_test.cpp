#include "app/screens/activity_mark.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"

namespace corvane {
namespace {

using namespace ui;

struct MarkScene {
  void show(CorvaneActivity activity, bool animate) {
    t.mount(make<Center>({.child = make<ActivityMark>({.activity = activity, .animate = animate, .clock = &clock})}));
    t.pump();
  }
  ViewTester t{{200, 100}};
  ActivityClock clock{t.loop()};
};

TEST(ActivityMark, OnlyAnAnimatedWorkingMarkSpinsOnTheSharedClock) {
  MarkScene s;
  s.show(CorvaneActivity::working, false);
  EXPECT_EQ(s.t.byText("●").size(), 1u);
  EXPECT_FALSE(s.clock.hasListeners());
  s.show(CorvaneActivity::working, true);
  EXPECT_TRUE(s.clock.hasListeners());
  EXPECT_EQ(s.t.byText(activitySpinnerGlyph(s.clock.frame())).size(), 1u);
  s.show(CorvaneActivity::done, true);
  EXPECT_FALSE(s.clock.hasListeners());
  EXPECT_EQ(s.t.byText("✓").size(), 1u);
  s.show(CorvaneActivity::working, true);
  s.t.mount(make<SizedBox>({}));
  s.t.pump();
  EXPECT_FALSE(s.clock.hasListeners());
}

TEST(ActivityMark, ColoursAndTheAccountInitial) {
  TerminalTheme theme;
  theme.foreground = Color(0xFFEEEEEE);
  theme.ansi[1] = Color(0xFFFF0000);
  theme.ansi[3] = Color(0xFFFFFF00);
  EXPECT_EQ(activityColor(CorvaneActivity::failed, theme, true), Color(0xFFFF0000));
  EXPECT_EQ(activityColor(CorvaneActivity::failed, theme, false), Color(0xFFEEEEEE));
  EXPECT_EQ(activityColor(CorvaneActivity::starting, theme, true), Color(0xFFFFFF00));
  EXPECT_EQ(activityColor(CorvaneActivity::idle, theme, true), Color(0xFFEEEEEE).withOpacity(0.55));
  EXPECT_EQ(accountInitial("  zoe", "a@b.c"), "Z");
  EXPECT_EQ(accountInitial(" ", "ana@b.c"), "A");
  EXPECT_EQ(accountInitial("", ""), "");
}

TEST(CorvaneActivityMark, DrawsNothingUnknownAndSpinsOnlyLiveOnOrdinaryTabs) {
  Swarm plain("t1"), store("s", kStoreTabKind), orchestrator("o", kOrchestratorTabKind), unbound("u", kOrchestratorTabKind);
  orchestrator.orchestratorId = "0123456789abcdef0123456789abcdef";
  orchestrator.orchestratorMachineId = "m";
  struct Case {
    const char* name;
    std::optional<CorvaneActivity> activity;
    bool live;
    const Swarm* tab;
    bool drawn, animate;
  } cases[] = {
      {"unknown", std::nullopt, true, &plain, false, false},
      {"working, live", CorvaneActivity::working, true, &plain, true, true},
      {"hidden pane", CorvaneActivity::working, false, &plain, true, false},
      {"store tab", CorvaneActivity::working, true, &store, true, false},
      {"orchestrator tab", CorvaneActivity::working, true, &orchestrator, true, false},
      {"orchestrator kind without its data", CorvaneActivity::working, true, &unbound, true, true},
  };
  for (const Case& c : cases) {
    MarkScene s;
    s.t.mount(make<Center>({.child = make<CorvaneActivityMark>(
                                {.activity = c.activity, .live = c.live, .activeTab = c.tab, .clock = &s.clock})}));
    s.t.pump();
    const std::vector<Element*> marks = s.t.byType<ActivityMark>();
    ASSERT_EQ(marks.size(), c.drawn ? 1u : 0u) << c.name;
    if (!c.drawn) {
      EXPECT_EQ(s.t.rectOf(s.t.one(s.t.byType<CorvaneActivityMark>())).width(), 0) << c.name;
      continue;
    }
    const auto& a = static_cast<const ActivityMark&>(marks[0]->view()).args();
    EXPECT_EQ(a.animate, c.animate) << c.name;
    EXPECT_TRUE(a.showTooltip) << c.name;
    EXPECT_FALSE(a.emphasized || a.hollowIdle) << c.name;
    EXPECT_EQ(s.clock.hasListeners(), c.animate) << c.name;
    // The mark stops listening before the clock goes.
    s.t.mount(make<SizedBox>({}));
    s.t.pump();
  }
}

}  // namespace
}  // namespace corvane
