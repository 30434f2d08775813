#include <gtest/gtest.h>

#include "ui/foundation/fake_loop.h"
#include "ui/scheduler/frame_binding.h"

namespace corvane::ui {
namespace {

TEST(Frames, PhasesAndPostFrameOrder) {
  FakeLoop loop;
  FrameBinding b;
  std::vector<std::string> log;
  b.addPersistentFrameCallback([&](Duration) {
    log.push_back("draw");
    b.addPostFrameCallback([&] { log.push_back("added during draw"); });
  });
  b.addPostFrameCallback([&] {
    log.push_back("first");
    EXPECT_EQ(b.phase(), SchedulerPhase::postFrameCallbacks);
    b.addPostFrameCallback([&] { log.push_back("added during post-frame"); });
  });
  b.addPostFrameCallback([&] { log.push_back("second"); });
  EXPECT_FALSE(b.hasScheduledFrame()) << "post-frame callbacks alone request no frame";
  b.scheduleFrame();
  loop.advance(16ms);
  EXPECT_EQ(log, (std::vector<std::string>{"draw", "first", "second", "added during draw"}));
  EXPECT_EQ(b.phase(), SchedulerPhase::idle);
  b.scheduleFrame();
  loop.advance(16ms);
  EXPECT_EQ(log.back(), "added during draw");
  EXPECT_EQ(log[log.size() - 2], "added during post-frame");
}

TEST(Frames, EndOfFrameAndFirstFrame) {
  FakeLoop loop;
  FrameBinding b;
  Future<void> next = b.endOfFrame();
  Future<void> first = b.firstFrameRasterized();
  EXPECT_TRUE(b.hasScheduledFrame());
  loop.advance(15ms);
  EXPECT_FALSE(next.isComplete());
  loop.advance(1ms);
  loop.runUntilIdle();
  EXPECT_TRUE(next.isComplete());
  EXPECT_FALSE(first.isComplete()) << "nothing was painted";
  b.markFirstFrameRasterized();
  b.markFirstFrameRasterized();
  loop.runUntilIdle();
  EXPECT_TRUE(first.isComplete());
}

TEST(Frames, TransientCallbacksGetTheFrameTime) {
  FakeLoop loop;
  FrameBinding b;
  std::vector<Duration> stamps;
  b.scheduleFrameCallback([&](Duration d) { stamps.push_back(d); });
  loop.advance(16ms);
  int id = b.scheduleFrameCallback([&](Duration d) { stamps.push_back(d); });
  b.scheduleFrameCallback([&](Duration d) { stamps.push_back(d); });
  b.cancelFrameCallback(id);
  loop.advance(16ms);
  EXPECT_EQ(stamps, (std::vector<Duration>{0ms, 16ms}));
}

struct Observer : BindingObserver {
  std::vector<AppLifecycleState> states;
  std::optional<Completer<AppExitResponse>> answer;
  int asked = 0;
  void didChangeAppLifecycleState(AppLifecycleState s) override { states.push_back(s); }
  Future<AppExitResponse> didRequestAppExit() override {
    ++asked;
    answer.emplace();
    return answer->future();
  }
};

TEST(Lifecycle, ObserversSeeEachChangeOnce) {
  FakeLoop loop;
  FrameBinding b;
  Observer o;
  EXPECT_FALSE(b.lifecycleState().has_value());
  b.addObserver(&o);
  b.handleAppLifecycleStateChanged(AppLifecycleState::inactive);
  b.handleAppLifecycleStateChanged(AppLifecycleState::inactive);
  b.handleAppLifecycleStateChanged(AppLifecycleState::hidden);
  b.removeObserver(&o);
  b.handleAppLifecycleStateChanged(AppLifecycleState::paused);
  EXPECT_EQ(o.states, (std::vector<AppLifecycleState>{AppLifecycleState::inactive, AppLifecycleState::hidden}));
  EXPECT_EQ(b.lifecycleState(), AppLifecycleState::paused);
}

TEST(Lifecycle, ExitNeedsEveryObserversAgreement) {
  struct Case {
    const char* name;
    AppExitResponse first, second;
    AppExitResponse expected;
  };
  for (const Case& c : std::vector<Case>{{"both agree", AppExitResponse::exit, AppExitResponse::exit, AppExitResponse::exit},
                                         {"one cancels", AppExitResponse::exit, AppExitResponse::cancel, AppExitResponse::cancel}}) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    FrameBinding b;
    Observer a, z;
    b.addObserver(&a);
    b.addObserver(&z);
    Future<AppExitResponse> r = b.handleRequestAppExit();
    EXPECT_EQ(a.asked, 1);
    EXPECT_EQ(z.asked, 1) << "both are asked at once";
    z.answer->complete(c.second);
    loop.runUntilIdle();
    EXPECT_FALSE(r.isComplete()) << "waits for every answer";
    a.answer->complete(c.first);
    loop.runUntilIdle();
    EXPECT_EQ(r.value(), c.expected);
  }
}

TEST(Lifecycle, AFailingObserverIsPassedOnAfterTheOthers) {
  FakeLoop loop;
  FrameBinding b;
  Observer a, z;
  b.addObserver(&a);
  b.addObserver(&z);
  Future<AppExitResponse> r = b.handleRequestAppExit();
  a.answer->fail(std::runtime_error("flush failed"));
  loop.runUntilIdle();
  EXPECT_FALSE(r.isComplete());
  z.answer->complete(AppExitResponse::exit);
  loop.runUntilIdle();
  EXPECT_THROW(r.value(), std::runtime_error);
}

TEST(PlatformSettings, ChangesReachObserversOnlyWhenTheyDiffer) {
  FakeLoop loop;
  FrameBinding b;
  struct Settings : BindingObserver {
    int brightness = 0, scale = 0, features = 0, metrics = 0;
    void didChangePlatformBrightness() override { ++brightness; }
    void didChangeTextScaleFactor() override { ++scale; }
    void didChangeAccessibilityFeatures() override { ++features; }
    void didChangeMetrics() override { ++metrics; }
  } s;
  b.addObserver(&s);
  b.platform().setPlatformBrightness(Brightness::dark);
  b.platform().setPlatformBrightness(Brightness::dark);
  b.platform().setTextScaleFactor(1.5);
  b.platform().setHighContrast(true);
  b.platform().setReduceMotion(true);
  b.platform().setMetrics({{1280, 800}, 2});
  EXPECT_EQ(s.brightness, 1);
  EXPECT_EQ(s.scale, 1);
  EXPECT_EQ(s.features, 2);
  EXPECT_EQ(s.metrics, 1);
  EXPECT_EQ(b.platform().metrics().size, (Size{1280, 800}));
}

TEST(Frames, TimingsGoOutOnceTheFrameWasRasterized) {
  FakeLoop loop;
  FrameBinding b;
  std::vector<FrameTimings> got;
  int id = b.addTimingsCallback([&](const std::vector<FrameTimings>& batch) {
    got.insert(got.end(), batch.begin(), batch.end());
  });
  b.addPersistentFrameCallback([&](Duration) { loop.fakeClock().advance(7ms); });
  // A picture shown without a frame reports nothing.
  b.frameRasterized(loop.clock().now(), loop.clock().now());
  EXPECT_TRUE(got.empty());

  b.scheduleFrame();
  loop.advance(16ms);
  const MonoTime vsync = loop.clock().now() - 7ms;
  EXPECT_TRUE(got.empty()) << "the raster has not happened yet";
  loop.fakeClock().advance(2ms);
  b.frameRasterized(loop.clock().now(), loop.clock().now() + 3ms);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].vsyncStart, vsync);
  EXPECT_EQ(got[0].buildFinish - got[0].buildStart, 7ms);
  EXPECT_EQ(got[0].rasterStart - got[0].buildFinish, 2ms);
  EXPECT_EQ(got[0].rasterFinish - got[0].rasterStart, 3ms);
  // One raster per frame; a removed listener hears no more.
  b.frameRasterized(loop.clock().now(), loop.clock().now());
  EXPECT_EQ(got.size(), 1u);
  b.removeTimingsCallback(id);
  b.scheduleFrame();
  loop.advance(16ms);
  b.frameRasterized(loop.clock().now(), loop.clock().now());
  EXPECT_EQ(got.size(), 1u);
}

}  // namespace
}  // namespace corvane::ui
