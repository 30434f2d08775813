#include "app/ws/loopback_web_socket.h"

#include <boost/beast/version.hpp>
#include <system_error>
#include <vector>

#include "app/core/secure_random.h"
#include "app/core/text_units.h"
#include "app/http/url.h"
#include "app/http/ws_client.h"
#include "app/ws/loop_socket_connection.h"
#include "app/ws/pipe_web_socket.h"
#include "app/ws/trusted_pipe.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace {

// The socket an open is using, so that its time limit can close it even
// while it is still connecting.
struct OpenState {
  std::shared_ptr<PipeConnection> conn;
  bool abandoned = false;
};
using Holder = std::shared_ptr<OpenState>;

bool hasToken(const std::optional<std::string>& value, std::string_view token) {
  if (!value) return false;
  std::string lower = toLowerAscii(*value);
  size_t start = 0;
  while (start <= lower.size()) {
    size_t comma = lower.find(',', start);
    std::string_view part(lower);
    part = part.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (trimWhiteSpace(part) == token) return true;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return false;
}

std::vector<LoopSocketAddress> addressesOf(const Url& u) {
  std::vector<LoopSocketAddress> out;
  auto add = [&](const std::string& host) {
    if (auto a = loopbackTcpAddress(host, u.port)) out.push_back(std::move(*a));
  };
  if (u.host == "localhost") {
    add("127.0.0.1");
    add("::1");
  } else if (u.host == "127.0.0.1" || u.host == "::1") {
    add(u.host);
  }
  return out;
}

// The request head a Beast client sends, so the daemon sees the same upgrade.
std::string upgradeRequest(const Url& u, const std::string& key) {
  return "GET " + u.target() + " HTTP/1.1\r\nHost: " + u.hostHeader() +
         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
         "\r\nSec-WebSocket-Version: 13\r\nUser-Agent: " BOOST_BEAST_VERSION_STRING "\r\n\r\n";
}

Future<std::shared_ptr<WsChannel>> openUpgraded(Url u, Holder holder) {
  std::shared_ptr<PipeConnection> conn;
  std::string problem = "no loopback address for " + u.host;
  for (const auto& address : addressesOf(u)) {
    if (holder->abandoned) break;
    try {
      LoopSocketOpening opening = startLoopSocket(address);
      holder->conn = opening.connection;
      co_await opening.connected;
      conn = opening.connection;
      break;
    } catch (const std::system_error& e) {
      holder->conn.reset();
      problem = e.code().message();
    }
  }
  if (!conn) throw WsConnectError("could not connect: " + problem);
  auto reader = std::make_shared<HttpReader>();
  attachHttpReader(conn, reader);
  const std::string key = webSocketBase64(secureRandomString(16));
  conn->add(upgradeRequest(u, key));
  try {
    HttpHead head = co_await reader->head();
    if (head.status != 101) {
      problem = "the daemon answered HTTP " + std::to_string(head.status);
    } else if (!hasToken(head.value("upgrade"), "websocket") || !hasToken(head.value("connection"), "upgrade")) {
      problem = "the answer is not a WebSocket upgrade";
    } else if (head.value("sec-websocket-accept").value_or("") != webSocketAcceptFor(key)) {
      problem = "the answer's Sec-WebSocket-Accept does not match";
    } else {
      co_return std::shared_ptr<WsChannel>(PipeWebSocket::start(conn, reader));
    }
  } catch (const std::exception& e) {
    problem = e.what();
  }
  reader->cancel();
  co_await conn->close();
  throw WsConnectError("WebSocket handshake failed: " + problem);
}

}  // namespace

Future<std::shared_ptr<WsChannel>> connectLoopbackWebSocket(const std::string& url, Duration openTimeout) {
  Url u;
  try {
    u = Url::parse(url);
  } catch (const std::exception& e) {
    throw WsConnectError(e.what());
  }
  if (u.scheme != "ws" || addressesOf(u).empty()) throw WsConnectError("not a loopback WebSocket address: " + url);
  auto holder = std::make_shared<OpenState>();
  auto opening = openUpgraded(u, holder);
  try {
    auto limited = withTimeout(std::move(opening), openTimeout);
    co_return co_await limited;
  } catch (const TimeoutError&) {
  }
  // Ends a connect or a handshake the daemon does not answer.
  holder->abandoned = true;
  if (holder->conn) holder->conn->close().ignore();
  throw WsConnectError("could not connect: timed out");
}

}  // namespace corvane
