#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/implicit_animations.h"

namespace corvane::ui {
namespace {

class BindingTickers final : public TickerProvider {
 public:
  std::unique_ptr<Ticker> createTicker(std::function<void(Duration)> onTick) override {
    return std::make_unique<Ticker>(ViewBinding::instance(), std::move(onTick));
  }
};

TEST(Curves, KeepTheirEndsAndGrow) {
  struct Case {
    const char* name;
    CurvePtr curve;
  };
  std::vector<Case> cases = {{"linear", Curves::linear()},       {"ease in", Curves::easeIn()},
                             {"ease out", Curves::easeOut()},    {"ease in out", Curves::easeInOut()},
                             {"fast out slow in", Curves::fastOutSlowIn()}, {"decelerate", Curves::decelerate()},
                             {"interval", std::make_shared<Interval>(0.25, 0.75)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.curve->transform(0), 0, 1e-9);
    EXPECT_NEAR(c.curve->transform(1), 1, 1e-9);
    double last = 0;
    for (double t = 0.1; t <= 1.0; t += 0.1) {
      double v = c.curve->transform(t);
      EXPECT_GE(v, last - 1e-9);
      last = v;
    }
  }
  EXPECT_LT(Curves::easeIn()->transform(0.5), 0.5);
  EXPECT_GT(Curves::easeOut()->transform(0.5), 0.5);
  EXPECT_DOUBLE_EQ(Interval(0.25, 0.75).transform(0.5), 0.5);
}

TEST(AnimationController, RunsOverItsDurationFrameByFrame) {
  ViewTester t;
  t.mount(make<SizedBox>({}));
  BindingTickers vsync;
  AnimationController c(vsync, {.duration = 100ms});
  std::vector<AnimationStatus> statuses;
  c.addStatusListener([&](AnimationStatus s) { statuses.push_back(s); });
  Future<void> done = c.forward();
  t.pump();  // the first frame starts the clock
  t.pump(50ms);
  EXPECT_NEAR(c.value(), 0.5, 1e-9);
  EXPECT_EQ(c.status(), AnimationStatus::forward);
  t.pump(60ms);
  EXPECT_EQ(c.value(), 1);
  EXPECT_TRUE(done.isComplete());
  EXPECT_FALSE(t.binding().hasScheduledFrame());
  c.reverse();
  t.pump();
  t.pump(100ms);
  EXPECT_EQ(c.value(), 0);
  EXPECT_EQ(statuses, (std::vector<AnimationStatus>{AnimationStatus::forward, AnimationStatus::completed,
                                                    AnimationStatus::reverse, AnimationStatus::dismissed}));
  c.repeat(true);
  t.pump();
  t.pump(150ms);
  EXPECT_NEAR(c.value(), 0.5, 1e-9) << "on its way back";
  EXPECT_EQ(c.status(), AnimationStatus::reverse);
  c.stop();
  EXPECT_FALSE(c.isAnimating());
  t.pump(100ms);
  EXPECT_NEAR(c.value(), 0.5, 1e-9);
}

TEST(AnimationController, ZeroDurationArrivesInTheCall) {
  ViewTester t;
  t.mount(make<SizedBox>({}));
  t.pump();
  BindingTickers vsync;
  AnimationController c(vsync, {});
  int notified = 0;
  ListenerSubscription sub(c, [&] { ++notified; });
  Future<void> done = c.forward();
  EXPECT_EQ(c.value(), 1);
  EXPECT_EQ(c.status(), AnimationStatus::completed);
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(done.isComplete());
  EXPECT_FALSE(t.binding().hasScheduledFrame());
  c.animateTo(0.25);
  EXPECT_EQ(c.value(), 0.25);
}

TEST(ImplicitAnimations, ZeroDurationShowsTheTargetInOneFrame) {
  ViewTester t;
  ValueNotifier<double> opacity(1);
  t.mount(make<ListenableBuilder>({.listenable = &opacity, .builder = [&](BuildContext&, const ViewPtr&) -> ViewPtr {
    return make<AnimatedOpacity>({.opacity = opacity.value(), .child = make<SizedBox>({10, 10})});
  }}));
  opacity.setValue(0.25);
  t.pump();
  auto& box = dynamic_cast<RenderOpacity&>(*t.one(t.byType<Opacity>()).findRenderObject());
  EXPECT_EQ(box.opacity(), 0.25);
  EXPECT_FALSE(t.binding().hasScheduledFrame());
}

TEST(ImplicitAnimations, TickerModeOffHoldsTheAnimation) {
  ViewTester t;
  ValueNotifier<bool> enabled(false);
  double seen = -1;
  t.mount(make<ListenableBuilder>({.listenable = &enabled, .builder = [&](BuildContext&, const ViewPtr&) -> ViewPtr {
    return make<TickerMode>({.enabled = enabled.value(),
                             .child = make<TweenAnimationBuilder>({.begin = 0.0, .end = 10.0,
                                                                   .animation = {.duration = 100ms},
                                                                   .builder = [&](BuildContext&, double v, const ViewPtr&) {
                                                                     seen = v;
                                                                     return make<SizedBox>({});
                                                                   }})});
  }}));
  t.pump(50ms);
  EXPECT_EQ(seen, 0);
  EXPECT_FALSE(t.binding().hasScheduledFrame()) << "a muted animation asks for no frames";
  enabled.setValue(true);
  t.pumpAndSettle(10ms);
  EXPECT_EQ(seen, 10);
}

TEST(ImplicitAnimations, ColourAndScaleAnimateToTheirTargets) {
  ViewTester t;
  ValueNotifier<bool> on(false);
  int ended = 0;
  t.mount(make<ListenableBuilder>({.listenable = &on, .builder = [&](BuildContext&, const ViewPtr&) -> ViewPtr {
    ImplicitAnimation anim{.duration = 100ms, .onEnd = [&] { ++ended; }};
    return make<Center>({.child = make<AnimatedScale>(
                             {.scale = on.value() ? 2.0 : 1.0, .animation = anim,
                              .child = make<AnimatedColor>({.color = Color(on.value() ? 0xFFFFFFFF : 0xFF000000), .animation = anim,
                                                            .child = make<SizedBox>({10, 10})})})});
  }}));
  on.setValue(true);
  t.pump();      // rebuilt with the new targets
  t.pump(16ms);  // the animation's first frame
  t.pump(50ms);
  Rect mid = t.binding().renderView().child()->hasSize() ? t.rectOf(t.one(t.byType<SizedBox>())) : Rect{};
  EXPECT_NEAR(mid.width(), 15, 1e-6);
  t.pumpAndSettle();
  EXPECT_NEAR(t.rectOf(t.one(t.byType<SizedBox>())).width(), 20, 1e-6);
  EXPECT_EQ(ended, 2);
}

}  // namespace
}  // namespace corvane::ui
