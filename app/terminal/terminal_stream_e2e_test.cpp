// A session on a real daemon connection to the fake daemon, whose terminal
// host runs a real shell on a pseudo-terminal: typing, output, resize, and
// recovery after the connection dropped.
#include <gtest/gtest.h>

#include "app/terminal/terminal_session.h"
#include "app/terminal/terminal_session_registry.h"
#include "app/ws/daemon_request.h"
#include "app/ws/ws_test_support.h"
#include "tools/fake_daemon/fake_terminal_host.h"

namespace corvane {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

class TerminalStreamTest : public testing::ConnFixture {
 protected:
  fake::FakeDaemon daemon;
  fake::FakeTerminalHost host{daemon, {.command = {"/bin/sh"}}};
  TerminalSessionRegistry registry;
  std::unique_ptr<TerminalSession> session;

  void SetUp() override {
    ConnFixture::SetUp();
    WsConnParams p = params(daemon.wsUrl());
    p.fixedReconnectDelay = 1s;
    start(std::move(p));
    ASSERT_TRUE(waitReady());
    eventHook = [this](const json::object& frame) {
      registry.dispatchEvent(testing::typeOf(frame), testing::payloadOf(frame));
      return readyVoid();
    };
    conn->setOnBinary([this](std::string bytes) {
      registry.dispatchBinary(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
      return readyVoid();
    });
    session = std::make_unique<TerminalSession>(
        TerminalSessionOptions{.agentId = "a1", .name = "shell", .engine = "terminal", .machineId = "machine-1"},
        TerminalSessionCallbacks{
            .requestRedial = [this] { return conn->forceReconnect(); },
            .sendControl = [this](std::string type, json::object payload) {
              return conn->sendTerminalFrame(type, std::move(payload));
            },
            .sendBinary = [this](TerminalBinaryFrame frame) {
              std::optional<Bytes> bytes = encodeTerminalLocal(frame);
              if (!bytes) return Future<bool>::ready(false);
              return conn->sendTerminalBinary(std::string(bytes->begin(), bytes->end()));
            }});
    registry.add(*session);
  }
  void TearDown() override {
    session->dispose();
    ConnFixture::TearDown();
  }
  void type(const std::string& text) {
    for (char c : text) {
      if (c == '\r') {
        session->terminal().keyInput({.key = TerminalKey::enter});
      } else {
        session->terminal().keyInput({.key = TerminalKey::character, .character = static_cast<char32_t>(c)});
      }
    }
  }
  bool screenHasLine(const std::string& line) {
    const TerminalBuffer& b = session->terminal().buffer();
    for (size_t i = 0; i < b.lineCount(); ++i) {
      if (b.lineText(i) == line) return true;
    }
    return false;
  }
  // Real I/O with the fake daemon's threads; virtual time moves on slowly
  // so the session's timers (input flush, ACK) run.
  bool waitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      loop.runUntil(done, 5ms);
      loop.advance(5ms);
    }
    return done();
  }
};

struct Capabilities {
  static constexpr std::string_view kType = "terminal_capabilities";
  static constexpr Duration kTimeout = 8s;
  using Reply = json::object;
  json::object payload() const { return {{"protocolVersion", 3}}; }
  static Reply readReply(const json::object& o) { return o; }
};

TEST_F(TerminalStreamTest, CapabilitiesSayVersionThree) {
  auto reply = sendRequest(*conn, Capabilities{});
  ASSERT_TRUE(waitFor([&] { return reply.isComplete(); }));
  EXPECT_EQ(reply.value().at("protocolVersion"), 3);
  EXPECT_EQ(reply.value().at("backend"), "tmux");
  EXPECT_EQ(reply.value().at("available"), true);
}

TEST_F(TerminalStreamTest, TypeEchoHelloResizeAndRecoverAfterADroppedConnection) {
  session->open(true).ignore();
  session->reportViewport(100, 30);
  ASSERT_TRUE(waitUntil([&] { return session->status() == TerminalSessionStatus::controlling; }));
  EXPECT_EQ(host.ptySize("a1"), std::make_pair(100, 30));
  ASSERT_TRUE(host.waitForScreen("a1", "$")) << host.screenText("a1");

  type("echo hello\r");
  ASSERT_TRUE(waitUntil([&] { return screenHasLine("hello"); }));
  EXPECT_TRUE(waitUntil([&] { return host.lastAck("a1") >= 1; }));

  session->resize(120, 40);
  ASSERT_TRUE(waitUntil([&] { return host.ptySize("a1") == std::make_pair(120, 40); }));
  type("stty size\r");
  ASSERT_TRUE(waitUntil([&] { return screenHasLine("40 120"); }));

  // The daemon drops the connection. The session either fails a send while
  // it is down (and the owner reopens it once it is back), or, on the new
  // connection, hears that its stream is gone and reopens by itself; either
  // way a keyframe of the same shell brings the screen back.
  const std::optional<std::string> firstStream = session->streamId();
  daemon.latestSession()->close(1001, "going away");
  auto recovered = [&] {
    return session->status() == TerminalSessionStatus::controlling && session->streamId() != firstStream;
  };
  ASSERT_TRUE(waitUntil([&] { return session->status() == TerminalSessionStatus::error || recovered(); }));
  if (session->status() == TerminalSessionStatus::error) {
    EXPECT_EQ(session->errorCode(), "TERMINAL_DISCONNECTED");
    EXPECT_TRUE(screenHasLine("hello"));
    ASSERT_TRUE(waitUntil([&] { return conn->isReady(); }));
    session->reopen().ignore();
  }
  ASSERT_TRUE(waitUntil(recovered));
  EXPECT_GE(host.keyframesSent("a1"), 2u);
  EXPECT_TRUE(screenHasLine("hello"));
  type("echo again\r");
  EXPECT_TRUE(waitUntil([&] { return screenHasLine("again"); }));
}

}  // namespace
}  // namespace corvane
