#include "app/ws/ws_conn.h"

#include "app/ws/ws_test_support.h"

namespace corvane {
namespace {

using fake::FakeDaemon;
using fake::SelectBehaviour;
using namespace corvane::testing;

class WsConnLifecycleTest : public ConnFixture {
 protected:
  // The next connect attempt starts exactly `d` from now (each attempt
  // reports a status as it starts); answers that status. A refused attempt
  // may already have reported its end too.
  std::optional<ConnectionStatus> expectNextAttemptAfter(Duration d) {
    size_t before = statuses.size();
    loop.advance(d - 1ms);
    EXPECT_EQ(statuses.size(), before) << "attempt came early";
    loop.advance(1ms);
    EXPECT_GT(statuses.size(), before) << "attempt did not come";
    if (statuses.size() <= before) return std::nullopt;
    return statuses[before];
  }
};

TEST_F(WsConnLifecycleTest, DaemonNotRunningBacksOffAndSaysConnectingForFifteenSeconds) {
  start(params("ws://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/ws"));
  MonoTime t0 = loop.now();
  const Duration delays[] = {500ms, 1s, 1s, 500ms, 1s, 2s, 4s, 8s, 15s, 15s};
  int64_t attempt = 1;
  for (Duration d : delays) {
    SCOPED_TRACE(attempt);
    ASSERT_TRUE(waitFor([&] { return conn->attempts() == attempt; }));
    auto started = expectNextAttemptAfter(d);
    ConnectionStatus expected = loop.now() - t0 < 15s ? ConnectionStatus::connecting : ConnectionStatus::reconnecting;
    EXPECT_EQ(started, expected);
    ++attempt;
  }
}

TEST_F(WsConnLifecycleTest, BackoffStartsAgainOnlyAfterSixtySecondsReady) {
  FakeDaemon daemon;
  start(params(daemon.wsUrl()));
  ASSERT_TRUE(waitReady());
  struct Step {
    const char* name;
    Duration readyFor;
    Duration nextDelay;
  };
  const Step steps[] = {
      {"drop at once after the first connect", 0s, 500ms},
      {"drop after 10 s continues the sequence", 10s, 1s},
      {"drop after 60 s starts again", 60s, 500ms},
  };
  size_t sessions = 1;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    loop.advance(s.readyFor);
    daemon.latestSession()->close(1000, "");
    ASSERT_TRUE(waitFor([&] { return !conn->isReady() && statuses.back() == ConnectionStatus::reconnecting; }));
    expectNextAttemptAfter(s.nextDelay);
    ++sessions;
    ASSERT_TRUE(waitFor([&] { return conn->isReady() && daemon.sessionCount() == sessions; }));
  }
}

TEST_F(WsConnLifecycleTest, MachineOfflineParksWithDoublingRechecks) {
  FakeDaemon daemon;
  daemon.setSelect(SelectBehaviour::close, "MACHINE_OFFLINE", 4000);
  start(params(daemon.wsUrl()));
  for (int64_t seconds : {30, 60, 120, 240, 480, 900, 900}) {
    SCOPED_TRACE(seconds);
    ASSERT_TRUE(waitFor([&] { return conn->isParked(); }));
    EXPECT_EQ(statuses.back(), ConnectionStatus::reconnecting);
    EXPECT_EQ(log_->lines.back().message,
              "parked machine-1 · the relay says it is off; recheck in " + std::to_string(seconds) + "s");
    EXPECT_EQ(log_->lines.back().level, AppLogLevel::Info);
    EXPECT_EQ(expectNextAttemptAfter(std::chrono::seconds(seconds)), ConnectionStatus::connecting);
  }
  ASSERT_TRUE(waitFor([&] { return conn->isParked(); }));
  size_t before = statuses.size();
  conn->wake("listed online");
  EXPECT_GT(statuses.size(), before);  // reconnects at once
  ASSERT_TRUE(waitFor([&] { return conn->isParked(); }));
  EXPECT_NE(log_->lines.back().message.find("recheck in 30s"), std::string::npos);
  EXPECT_TRUE(failures.empty());
}

TEST_F(WsConnLifecycleTest, CloseCodesAndReasons) {
  struct Case {
    const char* name;
    int code;
    const char* reason;
    bool observer;
    bool closes;
    std::optional<std::pair<int, std::string>> failure;
  };
  const Case cases[] = {
      {"not your machine", 4001, "NOT_YOUR_MACHINE", false, true, std::pair<int, std::string>{4001, "NOT_YOUR_MACHINE"}},
      {"environment mismatch", 1000, "MACHINE_ENV_MISMATCH", false, true,
       std::pair<int, std::string>{1000, "MACHINE_ENV_MISMATCH"}},
      {"4404 without reason", 4404, "", false, true, std::pair<int, std::string>{4404, "NO_PEER_LINK"}},
      {"4403 on an observer", 4403, "", true, true, std::pair<int, std::string>{4403, "NO_PEER_LINK"}},
      {"4403 on a machine keeps trying", 4403, "", false, false,
       std::pair<int, std::string>{4403, "machine mismatch"}},
      {"4403 with its reason", 4403, "wrong owner", false, false, std::pair<int, std::string>{4403, "wrong owner"}},
      {"ordinary close reconnects", 1000, "", false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDaemon daemon;
    daemon.setSelect(SelectBehaviour::close, c.reason, c.code);
    failures.clear();
    auto p = params(daemon.wsUrl());
    if (c.observer) p.observerShareId = "share-1";
    start(std::move(p));
    ASSERT_TRUE(waitFor([&] { return conn->isClosed() || conn->attempts() == 1; }));
    EXPECT_EQ(conn->isClosed(), c.closes);
    if (c.closes) {
      EXPECT_EQ(statuses.back(), ConnectionStatus::disconnected);
    }
    ASSERT_EQ(failures.size(), c.failure ? 1u : 0u);
    if (c.failure) {
      EXPECT_EQ(failures[0], *c.failure);
    }
    closeConn();
  }
}

}  // namespace
}  // namespace corvane
