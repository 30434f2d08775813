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

}  // namespace
}  // namespace corvane
