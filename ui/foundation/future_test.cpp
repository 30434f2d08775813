#include <gtest/gtest.h>

#include <string>

#include "ui/foundation/async.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

Future<int> addLater(Future<int> a, int b) { co_return co_await a + b; }

TEST(Future, CoroutineRunsSynchronouslyUpToItsFirstAwait) {
  FakeLoop loop;
  std::string order;
  Completer<int> c;
  auto body = [&]() -> Future<void> {
    order += "1";
    co_await c.future();
    order += "3";
  };
  Future<void> f = body();
  order += "2";
  EXPECT_EQ(order, "12");
  c.complete(1);
  EXPECT_EQ(order, "12");  // resumes as a microtask, not inside complete()
  loop.runUntilIdle();
  EXPECT_EQ(order, "123");
  EXPECT_TRUE(f.isComplete());
}

TEST(Future, AwaitingACompletedFutureStillYields) {
  FakeLoop loop;
  bool after = false;
  auto body = [&]() -> Future<void> {
    co_await Future<int>::ready(1);
    after = true;
  };
  auto f = body();
  EXPECT_FALSE(after);
  loop.runUntilIdle();
  EXPECT_TRUE(after);
}

TEST(Future, ValueFlowsThroughChains) {
  FakeLoop loop;
  Completer<int> c;
  Future<int> f = addLater(addLater(c.future(), 2), 3);
  c.complete(10);
  loop.runUntilIdle();
  EXPECT_EQ(f.value(), 15);
}

TEST(Future, FailuresTravelAsExceptions) {
  FakeLoop loop;
  Completer<int> c;
  std::string caught;
  auto body = [&]() -> Future<void> {
    try {
      co_await addLater(c.future(), 1);
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
  };
  auto f = body();
  c.fail(std::runtime_error("boom"));
  loop.runUntilIdle();
  EXPECT_EQ(caught, "boom");
  EXPECT_FALSE(f.hasError());
}

TEST(Future, SeveralAwaitersEachGetTheValue) {
  FakeLoop loop;
  Completer<std::string> c;
  std::vector<std::string> got;
  auto waiter = [&]() -> Future<void> { got.push_back(co_await c.future()); };
  auto a = waiter();
  auto b = waiter();
  c.complete("v");
  loop.runUntilIdle();
  EXPECT_EQ(got, (std::vector<std::string>{"v", "v"}));
}

TEST(Future, MoveOnlyValues) {
  FakeLoop loop;
  Completer<std::unique_ptr<int>> c;
  int seen = 0;
  auto body = [&]() -> Future<void> { seen = *co_await c.future(); };
  auto f = body();
  c.complete(std::make_unique<int>(5));
  loop.runUntilIdle();
  EXPECT_EQ(seen, 5);
}

TEST(Future, CompletingTwiceIsAnError) {
  FakeLoop loop;
  Completer<int> c;
  c.complete(1);
  EXPECT_THROW(c.complete(2), std::logic_error);
}

TEST(Future, UnobservedFailureReachesTheHandler) {
  FakeLoop loop;
  int reported = 0;
  auto old = setUnhandledAsyncErrorHandler([&](std::exception_ptr) { ++reported; });
  {
    auto body = []() -> Future<void> {
      throw std::runtime_error("lost");
      co_return;
    };
    body();
  }
  {
    auto observed = []() -> Future<void> {
      throw std::runtime_error("seen");
      co_return;
    }();
    EXPECT_TRUE(observed.hasError());
    observed.error();
  }
  loop.runUntilIdle();
  setUnhandledAsyncErrorHandler(old);
  EXPECT_EQ(reported, 1);
}

struct DestroyFlag {
  bool* flag;
  ~DestroyFlag() { *flag = true; }
};

TEST(Future, AbandonedCompleterFreesWaitingCoroutines) {
  FakeLoop loop;
  bool destroyed = false;
  bool resumed = false;
  auto c = std::make_unique<Completer<int>>();
  auto body = [&](Future<int> f) -> Future<void> {
    DestroyFlag guard{&destroyed};
    co_await f;
    resumed = true;
  };
  auto f = body(c->future());
  EXPECT_FALSE(destroyed);
  c.reset();
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(resumed);
  EXPECT_FALSE(f.isComplete());
}

TEST(Future, DestroyingTheLoopFreesCoroutinesWaitingOnTimers) {
  bool destroyed = false;
  {
    FakeLoop loop;
    auto body = [&]() -> Future<void> {
      DestroyFlag guard{&destroyed};
      co_await delay(1h);
    };
    body();
  }
  EXPECT_TRUE(destroyed);
}

TEST(Future, OnCompleteRunsAsMicrotask) {
  FakeLoop loop;
  Completer<void> c;
  int calls = 0;
  c.future().onComplete([&] { ++calls; });
  c.complete();
  EXPECT_EQ(calls, 0);
  loop.runUntilIdle();
  EXPECT_EQ(calls, 1);
  c.future().onComplete([&] { ++calls; });
  loop.runUntilIdle();
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace corvane
