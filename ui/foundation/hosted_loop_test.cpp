#include "ui/foundation/hosted_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace corvane {
namespace {

// A host that only counts what the loop asked for; the test pumps.
struct RecordingHost final : HostedLoop::Host {
  std::atomic<int> wakes{0};
  std::optional<MonoTime> due;
  void wakeSoon() override { ++wakes; }
  void wakeAt(std::optional<MonoTime> d) override { due = d; }
  void watchSocket(intptr_t, bool, bool) override {}
};

struct HostedLoopTest : ::testing::Test {
  FakeClock clock;
  RecordingHost host;
  HostedLoop loop{host, clock};
};

TEST_F(HostedLoopTest, TasksAndMicrotasksKeepTheirOrder) {
  std::string order;
  loop.post([&] {
    order += "a";
    loop.microtask([&] { order += "m"; });
    loop.post([&] { order += "c"; });
  });
  loop.post([&] { order += "b"; });
  loop.pump();
  // A task posted during the round waits for the next one, which was asked for.
  EXPECT_EQ(order, "amb");
  EXPECT_GE(host.wakes, 1);
  loop.pump();
  EXPECT_EQ(order, "ambc");
}

TEST_F(HostedLoopTest, WakesAreCoalescedUntilThePumpBegins) {
  loop.post([] {});
  loop.post([] {});
  loop.microtask([] {});
  EXPECT_EQ(host.wakes, 1);
  loop.pump();
  loop.post([] {});
  EXPECT_EQ(host.wakes, 2);
}

TEST_F(HostedLoopTest, PostsFromOtherThreadsWakeTheHost) {
  bool ran = false;
  std::thread([&] { loop.postFromAnyThread([&] { ran = true; }); }).join();
  EXPECT_EQ(host.wakes, 1);
  loop.pump();
  EXPECT_TRUE(ran);
}

TEST_F(HostedLoopTest, TheHostIsToldWhenTheNextTimerIsDue) {
  std::string order;
  Timer late = loop.startTimer(2s, [&] { order += "2"; });
  Timer early = loop.startTimer(1s, [&] { order += "1"; });
  loop.pump();
  ASSERT_TRUE(host.due);
  EXPECT_EQ(*host.due, clock.now() + 1s);
  clock.advance(1s);
  loop.pump();
  EXPECT_EQ(order, "1");
  EXPECT_EQ(*host.due, clock.now() + 1s);
  clock.advance(1s);
  loop.pump();
  EXPECT_EQ(order, "12");
  EXPECT_FALSE(host.due);
}

TEST_F(HostedLoopTest, RunTaskDrainsItsMicrotasks) {
  std::string order;
  loop.runTask([&] {
    loop.microtask([&] { order += "m"; });
    order += "t";
  });
  EXPECT_EQ(order, "tm");
}

}  // namespace
}  // namespace corvane
