#include "app/core/sleep_aware.h"

#include <gtest/gtest.h>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

TEST(SleptSinceTick, GapOfMoreThanOnePeriod) {
  EXPECT_FALSE(sleptSinceTick(8, 7));
  EXPECT_TRUE(sleptSinceTick(9, 7));
}

TEST(SleepAwareTimer, NeededTicksAndFiring) {
  struct Case {
    const char* name;
    Duration duration;
    Duration notYet;
    Duration fired;
  };
  const Case cases[] = {
      {"15 s in fifteen ticks", 15s, 14999ms, 15s},
      {"2.5 s in three ticks of 833 333 us", 2500ms, microseconds(2499998), microseconds(2499999)},
      {"500 ms in one tick", 500ms, 499ms, 500ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    int fired = 0;
    SleepAwareTimer t(c.duration, [&] { ++fired; });
    loop.advance(c.notYet);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(t.isActive());
    loop.advance(c.fired - c.notYet);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(t.isActive());
    loop.advance(60s);
    EXPECT_EQ(fired, 1);
  }
}

TEST(SleepAwareTimer, TickSpanningSleepDoesNotCount) {
  FakeLoop loop;
  int fired = 0;
  SleepAwareTimer t(15s, [&] { ++fired; });
  loop.advance(10s);
  loop.jump(1h);  // one late tick covering the whole sleep
  EXPECT_EQ(fired, 0);
  loop.advance(4s);
  EXPECT_EQ(fired, 0);
  loop.advance(2s);
  EXPECT_EQ(fired, 1);
}

TEST(SleepAwareTimer, ZeroDurationRunsOnNextTurn) {
  FakeLoop loop;
  int fired = 0;
  SleepAwareTimer t(0s, [&] { ++fired; });
  EXPECT_EQ(fired, 0);
  loop.runUntilIdle();
  EXPECT_EQ(fired, 1);
  t.cancel();
  EXPECT_FALSE(t.isActive());
}

TEST(SleepAwareTimer, CancelStopsTheCallback) {
  FakeLoop loop;
  int fired = 0;
  SleepAwareTimer t(3s, [&] { ++fired; });
  loop.advance(2s);
  t.cancel();
  loop.advance(10s);
  EXPECT_EQ(fired, 0);
  EXPECT_FALSE(t.isActive());
}

TEST(AwakeTimeout, LateValueKeepsTheTimeoutFailure) {
  FakeLoop loop;
  Completer<int> c;
  auto f = awakeTimeout(c.future(), 2s, [] { throw std::runtime_error("too slow"); });
  loop.advance(2s);
  ASSERT_TRUE(f.hasError());
  c.complete(5);
  loop.runUntilIdle();
  EXPECT_THROW(
      {
        try {
          f.value();
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "too slow");
          throw;
        }
      },
      std::runtime_error);
}

TEST(AwakeTimeout, PassesValueAndFailureThrough) {
  FakeLoop loop;
  Completer<int> ok;
  Completer<int> bad;
  auto a = awakeTimeout(ok.future(), 2s, [] { throw std::runtime_error("t"); });
  auto b = awakeTimeout(bad.future(), 2s, [] { throw std::runtime_error("t"); });
  ok.complete(3);
  bad.fail(std::logic_error("own"));
  loop.runUntilIdle();
  EXPECT_EQ(a.value(), 3);
  EXPECT_THROW(b.value(), std::logic_error);
  loop.advance(5s);  // the cancelled timers do nothing
}

}  // namespace
}  // namespace corvane
