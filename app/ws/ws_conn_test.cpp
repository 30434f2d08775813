#include "app/ws/ws_conn.h"

#include "app/ws/ws_test_support.h"

namespace corvane {
namespace {

using fake::FakeDaemon;
using fake::ScriptedReply;
using fake::SelectBehaviour;
using namespace corvane::testing;

class WsConnTest : public ConnFixture {
 protected:
  FakeDaemon daemon;
};

TEST_F(WsConnTest, RequestGetsItsReply) {
  start(params(daemon.wsUrl()));
  ASSERT_TRUE(waitReady());
  EXPECT_EQ(statuses.back(), ConnectionStatus::connected);
  auto select = daemon.receivedOfType("machine_select");
  ASSERT_EQ(select.size(), 1u);
  EXPECT_EQ(json::serialize(payloadOf(select[0])), R"({"machineId":"machine-1","localProtocolVersion":1})");

  daemon.reply("agents_list", ScriptedReply::with({{"agents", json::array{"a1"}}}));
  auto reply = conn->request("agents_list", {{"requestId", "mine"}, {"verbose", true}});
  ASSERT_TRUE(waitFor([&] { return reply.isComplete(); }));
  auto payload = reply.value();
  EXPECT_EQ(payload.at("agents").as_array().size(), 1u);
  std::string id(payload.at("requestId").as_string());
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id.substr(0, 4), "dsk_");
  auto sent = daemon.receivedOfType("agents_list");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(payloadOf(sent[0]).at("requestId").as_string(), id);  // the caller's id is overwritten
  EXPECT_TRUE(events.empty());
}

TEST_F(WsConnTest, RefusalsBecomeRequestFailures) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    std::string type;
    std::string error;
    std::optional<std::string> detail;
    std::string text;
    AppLogLevel level;
  };
  const Case cases[] = {
      {"expected refusal", ScriptedReply::refusal("UNKNOWN_ACTION", ""), "probe_result", "UNKNOWN_ACTION", std::nullopt,
       "probe_result: UNKNOWN_ACTION", AppLogLevel::Debug},
      {"with detail", ScriptedReply::refusal("BUSY", "try later"), "probe_result", "BUSY", "try later",
       "probe_result: BUSY — try later", AppLogLevel::Warn},
      {"reply without type", ScriptedReply::refusal("NOPE", std::nullopt, ""), "unknown_result", "NOPE", std::nullopt,
       "unknown_result: NOPE", AppLogLevel::Warn},
  };
  start(params(daemon.wsUrl()));
  ASSERT_TRUE(waitReady());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    daemon.reply("probe", c.reply);
    log_->lines.clear();
    auto f = conn->request("probe");
    ASSERT_TRUE(waitFor([&] { return f.isComplete(); }));
    try {
      f.value();
      ADD_FAILURE() << "no failure";
    } catch (const WsRequestFailure& e) {
      EXPECT_EQ(e.type(), c.type);
      EXPECT_EQ(e.error(), c.error);
      EXPECT_EQ(e.detail(), c.detail);
      EXPECT_EQ(std::string(e.what()), c.text);
      EXPECT_TRUE(e.payload().contains("requestId"));
    }
    ASSERT_FALSE(log_->lines.empty());
    EXPECT_EQ(log_->lines.back().message, "← probe failed");
    EXPECT_EQ(log_->lines.back().level, c.level);
  }
}

TEST_F(WsConnTest, LateReplyAfterTimeoutArrivesAsEvent) {
  daemon.reply("slow", ScriptedReply::silence());
  start(params(daemon.wsUrl()));
  ASSERT_TRUE(waitReady());
  auto f = conn->request("slow", {}, 3s);
  ASSERT_TRUE(waitFor([&] { return daemon.receivedOfType("slow").size() == 1; }));
  loop.advance(2s);
  EXPECT_FALSE(f.isComplete());
  loop.advance(1s);
  ASSERT_TRUE(f.isComplete());
  EXPECT_EQ(failureText(f), "WS request timed out: slow");
  std::string id(payloadOf(daemon.receivedOfType("slow")[0]).at("requestId").as_string());
  daemon.latestSession()->sendFrame("slow_result", {{"requestId", id}, {"late", true}});
  ASSERT_TRUE(waitFor([&] { return !events.empty(); }));
  EXPECT_EQ(typeOf(events[0]), "slow_result");
  EXPECT_EQ(payloadOf(events[0]).at("requestId").as_string(), id);
}

