#include "app/ws/loopback_web_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/http/ws_client.h"
#include "app/ws/loop_socket_connection.h"
#include "app/ws/trusted_pipe.h"
#include "app/ws/ws_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

// A listening loopback socket on an ephemeral port.
int listenOnLoopback(int& port, int backlog = 1) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(::listen(fd, backlog), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// One loopback connection served by a blocking thread: it reads the
// request head and answers what the test asks, built from the client's key.
struct CannedServer {
  int listener = -1;
  int port = 0;
  std::thread thread;
  std::string request;
  std::atomic<bool> done{false};

  explicit CannedServer(std::function<std::string(const std::string& key)> answer, bool holdOpen = false) {
    listener = listenOnLoopback(port);
    thread = std::thread([this, answer = std::move(answer), holdOpen] {
      int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) return;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        auto n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      std::string key;
      auto at = request.find("Sec-WebSocket-Key: ");
      if (at != std::string::npos) key = request.substr(at + 19, request.find("\r\n", at) - at - 19);
      std::string reply = answer(key);
      if (!reply.empty()) {
        EXPECT_EQ(::write(fd, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
      }
      // Until the client goes.
      while (holdOpen && ::read(fd, buffer, sizeof buffer) > 0) {
      }
      ::close(fd);
      done = true;
    });
  }
  ~CannedServer() {
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    if (thread.joinable()) thread.join();
  }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port) + "/ws"; }
};

std::string upgradeAnswer(const std::string& accept, const std::string& upgrade = "websocket") {
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: " + upgrade + "\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
         accept + "\r\n\r\n";
}

TEST(LoopbackWebSocket, OpensAndCarriesFramesBothWays) {
  FakeLoop loop;
  // The answer carries a first frame right behind the head.
  CannedServer server(
      [](const std::string& key) { return upgradeAnswer(webSocketAcceptFor(key)) + std::string("\x81\x02hi", 4); },
      true);
  auto opening = connectLoopbackWebSocket(server.url());
  ASSERT_TRUE(loop.runUntil([&] { return opening.isComplete(); }));
  auto channel = opening.value();
  std::vector<std::string> got;
  bool ended = false;
  channel->listen([&](WsMessage m) { got.push_back(m.data); }, [&] { ended = true; });
  EXPECT_TRUE(loop.runUntil([&] { return !got.empty(); }));
  EXPECT_EQ(got, std::vector<std::string>{"hi"});
  EXPECT_NE(server.request.find("GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) + "\r\n"),
            std::string::npos);
  EXPECT_NE(server.request.find("Sec-WebSocket-Version: 13\r\n"), std::string::npos);
  // This server never answers the close frame: the channel cuts it off.
  auto closing = channel->close();
  loop.advance(2s);
  EXPECT_TRUE(loop.runUntil([&] { return closing.isComplete(); }));
  // The server's thread ends once it reads the connection's end.
  server.thread.join();
  EXPECT_TRUE(server.done);
  EXPECT_TRUE(ended);
}

TEST(LoopbackWebSocket, RefusedUpgradesFailAsConnectErrors) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> answer;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"not 101", [](const std::string&) { return std::string("HTTP/1.1 200 OK\r\ncontent-length: 0\r\n\r\n"); },
       "HTTP 200"},
      {"wrong accept", [](const std::string&) { return upgradeAnswer("AAAA"); }, "Sec-WebSocket-Accept"},
      {"no websocket upgrade", [](const std::string& key) { return upgradeAnswer(webSocketAcceptFor(key), "h2c"); },
       "not a WebSocket upgrade"},
      {"closed without an answer", [](const std::string&) { return std::string(); }, "handshake failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    CannedServer server(c.answer);
    auto opening = connectLoopbackWebSocket(server.url());
    ASSERT_TRUE(loop.runUntil([&] { return opening.isComplete(); }));
    EXPECT_THROW(opening.value(), WsConnectError);
    EXPECT_NE(testing::failureText(opening).find(c.text), std::string::npos) << testing::failureText(opening);
  }
}

