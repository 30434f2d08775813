// Relay connections against the fake relay over loopback, which plays each
// machine daemon's end-to-end role.
#include <boost/json/serialize.hpp>

#include "app/e2ee/base64.h"
#include "app/terminal/terminal_binary.h"
#include "app/ws/e2ee_relay_codec.h"
#include "app/ws/ws_conn.h"
#include "app/ws/ws_pool.h"
#include "app/ws/ws_test_support.h"
#include "tools/fake_service/fake_relay.h"

namespace corvane {
namespace {

using fake::FakeRelay;
using namespace corvane::testing;

TerminalLocalForm terminalLocalForm() {
  return {[](const TerminalBinaryFrame& f) { return encodeTerminalLocal(f); },
          [](ByteView b) { return decodeTerminalLocal(b); }, std::make_shared<TerminalBinaryCodec>()};
}

// An observer codec for the handshake: its welcome is good when its
// signature says "good"; "observer_frame" envelopes carry the frame in
// "inner" and open when "ok" is true.
class ScriptedObserverCodec final : public RelayCodec {
 public:
  json::object helloFrame() override { return {{"type", "observer_hello"}, {"payload", {{"ephemeral", "AAAA"}}}}; }
  Future<bool> handleWelcome(json::object payload) override {
    auto* s = payload.if_contains("signature");
    return Future<bool>::ready(s && s->is_string() && s->get_string() == "good");
  }
  void handleRekey(const json::object&) override {}
  std::optional<json::object> encodeFrame(const json::object& frame) override { return frame; }
  std::optional<json::object> decodeFrame(const json::object& frame) override {
    auto& payload = frame.at("payload").as_object();
    if (frame.at("type") != "observer_frame" || !payload.contains("ok") || !payload.at("ok").as_bool()) {
      return std::nullopt;
    }
    return payload.at("inner").as_object();
  }
  std::optional<std::string> encodeBinary(const std::string& b) override { return b; }
  std::optional<std::string> decodeBinary(const std::string& b) override { return b; }
};

struct CredentialCall {
  bool force;
  std::optional<std::string> failed;
};

class WsConnRelayTest : public ConnFixture {
 protected:
  void makeRelay(bool tls) {
    relay = std::make_unique<FakeRelay>(FakeRelay::Options{.tls = tls, .terminalCodec = std::make_shared<TerminalBinaryCodec>()});
    relay->addMachine("machine-1", machineIdentity);
  }

  WsConnParams relayParams() {
    WsConnParams p = params("");
    p.localWsUri.reset();
    p.kind = WsTransportKind::cloudE2ee;
    p.serviceWsBase = relay->wsBase();
    p.relayRootCertificatesPem = relay->rootCertificatePem();
    p.credentialProvider = [this](bool force, std::optional<std::string> failed) -> Future<std::string> {
      credentialCalls.push_back({force, failed});
      if (force) {
        if (refreshFails) return Future<std::string>::failed(std::runtime_error("refresh failed"));
        token = "access-" + std::to_string(++refreshes + 1);
      }
      return Future<std::string>::ready(token);
    };
    p.relayCodecs = [this](const std::string& machineId) -> Future<std::shared_ptr<RelayCodec>> {
      return E2eeRelayCodec::start(clientIdentity, machineId, machineIdentity.publicKey(), terminalLocalForm());
    };
    p.onSignedOut = [this](const std::string& message) { signedOut.push_back(message); };
    return p;
  }

  WsConnParams observerParams() {
    WsConnParams p = relayParams();
    p.observerShareId = "share-1";
    p.relayCodecs = [](const std::string&) -> Future<std::shared_ptr<RelayCodec>> {
      return Future<std::shared_ptr<RelayCodec>>::ready(std::make_shared<ScriptedObserverCodec>());
    };
    return p;
  }

  // waitFor, moving the virtual clock on while nothing else is ready, so
  // that back-off timers fire.
  bool waitAdvancing(const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
      if (loop.runUntil(done, std::chrono::milliseconds(50))) return true;
      loop.advance(500ms);
    }
    return done();
  }