TEST_F(WsConnTest, RequestsBeforeReadyAreQueuedInOrderAndKeepTheirTimeout) {
  daemon.setSelect(SelectBehaviour::silent);
  start(params(daemon.wsUrl()));
  auto early = conn->request("first", {}, 10s);
  auto expiring = conn->request("expiring", {}, 2s);
  ASSERT_TRUE(waitFor([&] { return daemon.sessionCount() == 1 && !daemon.receivedOfType("machine_select").empty(); }));
  loop.advance(2s);
  EXPECT_EQ(failureText(expiring), "WS request timed out: expiring");

  auto session = daemon.latestSession();
  session->sendFrame("connected", {{"machineId", "someone-else"}});
  settle();
  EXPECT_FALSE(conn->isReady());  // a "connected" for another machine is ignored
  session->sendFrame("connected", {{"machineId", "machine-1"}});
  ASSERT_TRUE(waitReady());
  auto later = conn->request("second");
  ASSERT_TRUE(waitFor([&] { return early.isComplete() && later.isComplete(); }));
  EXPECT_FALSE(early.hasError());
  std::vector<std::string> order;
  for (auto& f : daemon.received()) order.push_back(typeOf(f));
  EXPECT_EQ(order, (std::vector<std::string>{"machine_select", "first", "second"}));
  loop.advance(10s);  // the queued request's own timer was cancelled by its reply
  EXPECT_FALSE(early.hasError());
}

TEST_F(WsConnTest, EventsAndRepliesAreHandledInArrivalOrder) {
  daemon.onFrame([](fake::FakeSession& s, const json::object& frame) {
    if (typeOf(frame) != "work") return false;
    s.sendFrame("progress", {{"step", 1}});
    s.sendFrame("work_result", {{"requestId", payloadOf(frame).at("requestId")}});
    s.sendFrame("progress", {{"step", 2}});
    return true;
  });
  Completer<void> firstEventDone;
  eventHook = [&](const json::object& frame) -> Future<void> {
    if (payloadOf(frame).at("step").as_int64() == 1) return firstEventDone.future();
    return readyVoid();
  };
  start(params(daemon.wsUrl()));
  ASSERT_TRUE(waitReady());
  auto reply = conn->request("work");
  ASSERT_TRUE(waitFor([&] { return events.size() == 1; }));
  settle();
  EXPECT_FALSE(reply.isComplete());  // waits for the first event's listener
  EXPECT_EQ(events.size(), 1u);
  firstEventDone.complete();
  ASSERT_TRUE(waitFor([&] { return reply.isComplete() && events.size() == 2; }));
  EXPECT_FALSE(reply.hasError());
}

TEST_F(WsConnTest, BrokenFramesAreDroppedAndTheConnectionGoesOn) {
  start(params(daemon.wsUrl()));
  ASSERT_TRUE(waitReady());
  auto s = daemon.latestSession();
  s->sendText("not json {");
  s->sendText("[1,2]");
  s->sendText(R"({"type":"odd","payload":"a string"})");
  s->sendText(R"({"type":"plain","payload":null})");
  auto f = conn->request("echo", {{"x", 1}});
  ASSERT_TRUE(waitFor([&] { return f.isComplete(); }));
  EXPECT_EQ(f.value().at("x").as_int64(), 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(json::serialize(events[0]), R"({"type":"plain","payload":{}})");
  int dropped = 0;
  for (auto& l : log_->lines) {
    if (l.message.rfind("dropped a frame", 0) == 0) ++dropped;
  }
  EXPECT_EQ(dropped, 3);
}

TEST_F(WsConnTest, LargeTextFrameDecodesInBackgroundAndKeepsOrder) {
  int decoded = 0;
  auto previous = WsConn::decodeLargeFrame();
  WsConn::decodeLargeFrame() = [&, previous](std::string text) {
    ++decoded;
    return previous(std::move(text));
  };
  std::vector<std::string> binaries;
  start(params(daemon.wsUrl()));
  conn->setOnBinary([&](std::string bytes) -> Future<void> {
    binaries.push_back(bytes);
    EXPECT_EQ(events.size(), 2u);  // after both text frames
    return readyVoid();
  });
  ASSERT_TRUE(waitReady());
  auto frameOf = [](size_t total) {
    std::string head = R"({"type":"big","payload":{"fill":")";
    std::string tail = R"("}})";
    return head + std::string(total - head.size() - tail.size(), 'x') + tail;
  };
  auto s = daemon.latestSession();
  s->sendText(frameOf(WsConn::kLargeFrameUnits - 1));
  s->sendText(frameOf(WsConn::kLargeFrameUnits));
  s->sendBinary("\x01\x02");
  ASSERT_TRUE(waitFor([&] { return binaries.size() == 1; }));
  EXPECT_EQ(decoded, 1);
  EXPECT_EQ(events.size(), 2u);
  WsConn::decodeLargeFrame() = previous;
}

