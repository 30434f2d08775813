#include "app/http/ws_client.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <thread>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace asio = boost::asio;

// Accepts one connection, answers plain text and hangs up.
class PlainTextServer {
 public:
  PlainTextServer() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    port = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] {
      boost::system::error_code ec;
      auto socket = acceptor_.accept(ec);
      if (ec) return;
      asio::write(socket, asio::buffer(std::string("HTTP/1.1 400 Bad Request\r\ncontent-length: 0\r\n\r\n")), ec);
      socket.close(ec);
    });
  }
  ~PlainTextServer() {
    boost::system::error_code ec;
    acceptor_.close(ec);
    thread_.join();
  }
  int port = 0;

 private:
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
};

TEST(ConnectWebSocket, FailuresAreClear) {
  struct Case {
    const char* name;
    std::string scheme;
    std::string prefix;
  };
  const Case cases[] = {
      {"TLS to a plain server", "wss", "TLS handshake failed"},
      {"upgrade refused", "ws", "WebSocket handshake failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    PlainTextServer server;
    auto f = connectWebSocket(c.scheme + "://127.0.0.1:" + std::to_string(server.port) + "/ws");
    ASSERT_TRUE(loop.runUntil([&] { return f.isComplete(); }, std::chrono::seconds(20)));
    try {
      f.value();
      ADD_FAILURE();
    } catch (const WsConnectError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.prefix, 0), 0u) << e.what();
    }
  }
  FakeLoop loop;
  auto bad = connectWebSocket("http://127.0.0.1:1/ws");
  EXPECT_TRUE(bad.hasError());
  bad.ignore();
}

}  // namespace
}  // namespace corvane