  E2eeIdentity machineIdentity = E2eeIdentity::generate();
  std::shared_ptr<const E2eeIdentity> clientIdentity = std::make_shared<E2eeIdentity>(E2eeIdentity::generate());
  std::unique_ptr<FakeRelay> relay;
  std::string token = "access-1";
  int refreshes = 0;
  bool refreshFails = false;
  std::vector<CredentialCall> credentialCalls;
  std::vector<std::string> signedOut;
};

TEST_F(WsConnRelayTest, HandshakeThenSealedRoundTripOverWsAndWss) {
  for (bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "wss" : "ws");
    makeRelay(tls);
    relay->reply("agents_list", {{"agents", json::array{"a1", "a2"}}});
    start(relayParams());
    // Asked before the welcome: it waits in the queue, then leaves sealed.
    auto early = conn->request("agents_list", {{"scope", "all"}});
    ASSERT_TRUE(waitReady());
    ASSERT_TRUE(waitFor([&] { return early.isComplete(); }));
    EXPECT_EQ(early.value().at("agents").as_array().size(), 2u);

    auto session = relay->latestSession();
    EXPECT_EQ(session->path(), "/api/web-ws");
    EXPECT_EQ(session->subprotocol(), "access-1");
    EXPECT_EQ(session->query().find("access-1"), std::string::npos);
    EXPECT_NE(session->query().find("ombrixEnv=prod"), std::string::npos);
    EXPECT_NE(session->query().find("client=desktop"), std::string::npos);

    // select → connected → hello → welcome, then the sealed request.
    std::vector<std::string> order;
    for (const auto& text : relay->rawReceived()) order.push_back(typeOf(json::parse(text).as_object()));
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], "machine_select");
    EXPECT_EQ(order[1], "e2e_hello");
    EXPECT_EQ(order[2], "agents_list");
    EXPECT_EQ(json::serialize(payloadOf(relay->receivedOfType("machine_select")[0])), R"({"machineId":"machine-1"})");
    auto wire = json::parse(relay->rawReceived()[2]).as_object();
    EXPECT_TRUE(payloadOf(wire).contains("__e2e"));
    EXPECT_EQ(relay->rawReceived()[2].find("all"), std::string::npos);
    EXPECT_EQ(payloadOf(relay->receivedOfType("agents_list")[0]).at("scope"), "all");

    auto again = conn->request("sessions_list", {{"n", 2}});
    ASSERT_TRUE(waitFor([&] { return again.isComplete(); }));
    EXPECT_EQ(again.value().at("n"), 2);
    for (const auto& line : log_->lines) EXPECT_EQ(line.message.find("access-1"), std::string::npos) << line.message;
    closeConn();
    conn.reset();
  }
}

TEST_F(WsConnRelayTest, RekeyMidStreamKeepsTheSessionGoing) {
  makeRelay(false);
  start(relayParams());
  ASSERT_TRUE(waitReady());
  auto session = relay->latestSession();
  session->sendGroup("agent_changed", {{"id", "before"}}, 1);
  std::string epoch = session->rekey();
  EXPECT_EQ(epoch, "e2");
  session->sendGroup("agent_changed", {{"id", "after"}}, 1);
  ASSERT_TRUE(waitFor([&] { return events.size() == 2; }));
  EXPECT_EQ(payloadOf(events[0]).at("id"), "before");
  EXPECT_EQ(payloadOf(events[1]).at("id"), "after");
  auto reply = conn->request("agents_list", {{"k", 1}});
  ASSERT_TRUE(waitFor([&] { return reply.isComplete(); }));
  EXPECT_EQ(reply.value().at("k"), 1);
  EXPECT_TRUE(conn->isReady());
}

