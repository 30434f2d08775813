#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "ui/foundation/fake_loop.h"
#include "ui/foundation/hosted_loop.h"
#include "ui/foundation/real_loop.h"

namespace corvane {
namespace {

struct SocketPair {
  int a = -1;
  int b = -1;
  SocketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds) != 0) throw std::runtime_error("socketpair");
    a = fds[0];
    b = fds[1];
  }
  ~SocketPair() {
    ::close(a);
    ::close(b);
  }
  void send(int fd, const std::string& text) const {
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  std::string receive(int fd) const {
    char buffer[256];
    auto n = ::read(fd, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }
};

TEST(LoopSockets, RealLoopWakesForDataFromAnotherThreadAndRunsItOnTheLoopThread) {
  RealLoop loop;
  SocketPair pair;
  std::string got;
  std::thread::id ranOn;
  SocketWatch watch = loop.watchSocket(pair.a, true, false, [&](bool readable, bool) {
    EXPECT_TRUE(readable);
    got += pair.receive(pair.a);
    ranOn = std::this_thread::get_id();
    loop.stop();
  });
  std::thread writer([&] { pair.send(pair.b, "ping"); });
  loop.run();
  writer.join();
  EXPECT_EQ(got, "ping");
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(LoopSockets, RealLoopWaitingOnSocketsStillSeesPostsStopAndTimers) {
  RealLoop loop;
  SocketPair pair;
  SocketWatch watch = loop.watchSocket(pair.a, true, false, [](bool, bool) { FAIL() << "nothing was written"; });
  bool posted = false;
  std::thread poster([&] { loop.postFromAnyThread([&] { posted = true; loop.stop(); }); });
  loop.run();
  poster.join();
  EXPECT_TRUE(posted);

  std::thread stopper([&] { loop.stop(); });
  loop.run();
  stopper.join();

  bool fired = false;
  Timer t = loop.startTimer(2ms, [&] {
    fired = true;
    loop.stop();
  });
  loop.run();
  EXPECT_TRUE(fired);
}

TEST(LoopSockets, FakeLoopDeliversReadinessWhileRunningUntilAndWhenIdle) {
  FakeLoop loop;
  SocketPair pair;
  std::string got;
  SocketWatch watch = loop.watchSocket(pair.a, true, false, [&](bool, bool) { got += pair.receive(pair.a); });
  std::thread writer([&] { pair.send(pair.b, "one"); });
  EXPECT_TRUE(loop.runUntil([&] { return got == "one"; }, std::chrono::seconds(10)));
  writer.join();
  // Bytes already there are picked up by a plain run.
  pair.send(pair.b, "two");
  loop.runUntilIdle();
  EXPECT_EQ(got, "onetwo");
  // Nothing to read: the wait ends at its limit.
  EXPECT_FALSE(loop.runUntil([] { return false; }, std::chrono::milliseconds(5)));
}

TEST(LoopSockets, ReadinessRepeatsUntilConsumedAndFollowsWhatTheWatchWants) {
  FakeLoop loop;
  SocketPair pair;
  int reads = 0;
  int writes = 0;
  SocketWatch watch;
  watch = loop.watchSocket(pair.a, true, false, [&](bool readable, bool writable) {
    if (readable) {
      ++reads;
      // One byte a call: the watch fires again while bytes remain.
      char c;
      ASSERT_EQ(::read(pair.a, &c, 1), 1);
    }
    if (writable) {
      ++writes;
      watch.want(true, false);
    }
  });
  pair.send(pair.b, "abc");
  loop.runUntilIdle();
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(writes, 0);
  watch.want(false, true);
  loop.runUntilIdle();
  EXPECT_EQ(writes, 1);
  // Idle: neither read nor write is wanted.
  watch.want(false, false);
  pair.send(pair.b, "d");
  loop.runUntilIdle();
  EXPECT_EQ(reads, 3);
}

TEST(LoopSockets, AWatchEndedInItsCallbackOrBeforeItsTurnIsNotCalledAgain) {
  FakeLoop loop;
  SocketPair pair;
  int calls = 0;
  SocketWatch watch;
  std::string captured = "kept";
  watch = loop.watchSocket(pair.a, true, false, [&, text = captured](bool, bool) {
    ++calls;
    watch.cancel();
    // Its captures live until it returns.
    EXPECT_EQ(text, "kept");
  });
  pair.send(pair.b, "x");
  loop.runUntilIdle();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(watch.isActive());
  loop.runUntilIdle();
  EXPECT_EQ(calls, 1);

  // Ready, queued, then ended before the task runs.
  SocketPair other;
  int otherCalls = 0;
  SocketWatch second = loop.watchSocket(other.a, true, false, [&](bool, bool) { ++otherCalls; });
  other.send(other.b, "y");
  loop.post([&] { second.cancel(); });
  loop.runUntilIdle();
  EXPECT_EQ(otherCalls, 0);
}

TEST(LoopSockets, OneWatchPerSocketAndEndedWatchesFreeTheSocket) {
  FakeLoop loop;
  SocketPair pair;
  SocketWatch first = loop.watchSocket(pair.a, true, false, [](bool, bool) {});
  EXPECT_THROW(loop.watchSocket(pair.a, true, false, [](bool, bool) {}), std::logic_error);
  first.cancel();
  SocketWatch again = loop.watchSocket(pair.a, true, false, [](bool, bool) {});
  EXPECT_TRUE(again.isActive());
}

struct WatchingHost final : HostedLoop::Host {
  int wakes = 0;
  std::vector<std::tuple<intptr_t, bool, bool>> watched;
  void wakeSoon() override { ++wakes; }
  void wakeAt(std::optional<MonoTime>) override {}
  void watchSocket(intptr_t fd, bool read, bool write) override { watched.emplace_back(fd, read, write); }
};

TEST(LoopSockets, HostedLoopTellsItsHostAndDeliversReadySocketsInPump) {
  FakeClock clock;
  WatchingHost host;
  SocketPair pair;
  std::string got;
  {
    HostedLoop loop(host, clock);
    SocketWatch watch = loop.watchSocket(pair.a, true, false, [&](bool, bool) { got += pair.receive(pair.a); });
    ASSERT_EQ(host.watched.size(), 1u);
    EXPECT_EQ(host.watched[0], std::make_tuple(intptr_t(pair.a), true, false));
    watch.want(true, true);
    watch.want(true, false);
    pair.send(pair.b, "data");
    loop.pump();
    EXPECT_EQ(got, "data");
    watch.cancel();
    EXPECT_EQ(host.watched.back(), std::make_tuple(intptr_t(pair.a), false, false));
    SocketWatch kept = loop.watchSocket(pair.a, true, false, [](bool, bool) {});
  }
  // The loop's end lets go of the socket too.
  EXPECT_EQ(host.watched.back(), std::make_tuple(intptr_t(pair.a), false, false));
  EXPECT_EQ(host.watched.size(), 6u);
}

}  // namespace
}  // namespace corvane

#endif
