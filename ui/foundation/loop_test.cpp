#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "ui/foundation/fake_loop.h"
#include "ui/foundation/real_loop.h"

namespace corvane {
namespace {

TEST(FakeLoop, MicrotasksRunBeforeTheNextTask) {
  FakeLoop loop;
  std::string order;
  loop.post([&] {
    order += "a";
    loop.microtask([&] { order += "m"; });
  });
  loop.post([&] { order += "b"; });
  loop.runUntilIdle();
  EXPECT_EQ(order, "amb");
}

TEST(FakeLoop, TimersFireInDueOrderAndOnlyWhenTimeReachesThem) {
  FakeLoop loop;
  std::string order;
  Timer late = loop.startTimer(2s, [&] { order += "2"; });
  Timer early = loop.startTimer(1s, [&] { order += "1"; });
  Timer same = loop.startTimer(1s, [&] { order += "1b"; });
  loop.advance(999ms);
  EXPECT_EQ(order, "");
  loop.advance(1ms);
  EXPECT_EQ(order, "11b");
  loop.advance(1s);
  EXPECT_EQ(order, "11b2");
  EXPECT_FALSE(late.isActive());
}

TEST(FakeLoop, TimerSeesTheClockAtItsDueTime) {
  FakeLoop loop;
  MonoTime start = loop.now();
  Duration seen{};
  Timer t = loop.startTimer(3s, [&] { seen = loop.now() - start; });
  loop.advance(10s);
  EXPECT_EQ(seen, 3s);
}

TEST(FakeLoop, CancelledAndDestroyedTimersDoNotFire) {
  FakeLoop loop;
  int fired = 0;
  Timer a = loop.startTimer(1s, [&] { ++fired; });
  { Timer b = loop.startTimer(1s, [&] { ++fired; }); }
  a.cancel();
  loop.advance(5s);
  EXPECT_EQ(fired, 0);
  EXPECT_FALSE(a.isActive());
}

TEST(FakeLoop, DetachedTimerStillFires) {
  FakeLoop loop;
  int fired = 0;
  loop.startTimer(1s, [&] { ++fired; }).detach();
  loop.advance(1s);
  EXPECT_EQ(fired, 1);
}

TEST(FakeLoop, PeriodicTimerReportsSkippedPeriodsAndStaysOnItsGrid) {
  FakeLoop loop;
  MonoTime start = loop.now();
  std::vector<std::pair<int64_t, Duration>> calls;
  Timer t = loop.startPeriodic(1s, [&](int64_t n) { calls.push_back({n, loop.now() - start}); });
  loop.advance(2s);
  loop.jump(3500ms);  // the loop was blocked (or the computer slept)
  loop.advance(500ms);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], (std::pair<int64_t, Duration>{1, 1s}));
  EXPECT_EQ(calls[1], (std::pair<int64_t, Duration>{1, 2s}));
  EXPECT_EQ(calls[2], (std::pair<int64_t, Duration>{3, 5500ms}));
  EXPECT_EQ(calls[3], (std::pair<int64_t, Duration>{1, 6s}));
  t.cancel();
  loop.advance(10s);
  EXPECT_EQ(calls.size(), 4u);
}

TEST(FakeLoop, PeriodicTimerCanCancelItself) {
  FakeLoop loop;
  int n = 0;
  Timer t;
  t = loop.startPeriodic(1s, [&](int64_t) {
    if (++n == 2) t.cancel();
  });
  loop.advance(10s);
  EXPECT_EQ(n, 2);
}

TEST(FakeLoop, PostFromAnotherThreadRunsOnTheLoop) {
  FakeLoop loop;
  std::thread::id ranOn;
  std::thread worker([&] { loop.postFromAnyThread([&] { ranOn = std::this_thread::get_id(); }); });
  worker.join();
  loop.runUntilIdle();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(FakeLoop, PosterDropsTasksAfterTheLoopIsGone) {
  LoopPoster poster;
  {
    FakeLoop loop;
    poster = loop.poster();
    EXPECT_TRUE(poster.post([] {}));
  }
  EXPECT_FALSE(poster.post([] { FAIL(); }));
}

TEST(Loop, CurrentIsTheInnermostLoopOfTheThread) {
  EXPECT_EQ(Loop::currentOrNull(), nullptr);
  FakeLoop outer;
  EXPECT_EQ(&Loop::current(), &outer);
  {
    FakeLoop inner;
    EXPECT_EQ(&Loop::current(), &inner);
  }
  EXPECT_EQ(&Loop::current(), &outer);
}

TEST(RealLoop, RunsPostedWorkTimersAndStops) {
  RealLoop loop;
  std::string order;
  Timer t = loop.startTimer(5ms, [&] {
    order += "t";
    loop.stop();
  });
  loop.post([&] { order += "p"; });
  std::thread worker([&] { loop.postFromAnyThread([&] { order += "x"; }); });
  worker.join();
  loop.run();
  EXPECT_EQ(order.back(), 't');
  EXPECT_NE(order.find('p'), std::string::npos);
  EXPECT_NE(order.find('x'), std::string::npos);
}

TEST(RealLoop, StopFromAnotherThreadWakesAnIdleLoop) {
  RealLoop loop;
  // Ends the run should the wake never come, so that the test fails
  // instead of hanging; the loop waits for it while idle.
  bool gaveUp = false;
  Timer bound = loop.startTimer(30s, [&] {
    gaveUp = true;
    loop.stop();
  });
  std::promise<void> running;
  loop.post([&] { running.set_value(); });
  std::thread stopper([&] {
    running.get_future().wait();
    loop.stop();
  });
  loop.run();
  stopper.join();
  EXPECT_FALSE(gaveUp);
}

}  // namespace
}  // namespace corvane