TEST_F(WsConnRelayTest, TamperedOrReplayedFramesAreDroppedAndCounted) {
  makeRelay(false);
  start(relayParams());
  ASSERT_TRUE(waitReady());
  auto session = relay->latestSession();
  std::string sent = session->sendSealed("agent_changed", {{"id", "first"}});
  ASSERT_TRUE(waitFor([&] { return events.size() == 1; }));

  session->sendText(sent);  // replayed
  auto tampered = json::parse(session->sendSealed("agent_changed", {{"id", "skipped"}})).as_object();
  ASSERT_TRUE(waitFor([&] { return events.size() == 2; }));
  auto& ct = tampered["payload"].as_object()["__e2e"].as_object()["ct"];
  std::string text(ct.as_string());
  text[0] = text[0] == 'A' ? 'B' : 'A';
  ct = text;
  tampered["payload"].as_object()["__e2e"].as_object()["n"] = 99;
  session->sendText(json::serialize(tampered));
  session->sendSealed("agent_changed", {{"id", "last"}});
  ASSERT_TRUE(waitFor([&] { return events.size() == 3; }));
  EXPECT_EQ(payloadOf(events[2]).at("id"), "last");
  EXPECT_EQ(conn->droppedRelayFrames(), 2);
  EXPECT_TRUE(conn->isReady());
}

TEST_F(WsConnRelayTest, CredentialRejectedRefreshesOnceThenSignsOut) {
  makeRelay(false);
  start(relayParams());
  ASSERT_TRUE(waitReady());
  // Ready for more than 60 s: the attempts are back at 0.
  loop.advance(61s);
  relay->setAcceptedTokens({"access-2"});
  relay->latestSession()->close(4401, "UNAUTHORIZED");
  ASSERT_TRUE(waitFor([&] { return relay->sessionCount() == 2 && conn->isReady(); }));
  ASSERT_EQ(credentialCalls.size(), 3u);
  EXPECT_TRUE(credentialCalls[1].force);
  EXPECT_EQ(credentialCalls[1].failed, "access-1");
  EXPECT_EQ(relay->latestSession()->subprotocol(), "access-2");
  EXPECT_TRUE(signedOut.empty());

  // Rejected again, and the refreshed credential is rejected too.
  relay->setAcceptedTokens({});
  relay->latestSession()->close(4401, "UNAUTHORIZED");
  ASSERT_TRUE(waitAdvancing([&] { return conn->isClosed(); }));
  ASSERT_EQ(signedOut.size(), 1u);
  EXPECT_EQ(signedOut[0], "Your SSO session expired. Please sign in again.");
  EXPECT_EQ(statuses.back(), ConnectionStatus::disconnected);
  EXPECT_EQ(relay->sessionCount(), 3u);
  EXPECT_EQ(refreshes, 2);
}

TEST_F(WsConnRelayTest, SecondRejectionBeforeReadySignsOut) {
  makeRelay(false);
  relay->setAcceptedTokens({});
  start(relayParams());
  ASSERT_TRUE(waitFor([&] { return conn->isClosed(); }));
  EXPECT_EQ(relay->sessionCount(), 2u);
  ASSERT_EQ(signedOut.size(), 1u);
  EXPECT_EQ(signedOut[0], "Your SSO session expired. Please sign in again.");
  EXPECT_EQ(refreshes, 1);
}

TEST_F(WsConnRelayTest, FailedRefreshSignsOut) {
  makeRelay(false);
  relay->setAcceptedTokens({});
  refreshFails = true;
  start(relayParams());
  ASSERT_TRUE(waitFor([&] { return conn->isClosed(); }));
  ASSERT_EQ(signedOut.size(), 1u);
  EXPECT_EQ(signedOut[0], "Your SSO session expired. Please sign in again.");
}

