#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/navigator.h"

namespace corvane::ui {
namespace {

struct NavFixture {
  ViewTester t{{400, 400}};
  BuildContext* home = nullptr;
  FocusNode homeField{"home field"};
  std::vector<bool> currentSeen;
  NavFixture() {
    t.mount(make<Navigator>({.home = make<Builder>({.builder = [this](BuildContext& c) -> ViewPtr {
      home = &c;
      Route* r = Route::of(c);
      currentSeen.push_back(r && r->isCurrent());
      return make<Focus>({.focusNode = &homeField, .child = make<SizedBox>({})});
    }})}));
  }
  NavigatorState& nav() { return Navigator::of(*home); }
  size_t routeCount() { return nav().routes().size(); }
};

ViewPtr dialogBody(BuildContext&) { return make<SizedBox>({100, 100}); }

TEST(Navigator, PushCompletesWithThePoppedResult) {
  NavFixture f;
  Future<std::any> result = f.nav().push(std::make_shared<PageRoute>([](BuildContext&) { return make<SizedBox>({}); }));
  f.t.pump();
  EXPECT_EQ(f.routeCount(), 2u);
  EXPECT_EQ(f.currentSeen.back(), false) << "the home route heard it is no longer current";
  f.nav().pop(std::any(42));
  f.t.pump();
  EXPECT_EQ(std::any_cast<int>(f.t.drive(result)), 42);
  EXPECT_EQ(f.currentSeen.back(), true);
  EXPECT_FALSE(f.nav().maybePop()) << "the first route stays";
  EXPECT_EQ(f.routeCount(), 1u);
}

TEST(Navigator, PopUntilFirstCompletesEveryRoute) {
  NavFixture f;
  auto a = f.nav().push(std::make_shared<PageRoute>([](BuildContext&) { return make<SizedBox>({}); }));
  auto b = showDialog(*f.home, dialogBody);
  f.t.pump();
  f.nav().popUntilFirst();
  f.t.pump();
  EXPECT_FALSE(f.t.drive(a).has_value());
  EXPECT_FALSE(f.t.drive(b).has_value());
  EXPECT_EQ(f.routeCount(), 1u);
}

TEST(DialogRoute, BarrierAndEscapeCloseItWhenAllowed) {
  enum class Act { tapBarrier, tapInside, escape };
  struct Case {
    const char* name;
    bool dismissible;
    bool canPop;
    Act act;
    bool open;
  };
  std::vector<Case> cases = {
      {"barrier tap closes", true, true, Act::tapBarrier, false},
      {"barrier tap ignored when not dismissible", false, true, Act::tapBarrier, true},
      {"tap inside keeps it", true, true, Act::tapInside, true},
      {"escape closes", true, true, Act::escape, false},
      {"escape ignored when not dismissible", false, true, Act::escape, true},
      {"pop scope refuses escape", true, false, Act::escape, true},
      {"pop scope refuses the barrier", true, false, Act::tapBarrier, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavFixture f;
    std::vector<bool> invoked;
    f.homeField.requestFocus();
    FocusNode field("dialog field");
    showDialog(
        *f.home,
        [&](BuildContext&) {
          return make<PopScope>({.canPop = c.canPop,
                                 .onPopInvoked = [&](bool did) { invoked.push_back(did); },
                                 .child = make<Focus>({.focusNode = &field, .autofocus = true, .child = make<SizedBox>({100, 100})})});
        },
        c.dismissible);
    f.t.pump();
    f.t.pump();
    EXPECT_EQ(f.t.focused(), &field);
    switch (c.act) {
      case Act::tapBarrier: f.t.tapAt({5, 5}); break;
      case Act::tapInside: f.t.tapAt({200, 200}); break;
      case Act::escape: f.t.pressKey(LogicalKey::escape(), std::chrono::microseconds(100)); break;
    }
    f.t.pump();
    EXPECT_EQ(f.routeCount(), c.open ? 2u : 1u);
    if (!c.open) {
      EXPECT_EQ(f.t.focused(), &f.homeField) << "focus goes back to where it was";
    }
    if (!c.canPop && c.act != Act::tapInside) {
      EXPECT_EQ(invoked, std::vector<bool>{false});
    }
  }
}

TEST(RouteCurrentObserver, HearsPushesAndPopsInOrder) {
  ViewTester t({400, 400});
  std::vector<std::string> log;
  auto observed = [&log](std::string name, ViewPtr child) {
    return make<RouteCurrentObserver>({.onCurrentChanged = [&log, name](bool on) { log.push_back(name + (on ? " on" : " off")); },
                                       .child = std::move(child)});
  };
  BuildContext* home = nullptr;
  t.mount(make<Navigator>({.home = observed("home", make<Builder>({.builder = [&](BuildContext& c) -> ViewPtr {
    home = &c;
    return SizedBox::shrink();
  }}))}));
  auto dialog = [&](std::string name) {
    showDialog(*home, [observed, name](BuildContext&) { return observed(name, make<SizedBox>({100, 100})); });
    t.pump();
  };
  struct Step {
    std::function<void()> act;
    std::vector<std::string> heard;
  };
  std::vector<Step> steps = {
      {[&] { dialog("first"); }, {"home off"}},
      {[&] { dialog("second"); }, {"first off"}},
      {[&] { Navigator::of(*home).pop(); }, {"second off", "first on"}},
      {[&] { Navigator::of(*home).maybePop(); }, {"first off", "home on"}},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    log.clear();
    steps[i].act();
    t.pump();
    EXPECT_EQ(log, steps[i].heard);
  }
  EXPECT_EQ(t.openRoutes().size(), 1u);
  EXPECT_TRUE(t.openRoutes().front()->isCurrent());
}

}  // namespace
}  // namespace corvane::ui

namespace corvane::ui {
namespace {

TEST(DialogRoute, BarrierLabelIsReadOutOnlyWhenGiven) {
  for (bool labelled : {false, true}) {
    NavFixture f;
    std::optional<std::string> label;
    if (labelled) label = "Dismiss";
    f.nav().push(std::make_shared<DialogRoute>(DialogRoute::Args{.builder = dialogBody, .barrierLabel = label}));
    f.t.pump();
    EXPECT_EQ(f.t.bySemanticsLabel("Dismiss").size(), labelled ? 1u : 0u);
  }
}

}  // namespace
}  // namespace corvane::ui
