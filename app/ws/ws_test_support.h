// Shared pieces of the daemon-connection tests: a recording log, an unused
// loopback port and a connection fixture over the fake daemon.
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <string>
#include <vector>

#include "app/logging/app_log.h"
#include "app/ws/ws_conn.h"
#include "tools/fake_daemon/fake_daemon.h"
#include "ui/foundation/fake_loop.h"

namespace corvane::testing {

struct LogLine {
  AppLogLevel level;
  std::string channel;
  std::string message;
};

class RecordingLog final : public AppLog {
 public:
  void record(AppLogLevel level, std::string_view category, std::string_view message, const std::optional<std::string>&,
              const std::optional<std::string>&) override {
    lines.push_back({level, std::string(category), std::string(message)});
  }
  std::vector<LogLine> lines;
};

// A loopback port nothing listens on (connections are refused).
inline int unusedLoopbackPort() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

template <class T>
std::string failureText(const Future<T>& f) {
  try {
    f.value();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no failure)";
}

class ConnFixture : public ::testing::Test {
 protected:
  void SetUp() override { previousLog_ = setAppLog(log_); }
  void TearDown() override {
    closeConn();
    setAppLog(previousLog_);
  }
  // Closes the connection and waits for its socket to end, so nothing of
  // it outlives the test.
  void closeConn() {
    if (!conn) return;
    auto closing = conn->close();
    // An attempt still under way holds the connection until it has ended.
    EXPECT_TRUE(waitFor([&] { return closing.isComplete() && !conn->isConnecting() && conn.use_count() == 1; }));
  }

  WsConnParams params(const std::string& uri) {
    WsConnParams p;
    p.localWsUri = uri;
    p.machineId = "machine-1";
    p.onEvent = [this](json::object frame) -> Future<void> {
      events.push_back(frame);
      if (eventHook) return eventHook(frame);
      return readyVoid();
    };
    p.onStatus = [this](ConnectionStatus s) { statuses.push_back(s); };
    p.onLocalFailure = [this](int code, const std::string& message) { failures.emplace_back(code, message); };
    p.random = [] { return 0.0; };
    return p;
  }
  std::shared_ptr<WsConn> start(WsConnParams p) {
    conn = std::make_shared<WsConn>(std::move(p));
    conn->connect().ignore();
    return conn;
  }
  // Runs the loop until `done` holds. Also polls, because some conditions
  // change on the fake daemon's thread without posting to the loop.
  bool waitFor(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (loop.runUntil(done, std::chrono::milliseconds(2))) return true;
    }
    return done();
  }
  bool waitReady() {
    return waitFor([&] { return conn->isReady(); });
  }
  // Lets frames already sent by the daemon arrive (real I/O, bounded).
  void settle() { loop.runUntil([] { return false; }, std::chrono::milliseconds(150)); }

  FakeLoop loop;
  std::shared_ptr<RecordingLog> log_ = std::make_shared<RecordingLog>();
  std::shared_ptr<AppLog> previousLog_;
  std::shared_ptr<WsConn> conn;
  std::vector<json::object> events;
  std::vector<ConnectionStatus> statuses;
  std::vector<std::pair<int, std::string>> failures;
  std::function<Future<void>(const json::object&)> eventHook;
};

inline std::string typeOf(const json::object& frame) {
  auto* t = frame.if_contains("type");
  return t && t->is_string() ? std::string(t->get_string()) : "";
}

inline json::object payloadOf(const json::object& frame) {
  auto* p = frame.if_contains("payload");
  return p && p->is_object() ? p->get_object() : json::object();
}

}  // namespace corvane::testing