TEST_F(WsConnRelayTest, Code4403EndsMachineAndObserverConnectionsDifferently) {
  struct Case {
    const char* name;
    bool observer;
    std::vector<std::string> signedOut;
    std::vector<std::pair<int, std::string>> failures;
  };
  const Case cases[] = {
      {"machine signs out", false, {"SSO environment does not match this backend"}, {}},
      {"observer's share ended", true, {}, {{4403, "Sharing ended or invitation expired."}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makeRelay(false);
    relay->closeNextWith(4403, "forbidden");
    signedOut.clear();
    failures.clear();
    start(c.observer ? observerParams() : relayParams());
    ASSERT_TRUE(waitFor([&] { return conn->isClosed(); }));
    settle();
    EXPECT_EQ(relay->sessionCount(), 1u);
    EXPECT_EQ(signedOut, c.signedOut);
    EXPECT_EQ(failures, c.failures);
    EXPECT_EQ(statuses.back(), ConnectionStatus::disconnected);
    closeConn();
    conn.reset();
  }
}

TEST_F(WsConnRelayTest, RefusalsOfThePeerEndTheConnection) {
  struct Case {
    const char* name;
    bool deny;
    bool noCodec;
    std::string reason;
    size_t sockets;
  };
  const Case cases[] = {
      {"daemon denies the session", true, false, "E2E_DENIED", 1},
      {"no peer link", false, true, "NO_PEER_LINK", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makeRelay(false);
    relay->setDenyE2e(c.deny);
    failures.clear();
    log_->lines.clear();
    auto p = relayParams();
    if (c.noCodec) {
      p.relayCodecs = [](const std::string&) {
        return Future<std::shared_ptr<RelayCodec>>::ready(nullptr);
      };
    }
    start(std::move(p));
    auto pending = conn->request("agents_list");
    ASSERT_TRUE(waitFor([&] { return conn->isClosed() && pending.isComplete(); }));
    EXPECT_EQ(failureText(pending), c.reason);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], std::make_pair(4404, c.reason));
    EXPECT_EQ(relay->sessionCount(), c.sockets);
    bool logged = false;
    for (const auto& line : log_->lines) logged |= line.message == "refused machine-: " + c.reason;
    EXPECT_TRUE(logged);
    closeConn();
    conn.reset();
  }
}

TEST_F(WsConnRelayTest, ObserverHandshake) {
  struct Case {
    const char* name;
    std::string signature;
    bool ready;
    std::vector<std::pair<int, std::string>> failures;
  };
  const Case cases[] = {
      {"verified sharer", "good", true, {}},
      {"unverified sharer", "bad", false, {{4404, "The shared corvane identity could not be verified."}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makeRelay(false);
    relay->addShare("share-1", {{"ephemeral", "BBBB"}, {"signature", c.signature}});
    failures.clear();
    start(observerParams());
    ASSERT_TRUE(waitFor([&] { return conn->isReady() || conn->isClosed(); }));
    EXPECT_EQ(conn->isReady(), c.ready);
    EXPECT_EQ(failures, c.failures);
    auto session = relay->latestSession();
    EXPECT_EQ(session->path(), "/api/observer-ws");
    EXPECT_NE(session->query().find("share=share-1"), std::string::npos);
    EXPECT_TRUE(relay->receivedOfType("machine_select").empty());
    EXPECT_EQ(relay->receivedOfType("observer_hello").size(), 1u);
    if (c.ready) {
      // An opened frame is an event; one that fails to open ends the watch.
      session->sendFrame("observer_frame", {{"ok", true}, {"inner", {{"type", "tail"}, {"payload", {{"n", 1}}}}}});
      ASSERT_TRUE(waitFor([&] { return !events.empty(); }));
      EXPECT_EQ(typeOf(events.back()), "tail");
      session->sendFrame("observer_frame", {{"ok", false}});
      ASSERT_TRUE(waitFor([&] { return conn->isClosed(); }));
      EXPECT_EQ(failures.back(), std::make_pair(4404, std::string("Shared corvane verification failed.")));
    }
    closeConn();
    conn.reset();
  }
}

TEST_F(WsConnRelayTest, ObserverWhoseSharerNeverAnswersIsDroppedAfter15Seconds) {
  makeRelay(false);
  relay->silence("observer_hello");
  start(observerParams());
  ASSERT_TRUE(waitFor([&] { return relay->receivedOfType("observer_hello").size() == 1; }));
  loop.advance(14s);
  settle();
  EXPECT_EQ(conn->attempts(), 0);
  loop.advance(1s);
  ASSERT_TRUE(waitFor([&] { return conn->attempts() == 1; }));
  EXPECT_FALSE(conn->isClosed());
  ASSERT_TRUE(waitAdvancing([&] { return relay->sessionCount() == 2; }));
}

TEST_F(WsConnRelayTest, ObserverWithoutCodecFactoryIsRefused) {
  makeRelay(false);
  auto p = observerParams();
  p.relayCodecs = nullptr;
  start(std::move(p));
  ASSERT_TRUE(waitFor([&] { return conn->isClosed(); }));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].second, "Shared corvanes require a verified owner identity.");
  EXPECT_EQ(relay->sessionCount(), 0u);
}

TEST_F(WsConnRelayTest, TerminalBinaryTravelsSealed) {
  makeRelay(false);
  start(relayParams());
  ASSERT_TRUE(waitReady());
  std::vector<std::string> binaries;
  conn->setOnBinary([&](std::string bytes) -> Future<void> {
    binaries.push_back(std::move(bytes));
    return readyVoid();
  });
  TerminalBinaryFrame frame;
  frame.kind = TerminalBinaryKind::input;
  frame.streamId = "00112233-4455-6677-8899-aabbccddeeff";
  frame.seq = 7;
  frame.payload = utf8Bytes("ls\r");
  auto local = encodeTerminalLocal(frame);
  ASSERT_TRUE(local);
  auto sent = conn->sendTerminalBinary(std::string(local->begin(), local->end()));
  ASSERT_TRUE(waitFor([&] { return !binaries.empty(); }));
  EXPECT_TRUE(sent.value());
  auto back = decodeTerminalLocal(bytesOf(binaries[0]));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, frame);  // the relay's daemon echoes what it opened
  EXPECT_EQ(relay->refusedFrames(), 0u);
}

