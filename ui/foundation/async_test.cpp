#include <gtest/gtest.h>

#include <string>

#include "ui/foundation/async.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

TEST(Delay, CompletesAfterTheVirtualTime) {
  FakeLoop loop;
  auto f = delay(2s);
  loop.advance(1999ms);
  EXPECT_FALSE(f.isComplete());
  loop.advance(1ms);
  EXPECT_TRUE(f.isComplete());
}

TEST(WhenAll, ValuesInGivenOrderWhateverTheCompletionOrder) {
  FakeLoop loop;
  Completer<int> a, b;
  auto all = whenAll(std::vector<Future<int>>{a.future(), b.future()});
  b.complete(2);
  loop.runUntilIdle();
  EXPECT_FALSE(all.isComplete());
  a.complete(1);
  loop.runUntilIdle();
  EXPECT_EQ(all.value(), (std::vector<int>{1, 2}));
}

TEST(WhenAll, FailsAfterAllCompleteWithTheFailure) {
  FakeLoop loop;
  Completer<void> a, b;
  auto all = whenAll(std::vector<Future<void>>{a.future(), b.future()});
  a.fail(std::runtime_error("a failed"));
  loop.runUntilIdle();
  EXPECT_FALSE(all.isComplete());
  b.complete();
  loop.runUntilIdle();
  ASSERT_TRUE(all.hasError());
  EXPECT_THROW(all.value(), std::runtime_error);
}

TEST(WhenAll, EmptyListCompletes) {
  FakeLoop loop;
  auto all = whenAll(std::vector<Future<int>>{});
  loop.runUntilIdle();
  EXPECT_TRUE(all.value().empty());
}

TEST(WithTimeout, Cases) {
  struct Case {
    const char* name;
    Duration completeAfter;  // negative: never
    bool fails;
    bool timeout;
  };
  const Case cases[] = {
      {"in time", 4s, false, false},
      {"too late", 6s, false, true},
      {"failure in time", 1s, true, false},
      {"never", Duration(-1), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    Completer<int> inner;
    auto f = withTimeout(inner.future(), 5s);
    Timer t;
    if (c.completeAfter >= Duration::zero()) {
      t = loop.startTimer(c.completeAfter, [&] {
        if (c.fails) {
          inner.fail(std::runtime_error("x"));
        } else {
          inner.complete(7);
        }
      });
    }
    loop.advance(10s);
    ASSERT_TRUE(f.isComplete());
    if (c.timeout) {
      EXPECT_THROW(f.value(), TimeoutError);
    } else if (c.fails) {
      EXPECT_THROW(f.value(), std::runtime_error);
    } else {
      EXPECT_EQ(f.value(), 7);
    }
  }
}

TEST(SerialQueue, StepsRunOneAfterAnotherAndAFailureDoesNotStopTheNext) {
  FakeLoop loop;
  SerialQueue q;
  std::string log;
  auto step = [&](std::string name, Duration d, bool fail) {
    return q.run([&log, name, d, fail]() -> Future<int> {
      log += "<" + name;
      co_await delay(d);
      log += name + ">";
      if (fail) throw std::runtime_error(name);
      co_return static_cast<int>(name.size());
    });
  };
  auto a = step("a", 3s, false);
  auto b = step("b", 1s, true);
  auto c = step("c", 1s, false);
  loop.runUntilIdle();
  EXPECT_EQ(log, "<a");
  loop.advance(10s);
  EXPECT_EQ(log, "<aa><bb><cc>");
  EXPECT_EQ(a.value(), 1);
  EXPECT_THROW(b.value(), std::runtime_error);
  EXPECT_EQ(c.value(), 1);
  EXPECT_TRUE(q.idle().isComplete());
}

TEST(SerialQueue, StepThrowingBeforeItsFirstAwaitStillReleasesTheQueue) {
  FakeLoop loop;
  SerialQueue q;
  auto a = q.run([]() -> Future<void> { throw std::runtime_error("early"); });
  int ran = 0;
  auto b = q.run([&]() -> Future<void> {
    ++ran;
    co_return;
  });
  loop.runUntilIdle();
  EXPECT_TRUE(a.hasError());
  a.error();
  EXPECT_EQ(ran, 1);
}

TEST(RunInBackground, ResultAndFailureComeBackOnTheLoop) {
  FakeLoop loop;
  auto ok = runInBackground([] { return 6 * 7; });
  auto bad = runInBackground([]() -> int { throw std::runtime_error("worker"); });
  ASSERT_TRUE(loop.runUntil([&] { return ok.isComplete() && bad.isComplete(); }));
  EXPECT_EQ(ok.value(), 42);
  EXPECT_THROW(bad.value(), std::runtime_error);
}

}  // namespace
}  // namespace corvane