TEST(LoopbackWebSocket, UnansweredHandshakeTimesOutAndRefusedPortsFail) {
  FakeLoop loop;
  {
    CannedServer silent([](const std::string&) { return std::string(); }, true);
    auto opening = connectLoopbackWebSocket(silent.url(), 3s);
    loop.runUntil([&] { return !silent.request.empty(); }, std::chrono::milliseconds(200));
    loop.advance(3s);
    ASSERT_TRUE(opening.isComplete());
    EXPECT_NE(testing::failureText(opening).find("timed out"), std::string::npos);
    // The abandoned socket is closed, which ends the server's wait.
    loop.runUntilIdle();
    silent.thread.join();
    EXPECT_TRUE(silent.done);
  }
  auto refused = connectLoopbackWebSocket("ws://127.0.0.1:" + std::to_string(testing::unusedLoopbackPort()) + "/ws");
  ASSERT_TRUE(loop.runUntil([&] { return refused.isComplete(); }));
  EXPECT_NE(testing::failureText(refused).find("could not connect"), std::string::npos);
  auto remote = connectLoopbackWebSocket("ws://192.0.2.1:80/ws");
  ASSERT_TRUE(remote.isComplete());
  EXPECT_THROW(remote.value(), WsConnectError);
}

size_t openDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(LoopbackWebSocket, AnOpenTimingOutWhileStillConnectingClosesItsSocketAtOnce) {
  FakeLoop loop;
  int port = 0;
  int listener = listenOnLoopback(port, 0);
  // One connection nobody takes fills the accept queue; the kernel then
  // drops further connects' first packets, so they stay in progress.
  int waiting = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  ASSERT_EQ(::connect(waiting, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const size_t before = openDescriptors();

  auto opening = connectLoopbackWebSocket("ws://127.0.0.1:" + std::to_string(port) + "/ws", 3s);
  loop.runUntilIdle();
  ASSERT_FALSE(opening.isComplete());
  EXPECT_EQ(openDescriptors(), before + 1);
  loop.advance(3s);
  ASSERT_TRUE(opening.isComplete());
  EXPECT_NE(testing::failureText(opening).find("timed out"), std::string::npos);
  loop.runUntilIdle();
  EXPECT_EQ(openDescriptors(), before);
  ::close(waiting);
  ::close(listener);
}

TEST(LoopSocketConnection, WritesMoreThanTheSocketTakesInOrderAndCloseLetsThemLeave) {
  FakeLoop loop;
  int port = 0;
  int listener = listenOnLoopback(port);
  std::string received;
  std::thread reader([&] {
    int fd = ::accept(listener, nullptr, nullptr);
    // Slow at first, so the client's bytes queue up behind a full socket.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<size_t>(n));
    ::close(fd);
  });
  auto opening = openLoopSocket(*loopbackTcpAddress("127.0.0.1", port));
  ASSERT_TRUE(loop.runUntil([&] { return opening.isComplete(); }));
  auto conn = opening.value();
  conn->listen([](std::string) {}, [](std::exception_ptr) {});
  std::string expected;
  for (int i = 0; i < 64; ++i) {
    std::string part(128 * 1024, static_cast<char>('a' + i % 26));
    expected += part;
    conn->add(std::move(part));
  }
  auto closing = conn->close();
  ASSERT_TRUE(loop.runUntil([&] { return closing.isComplete(); }, std::chrono::seconds(20)));
  reader.join();
  ::close(listener);
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected);
}

TEST(LoopSocketConnection, ThePeersEndReachesTheListenerAndAFailedConnectCarriesItsCode) {
  FakeLoop loop;
  CannedServer server([](const std::string&) { return std::string("bye"); });
  auto opening = openLoopSocket(*loopbackTcpAddress("127.0.0.1", server.port));
  ASSERT_TRUE(loop.runUntil([&] { return opening.isComplete(); }));
  auto conn = opening.value();
  std::string got;
  bool ended = false;
  std::exception_ptr failure;
  conn->add("GET / HTTP/1.1\r\n\r\n");
  conn->listen([&](std::string c) { got += c; }, [&](std::exception_ptr e) {
    ended = true;
    failure = e;
  });
  EXPECT_TRUE(loop.runUntil([&] { return ended; }));
  EXPECT_EQ(got, "bye");
  EXPECT_EQ(failure, nullptr);
  conn->close().ignore();
  loop.runUntilIdle();

  auto refused = openLoopSocket(*loopbackTcpAddress("127.0.0.1", testing::unusedLoopbackPort()));
  ASSERT_TRUE(loop.runUntil([&] { return refused.isComplete(); }));
  try {
    refused.value();
    ADD_FAILURE() << "connected";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ECONNREFUSED);
  }
  EXPECT_FALSE(loopbackTcpAddress("localhost", 80));
  EXPECT_FALSE(loopbackTcpAddress("127.0.0.1", 0));
}

}  // namespace
}  // namespace corvane