TEST_F(WsConnRelayTest, FirstAttemptWaitsAtMostOneSecondForTheVersion) {
  makeRelay(false);
  Completer<std::string> never;
  rememberAppVersionForSockets([never] { return never.future(); });
  start(relayParams());
  settle();
  EXPECT_EQ(relay->sessionCount(), 0u);
  loop.advance(1s);
  ASSERT_TRUE(waitReady());
  EXPECT_EQ(relay->latestSession()->query().find("&v="), std::string::npos);
  closeConn();

  rememberAppVersionForSockets([] { return Future<std::string>::ready("1.2.3"); });
  start(relayParams());
  ASSERT_TRUE(waitReady());
  EXPECT_NE(relay->latestSession()->query().find("&v=1.2.3"), std::string::npos);
}

TEST_F(WsConnRelayTest, PoolHandsOutRelayConnections) {
  makeRelay(false);
  WsPoolParams pp;
  pp.serviceWsBase = relay->wsBase();
  pp.credentialProvider = [](bool, std::optional<std::string>) { return Future<std::string>::ready("access-1"); };
  pp.relayCodecs = [this](const std::string& machineId) {
    return E2eeRelayCodec::start(clientIdentity, machineId, machineIdentity.publicKey(), terminalLocalForm());
  };
  WsPool pool(pp);
  conn = pool.connFor("machine-1", WsTransportKind::cloudE2ee);
  EXPECT_EQ(conn->endpointKey(), "cloud:" + relay->wsBase() + ":prod");
  ASSERT_TRUE(waitReady());
  auto reply = conn->request("agents_list", {{"x", 1}});
  ASSERT_TRUE(waitFor([&] { return reply.isComplete(); }));
  EXPECT_EQ(reply.value().at("x"), 1);
  auto closing = pool.closeAll();
  ASSERT_TRUE(waitFor([&] { return closing.isComplete(); }));
}

}  // namespace
}  // namespace corvane