TEST_F(WsConnTest, TerminalFramesAreNeverQueued) {
  daemon.setSelect(SelectBehaviour::silent);
  start(params(daemon.wsUrl()));
  auto sent = conn->sendTerminalFrame("app_focus", {{"focused", true}});
  auto binary = conn->sendTerminalBinary("abc");
  loop.runUntilIdle();
  ASSERT_TRUE(sent.isComplete());
  EXPECT_FALSE(sent.value());
  EXPECT_FALSE(binary.value());
  ASSERT_TRUE(waitFor([&] { return daemon.sessionCount() == 1; }));
  daemon.latestSession()->sendFrame("connected", {{"machineId", "machine-1"}});
  ASSERT_TRUE(waitReady());
  auto after = conn->sendTerminalFrame("app_focus", {{"focused", false}});
  ASSERT_TRUE(waitFor([&] { return daemon.receivedOfType("app_focus").size() == 1; }));
  EXPECT_TRUE(after.value());
  EXPECT_EQ(payloadOf(daemon.receivedOfType("app_focus")[0]).at("focused").as_bool(), false);
}

TEST_F(WsConnTest, CloseFailsQueuedRequestsOnce) {
  daemon.setSelect(SelectBehaviour::silent);
  start(params(daemon.wsUrl()));
  auto a = conn->request("a");
  auto b = conn->request("b");
  auto ready = conn->waitUntilReady(10s);
  auto closing = conn->close();
  ASSERT_TRUE(waitFor([&] { return closing.isComplete(); }));
  EXPECT_EQ(failureText(a), "WS closed");
  EXPECT_EQ(failureText(b), "WS closed");
  EXPECT_EQ(failureText(ready), "WS closed");
  EXPECT_EQ(statuses.back(), ConnectionStatus::disconnected);
  EXPECT_EQ(failureText(conn->waitUntilReady(5s)), "WS closed");
  loop.advance(30s);
  EXPECT_EQ(daemon.receivedOfType("a").size(), 0u);
}

TEST_F(WsConnTest, WaitUntilReadyTimesOutAsMachineSelect) {
  daemon.setSelect(SelectBehaviour::silent);
  start(params(daemon.wsUrl()));
  auto ready = conn->waitUntilReady(5s);
  ASSERT_TRUE(waitFor([&] { return daemon.receivedOfType("machine_select").size() == 1; }));
  loop.advance(5s);
  EXPECT_EQ(failureText(ready), "WS request timed out: machine_select");
}

TEST_F(WsConnTest, ForceReconnectRejectsPendingAndAsksTheDaemonToReestablish) {
  daemon.reply("slow", ScriptedReply::silence());
  start(params(daemon.wsUrl()));
  ASSERT_TRUE(waitReady());
  auto pending = conn->request("slow");
  ASSERT_TRUE(waitFor([&] { return daemon.receivedOfType("slow").size() == 1; }));
  auto forcing = conn->forceReconnect();
  EXPECT_EQ(failureText(pending), "forcing relay reconnect");
  ASSERT_TRUE(waitFor([&] { return daemon.receivedOfType("machine_select").size() == 2 && conn->isReady(); }));
  auto second = payloadOf(daemon.receivedOfType("machine_select")[1]);
  EXPECT_TRUE(second.at("forceReconnect").as_bool());
}

