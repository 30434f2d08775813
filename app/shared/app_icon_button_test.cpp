#include "app/shared/app_icon_button.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/shared/app_theme.h"
#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

using namespace ui;
using namespace std::chrono_literals;

struct ButtonFixture {
  ViewTester t{{200, 100}};
  ValueNotifier<bool> busy{true};
  int presses = 0;

  ButtonFixture() {
    t.mount(make<Align>({.alignment = Alignment::topLeft(),
                         .child = make<ListenableBuilder>({.listenable = &busy,
                                                           .builder = [this](BuildContext&, const ViewPtr&) -> ViewPtr {
                                                             return make<AppIconButton>({.icon = AppGlyph::refresh,
                                                                                         .onPressed = [this] { ++presses; },
                                                                                         .tooltip = "Retry",
                                                                                         .busy = busy.value(),
                                                                                         .key = Key("button")});
                                                           }})}));
  }
  // The icon's rotation in turns (0 to 1).
  double turns() {
    const auto& m = static_cast<const Transform&>(t.one(t.byType<Transform>()).view()).args().transform;
    double a = std::atan2(m.b, m.a);
    return std::fmod(a / (2 * std::numbers::pi) + 1, 1);
  }
  Color ink() { return *static_cast<const AppIcon&>(t.one(t.byType<AppIcon>()).view()).args().color; }
};

TEST(AppIconButton, BusySpinsOneTurnPer900MsAndStopsAtZero) {
  ButtonFixture f;
  EXPECT_NEAR(f.turns(), 0, 1e-9);
  f.t.pump(225ms);
  EXPECT_NEAR(f.turns(), 0.25, 0.02);
  f.t.pump(450ms);
  EXPECT_NEAR(f.turns(), 0.75, 0.02);
  f.t.pump(450ms);
  EXPECT_NEAR(f.turns(), 0.25, 0.02) << "repeats";
  f.busy.setValue(false);
  f.t.pump();
  f.t.pump(100ms);
  EXPECT_NEAR(f.turns(), 0, 1e-9);
}

TEST(AppIconButton, BusyKeepsItsInkRefusesPressesAndSaysWorking) {
  ButtonFixture f;
  Color busyInk = f.ink();
  f.t.tap(f.t.one(f.t.byKey(Key("button"))));
  EXPECT_EQ(f.presses, 0);
  f.t.semantics();
  f.t.pump();
  bool working = false;
  for (const SemanticsUpdate& u : f.t.semanticsUpdates())
    for (const SemanticsNodeUpdate& n : u.nodes) working = working || n.value == "Working";
  EXPECT_TRUE(working);
  EXPECT_EQ(busyInk, AppPalette::textSecondary()) << "the normal ink";
  EXPECT_NE(busyInk, AppPalette::textFaint()) << "not the faint disabled ink";
  f.busy.setValue(false);
  f.t.pump();
  f.t.tap(f.t.one(f.t.byKey(Key("button"))));
  EXPECT_EQ(f.presses, 1);
}

TEST(AppIconButton, ReducedMotionDoesNotSpin) {
  ButtonFixture f;
  f.t.platform().setReduceMotion(true);
  f.t.pump();
  f.t.pump(300ms);
  EXPECT_NEAR(f.turns(), 0, 1e-9);
}

}  // namespace
}  // namespace corvane
