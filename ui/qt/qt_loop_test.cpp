#include "ui/qt/qt_loop.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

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

TEST(QtLoop, AWatchedSocketIsReadInsideQtsLoop) {
  testing::qtTestApp();
  QtLoop q;
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
  std::string got;
  SocketWatch watch = q.loop().watchSocket(fds[0], true, false, [&](bool readable, bool) {
    char buffer[16];
    auto n = readable ? ::read(fds[0], buffer, sizeof buffer) : 0;
    if (n > 0) got.append(buffer, static_cast<size_t>(n));
    if (got == "ping") q.quit(5);
  });
  std::thread writer([&] { EXPECT_EQ(::write(fds[1], "ping", 4), 4); });
  EXPECT_EQ(q.run(), 5);
  writer.join();
  EXPECT_EQ(got, "ping");
  watch.cancel();
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace corvane::ui