TEST_F(WsConnTest, RefusedSelectionClosesOnlyBeforeReady) {
  struct Case {
    const char* name;
    bool readyFirst;
    bool closed;
  };
  for (const Case& c : {Case{"before ready", false, true}, Case{"after ready", true, false}}) {
    SCOPED_TRACE(c.name);
    FakeDaemon d;
    if (!c.readyFirst) d.setSelect(SelectBehaviour::refuse, "NOT_YOUR_MACHINE");
    events.clear();
    start(params(d.wsUrl()));
    if (c.readyFirst) {
      ASSERT_TRUE(waitReady());
      d.latestSession()->sendFrame("machine_select_error", {{"machineId", "machine-1"}, {"error", "NOT_YOUR_MACHINE"}});
    }
    ASSERT_TRUE(waitFor([&] { return !events.empty(); }));
    EXPECT_EQ(typeOf(events[0]), "machine_select_error");  // still reaches the listener
    EXPECT_EQ(conn->isClosed(), c.closed);
    closeConn();
  }
}

TEST_F(WsConnTest, OversizedIncomingMessageClosesTheSocketAndReconnects) {
  start(params(daemon.wsUrl()));
  ASSERT_TRUE(waitReady());
  daemon.latestSession()->sendText(std::string(kWsMaxMessageBytes + 1, 'x'));
  ASSERT_TRUE(waitFor([&] { return !conn->isReady(); }));
  EXPECT_FALSE(conn->isClosed());
  loop.advance(1s);
  ASSERT_TRUE(waitFor([&] { return daemon.sessionCount() == 2 && conn->isReady(); }));
}

TEST_F(WsConnTest, NonLoopbackAddressNeverConnects) {
  start(params("ws://10.1.2.3:18473/ws"));
  loop.runUntilIdle();
  EXPECT_EQ(conn->attempts(), 1);
  loop.advance(500ms);
  EXPECT_EQ(conn->attempts(), 2);
  for (auto& l : log_->lines) EXPECT_EQ(l.message.find("loopback"), std::string::npos);
}

TEST(ReconnectDelay, FollowsTheTable) {
  struct Case {
    int64_t n;
    Duration low;
    Duration high;
  };
  const Case cases[] = {{0, 500ms, 1s}, {1, 500ms, 1s}, {2, 1s, 2s}, {3, 2s, 4s},
                        {4, 4s, 8s},   {5, 8s, 16s},    {6, 15s, 30s}, {40, 15s, 30s}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(reconnectDelay(c.n, 0.0), c.low);
    EXPECT_EQ(reconnectDelay(c.n, 0.9999999), c.high);
  }
}

TEST(ParkedRecheck, DoublesUpTo900Seconds) {
  std::vector<int64_t> got;
  for (int n = 0; n <= 7; ++n) got.push_back(std::chrono::duration_cast<seconds>(WsConn::parkedRecheckAfter(n)).count());
  EXPECT_EQ(got, (std::vector<int64_t>{30, 60, 120, 240, 480, 900, 900, 900}));
}

TEST(EndpointKey, DescribesTheEndpoint) {
  FakeLoop loop;
  WsConnParams p;
  p.localWsUri = "ws://127.0.0.1:18473/ws";
  EXPECT_EQ(WsConn(p).endpointKey(), "local:ws://127.0.0.1:18473/ws:backoff");
  p.fixedReconnectDelay = 1s;
  p.trustedLocal = true;
  EXPECT_EQ(WsConn(p).endpointKey(), "local:ws://127.0.0.1:18473/ws:1000:trusted");
  p.kind = WsTransportKind::cloudE2ee;
  p.serviceWsBase = "wss://relay.example";
  EXPECT_EQ(WsConn(p).endpointKey(), "cloud:wss://relay.example:prod");
  EXPECT_EQ(toString(WsTransportKind::cloudE2ee), "WsTransportKind.cloudE2ee");
}

}  // namespace
}  // namespace corvane
