#include "ui/qt/qt_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "ui/foundation/future.h"
#include "ui/qt/qt_test_support.h"

namespace corvane::ui {
namespace {

TEST(QtLoop, IsTheCurrentLoopAndKeepsTaskMicrotaskAndTimerOrder) {
  testing::qtTestApp();
  QtLoop q;
  Loop& loop = Loop::current();
  EXPECT_EQ(&loop, &q.loop());
  std::string order;
  Timer t = loop.startTimer(Duration::zero(), [&] {
    order += "t";
    q.quit();
  });
  loop.post([&] {
    order += "a";
    loop.microtask([&] { order += "m"; });
  });
  loop.post([&] { order += "b"; });
  EXPECT_EQ(q.run(), 0);
  // A due timer becomes a task behind those already queued, as on RealLoop.
  EXPECT_EQ(order, "ambt");
}

TEST(QtLoop, APostFromAnotherThreadWakesQtsLoop) {
  testing::qtTestApp();
  QtLoop q;
  bool ran = false;
  LoopPoster poster = q.loop().poster();
  std::thread other([&] {
    poster.post([&] {
      ran = true;
      q.quit(3);
    });
  });
  EXPECT_EQ(q.run(), 3);
  other.join();
  EXPECT_TRUE(ran);
}

TEST(QtLoop, FuturesResumeInsideQtsLoop) {
  testing::qtTestApp();
  QtLoop q;
  Completer<int> c;
  int got = 0;
  auto waiter = [&]() -> Future<void> {
    Future<int> f = c.future();
    got = co_await f;
    q.quit();
  };
  Future<void> w = waiter();
  q.loop().post([&] { c.complete(7); });
  q.run();
  EXPECT_EQ(got, 7);
  EXPECT_TRUE(w.isComplete());
}

}  // namespace
}  // namespace corvane::ui
