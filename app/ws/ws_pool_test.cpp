#include "app/ws/ws_pool.h"

#include "app/ws/ws_test_support.h"

namespace corvane {
namespace {

using fake::FakeDaemon;
using fake::SelectBehaviour;
using namespace corvane::testing;

class WsPoolTest : public ::testing::Test {
 protected:
  WsPoolTest() {
    WsPoolParams p;
    p.onStatus = [this](const std::string& id, ConnectionStatus s) { statuses.emplace_back(id, s); };
    p.onEvent = [this](const std::string& id, json::object frame) -> Future<void> {
      events.emplace_back(id, typeOf(frame));
      return readyVoid();
    };
    p.random = [] { return 0.0; };
    pool = std::make_unique<WsPool>(std::move(p));
  }
  ~WsPoolTest() override {
    auto closing = pool->closeAll();
    waitFor([&] { return closing.isComplete(); });
  }
  bool waitFor(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (loop.runUntil(done, std::chrono::milliseconds(2))) return true;
    }
    return done();
  }
  ConnForOptions at(const FakeDaemon& d) {
    ConnForOptions o;
    o.localWsUri = d.wsUrl();
    return o;
  }

  FakeLoop loop;
  std::unique_ptr<WsPool> pool;
  std::vector<std::pair<std::string, ConnectionStatus>> statuses;
  std::vector<std::pair<std::string, std::string>> events;
};

TEST_F(WsPoolTest, SameSettingsShareOneConnection) {
  FakeDaemon daemon;
  auto a = pool->connFor("machine-1", WsTransportKind::localPlaintext, at(daemon));
  auto b = pool->connFor("machine-1", WsTransportKind::localPlaintext, at(daemon));
  EXPECT_EQ(a, b);
  ASSERT_TRUE(waitFor([&] { return a->isReady(); }));
  EXPECT_EQ(daemon.sessionCount(), 1u);
  EXPECT_EQ((*pool)["machine-1"], a);
  EXPECT_EQ((*pool)["unknown"], nullptr);
  EXPECT_EQ(pool->machineIds(), std::vector<std::string>{"machine-1"});
}

TEST_F(WsPoolTest, NewPortReplacesTheConnectionSilently) {
  FakeDaemon first;
  FakeDaemon second;
  auto old = pool->connFor("machine-1", WsTransportKind::localPlaintext, at(first));
  ASSERT_TRUE(waitFor([&] { return old->isReady(); }));
  statuses.clear();
  auto fresh = pool->connFor("machine-1", WsTransportKind::localPlaintext, at(second));
  EXPECT_NE(old, fresh);
  ASSERT_TRUE(waitFor([&] { return old->isClosed() && fresh->isReady(); }));
  for (auto& [id, s] : statuses) EXPECT_NE(s, ConnectionStatus::disconnected);
  first.latestSession()->sendFrame("late_event", {});
  second.latestSession()->sendFrame("live_event", {});
  ASSERT_TRUE(waitFor([&] { return !events.empty(); }));
  EXPECT_EQ(events, (std::vector<std::pair<std::string, std::string>>{{"machine-1", "live_event"}}));
  EXPECT_TRUE(waitFor([&] { return old.use_count() == 1; }));  // its close has finished
}

TEST_F(WsPoolTest, ConnectionThatClosedItselfIsReplaced) {
  FakeDaemon daemon;
  daemon.setSelect(SelectBehaviour::refuse, "NOT_YOUR_MACHINE");
  auto refused = pool->connFor("machine-1", WsTransportKind::localPlaintext, at(daemon));
  ASSERT_TRUE(waitFor([&] { return refused->isClosed(); }));
  EXPECT_EQ(statuses.back(), std::make_pair(std::string("machine-1"), ConnectionStatus::disconnected));
  daemon.setSelect(SelectBehaviour::accept);
  auto next = pool->connFor("machine-1", WsTransportKind::localPlaintext, at(daemon));
  EXPECT_NE(next, refused);
  ASSERT_TRUE(waitFor([&] { return next->isReady(); }));
}

TEST_F(WsPoolTest, CloseAllEmptiesAtOnce) {
  FakeDaemon::Options options;
  options.machines = {"m1", "m2"};
  FakeDaemon daemon(options);
  auto a = pool->connFor("m1", WsTransportKind::localPlaintext, at(daemon));
  auto b = pool->connFor("m2", WsTransportKind::localPlaintext, at(daemon));
  ASSERT_TRUE(waitFor([&] { return a->isReady() && b->isReady(); }));
  EXPECT_EQ(pool->machineIds(), (std::vector<std::string>{"m1", "m2"}));
  auto closing = pool->closeAll();
  EXPECT_TRUE(pool->machineIds().empty());
  ASSERT_TRUE(waitFor([&] { return closing.isComplete(); }));
  EXPECT_TRUE(a->isClosed());
  EXPECT_TRUE(b->isClosed());
}

}  // namespace
}  // namespace corvane
