#include "app/http/tcp_http_transport.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/http/http_test_support.h"
#include "app/http/io_thread.h"
#include "tools/fake_service/test_pki.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

using KeyAndCert = fake::TestCertificate;

KeyAndCert issue(const std::string& name, const std::string& altNames, const KeyAndCert* issuer) {
  return fake::issueTestCertificate(name, altNames, issuer);
}

struct Pki {
  KeyAndCert ca = issue("Test CA", "", nullptr);
  KeyAndCert otherCa = issue("Other CA", "", nullptr);
  KeyAndCert localhost = issue("localhost", "DNS:localhost,IP:127.0.0.1", &ca);
  KeyAndCert nameOnly = issue("localhost", "DNS:localhost", &ca);
  KeyAndCert otherName = issue("other.test", "DNS:other.test", &ca);
};

const Pki& pki() {
  static const Pki* p = new Pki();
  return *p;
}

// An https server on 127.0.0.1 with one certificate. It answers each
// request with its body (or "hello"), and names in x-sni the server name
// the client sent; a silent server reads the request and never answers.
class TlsServer {
 public:
  enum class Mode { answer, silent };

  TlsServer(const KeyAndCert& identity, Mode mode)
      : tls_(asio::ssl::context::tls_server), acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}), mode_(mode) {
    tls_.use_certificate_chain(asio::buffer(identity.certPem));
    tls_.use_private_key(asio::buffer(identity.keyPem), asio::ssl::context::pem);
    port = acceptor_.local_endpoint().port();
    acceptNext();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~TlsServer() {
    io_.stop();
    thread_.join();
  }
  int port = 0;

 private:
  struct Session {
    Session(tcp::socket s, asio::ssl::context& ctx) : stream(std::move(s), ctx) { req.body_limit(64 * 1024 * 1024); }
    beast::ssl_stream<beast::tcp_stream> stream;
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> req;
    http::response<http::string_body> res;
  };

  void acceptNext() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) return;
      serve(std::make_shared<Session>(std::move(socket), tls_));
      acceptNext();
    });
  }
  void serve(std::shared_ptr<Session> s) {
    s->stream.async_handshake(asio::ssl::stream_base::server, [this, s](beast::error_code ec) {
      if (ec) return;
      http::async_read(s->stream, s->buffer, s->req, [this, s](beast::error_code ec, size_t) {
        if (ec) return;
        if (mode_ == Mode::silent) return held_.push_back(s);
        const char* sni = SSL_get_servername(s->stream.native_handle(), TLSEXT_NAMETYPE_host_name);
        s->res.result(http::status::ok);
        s->res.set("x-sni", sni ? sni : "");
        s->res.body() = s->req.get().body().empty() ? "hello" : s->req.get().body();
        s->res.prepare_payload();
        http::async_write(s->stream, s->res, [s](beast::error_code, size_t) {
          s->stream.async_shutdown([s](beast::error_code) {});
        });
      });
    });
  }

  asio::ssl::context tls_;  // first: outlives every session
  asio::io_context io_;
  std::vector<std::shared_ptr<Session>> held_;  // silent sessions, touched on the server thread only
  tcp::acceptor acceptor_;
  Mode mode_;
  std::thread thread_;
};

// Runs one request to completion, moving the loop's clock by `advance`
// whenever the exchange is idle in real time.
struct Outcome {
  std::optional<HttpResponse> response;
  std::optional<HttpFailureKind> kind;
  std::string message;
};

Outcome run(FakeLoop& loop, TcpHttpTransport& transport, HttpRequest r, Duration advance = 0ms) {
  auto f = transport.fetch(r);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!f.isComplete() && std::chrono::steady_clock::now() < deadline) {
    loop.runUntil([&] { return f.isComplete(); }, std::chrono::milliseconds(50));
    if (!f.isComplete()) loop.advance(advance);
  }
  Outcome out;
  if (!f.isComplete()) return out;
  try {
    out.response = f.value();
  } catch (const HttpFailure& e) {
    out.kind = e.kind();
    out.message = e.what();
  }
  return out;
}

HttpRequest get(const std::string& host, int port) {
  HttpRequest r;
  r.url = "https://" + host + ":" + std::to_string(port) + "/api/status";
  r.connectTimeout = 10s;
  r.receiveTimeout = 10s;
  return r;
}

TEST(TcpHttpTransportTls, VerifiesTheChainAndTheHost) {
  struct Case {
    const char* name;
    const KeyAndCert& identity;
    const KeyAndCert* trusted;  // besides the system's roots
    std::string host;
    std::string sni;         // sent server name, when it succeeds
    std::string refusedFor;  // certificate refusal reason, when it fails
  };
  const Pki& p = pki();
  const Case cases[] = {
      {"name verified, sent as SNI", p.localhost, &p.ca, "localhost", "localhost", ""},
      {"address verified as an address, no SNI", p.localhost, &p.ca, "127.0.0.1", "", ""},
      {"system roots only", p.localhost, nullptr, "localhost", "", "unable to get local issuer certificate"},
      {"another authority trusted", p.localhost, &p.otherCa, "localhost", "", "unable to get local issuer certificate"},
      {"self-signed server", p.ca, &p.otherCa, "localhost", "", "self-signed certificate"},
      {"name mismatch", p.otherName, &p.ca, "localhost", "", "hostname mismatch"},
      {"address not among the names", p.nameOnly, &p.ca, "127.0.0.1", "", "IP address mismatch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    TlsServer server(c.identity, TlsServer::Mode::answer);
    TcpHttpTransport transport({.extraRootCertificatesPem = c.trusted ? c.trusted->certPem : ""});
    auto out = run(loop, transport, get(c.host, server.port));
    if (c.refusedFor.empty()) {
      ASSERT_TRUE(out.response) << out.message;
      EXPECT_EQ(out.response->status, 200);
      EXPECT_EQ(out.response->body, "hello");
      EXPECT_EQ(out.response->header("x-sni"), c.sni);
    } else {
      ASSERT_EQ(out.kind, HttpFailureKind::badCertificate) << out.message;
      EXPECT_EQ(out.message, "the server's certificate was refused (" + c.refusedFor + ")");
    }
  }
}

TEST(TcpHttpTransportTls, UnreadableExtraRootsAreRefusedAtConstruction) {
  EXPECT_THROW(TcpHttpTransport({.extraRootCertificatesPem = "not a certificate"}), std::invalid_argument);
}

TEST(TcpHttpTransportTls, TimeOutsCountTheHandshakeAsConnecting) {
  asio::io_context io;
  // Listens but never accepts: TCP connects, the handshake never answers.
  tcp::acceptor stalled(io, {asio::ip::make_address("127.0.0.1"), 0});
  TlsServer silent(pki().localhost, TlsServer::Mode::silent);
  // The limit not under test is long, so that a slow real-time handshake
  // cannot trip it while the clock moves.
  struct Case {
    const char* name;
    int port;
    Duration connect;
    Duration receive;
    HttpFailureKind kind;
  };
  const Case cases[] = {
      {"handshake never answered", stalled.local_endpoint().port(), 400ms, 60s, HttpFailureKind::connectTimeout},
      {"request never answered", silent.port, 60s, 400ms, HttpFailureKind::receiveTimeout},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    TcpHttpTransport transport({.extraRootCertificatesPem = pki().ca.certPem});
    HttpRequest r = get("localhost", c.port);
    r.connectTimeout = c.connect;
    r.receiveTimeout = c.receive;
    auto out = run(loop, transport, r, 400ms);
    EXPECT_EQ(out.kind, c.kind) << out.message;
  }
}

TEST(TcpHttpTransportTls, LargeBodiesCrossBothWays) {
  FakeLoop loop;
  TlsServer server(pki().localhost, TlsServer::Mode::answer);
  TcpHttpTransport transport({.extraRootCertificatesPem = pki().ca.certPem});
  HttpRequest r = get("localhost", server.port);
  r.method = "POST";
  r.body.resize(8 * 1024 * 1024 + 17);
  for (size_t i = 0; i < r.body.size(); ++i) r.body[i] = static_cast<char>('a' + i * 7 % 26);
  auto out = run(loop, transport, r);
  ASSERT_TRUE(out.response) << out.message;
  EXPECT_EQ(out.response->body.size(), r.body.size());
  EXPECT_TRUE(out.response->body == r.body);
}


// A plain http server on 127.0.0.1 for one connection. `answer` reads the
// whole request and replies with the size of its body; `silent` reads what
// arrives and never answers; `stalled` reads nothing until released. The
// silent modes record the bytes read and when the client closed.
class PlainServer {
 public:
  enum class Mode { answer, silent, stalled };

  explicit PlainServer(Mode mode) : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}), mode_(mode) {
    port = acceptor_.local_endpoint().port();
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) return;
      socket_.emplace(std::move(socket));
      if (mode_ == Mode::answer) return answer();
      if (mode_ == Mode::silent || released_) readSome();
    });
    thread_ = std::thread([this] { io_.run(); });
  }
  ~PlainServer() {
    io_.stop();
    thread_.join();
  }
  int port = 0;

  // Stalled: starts reading.
  void release() {
    asio::post(io_, [this] {
      released_ = true;
      if (socket_) readSome();
    });
  }
  // Waits (bounded) until `n` bytes arrived or the client closed.
  bool waitForBytes(size_t n) {
    return waitFor([&] { return received_ >= n || closed_; });
  }
  bool waitForClose() {
    return waitFor([&] { return closed_; });
  }
  size_t received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  bool waitFor(const std::function<bool()>& done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), done);
  }
  void readSome() {
    socket_->async_read_some(asio::buffer(chunk_), [this](beast::error_code ec, size_t n) {
      {
        std::lock_guard lock(mutex_);
        received_ += n;
        closed_ = closed_ || ec;
      }
      changed_.notify_all();
      if (!ec) readSome();
    });
  }
  void answer() {
    parser_.body_limit(64 * 1024 * 1024);
    http::async_read(*socket_, buffer_, parser_, [this](beast::error_code ec, size_t) {
      if (ec) return;
      res_.result(http::status::ok);
      res_.body() = std::to_string(parser_.get().body().size());
      res_.prepare_payload();
      http::async_write(*socket_, res_, [this](beast::error_code, size_t) {
        beast::error_code ignored;
        socket_->shutdown(tcp::socket::shutdown_send, ignored);
      });
    });
  }

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);  // while stalled
  tcp::acceptor acceptor_;
  Mode mode_;
  std::optional<tcp::socket> socket_;  // the rest: server thread only
  bool released_ = false;
  std::array<char, 64 * 1024> chunk_;
  beast::flat_buffer buffer_;
  http::request_parser<http::string_body> parser_;
  http::response<http::string_body> res_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t received_ = 0;  // under mutex_
  bool closed_ = false;  // under mutex_
  std::thread thread_;
};

// Runs the loop until what the I/O thread did before now has reached it.
void drainIo(FakeLoop& loop) {
  auto reached = std::make_shared<std::atomic<bool>>(false);
  asio::post(IoThread::shared().context(), [poster = loop.poster(), reached] {
    poster.post([reached] { *reached = true; });
  });
  ASSERT_TRUE(loop.runUntil([&] { return reached->load(); }, 10s));
}

class FailureCounter final : public HttpInterceptor {
 public:
  void onFailure(const HttpRequest&, const HttpFailure& f) override { kinds.push_back(f.kind()); }
  std::vector<HttpFailureKind> kinds;
};

using Progress = std::vector<std::pair<int64_t, int64_t>>;

TEST(TcpHttpTransportCancel, ClosesTheConnectionAtOnceWhereverItWaits) {
  struct Case {
    const char* name;
    PlainServer::Mode mode;
    const char* scheme;
    size_t bodySize;
  };
  const Case cases[] = {
      {"in the TLS handshake", PlainServer::Mode::silent, "https", 0},
      {"writing the body", PlainServer::Mode::stalled, "http", 48 * 1024 * 1024},
      {"waiting for the answer", PlainServer::Mode::silent, "http", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    PlainServer server(c.mode);
    HttpClient client(std::make_shared<TcpHttpTransport>());
    auto failures = std::make_shared<FailureCounter>();
    client.addInterceptor(failures);
    HttpRequest r;
    r.method = "POST";
    r.url = std::string(c.scheme) + "://127.0.0.1:" + std::to_string(server.port) + "/upload";
    r.body.assign(c.bodySize, 'b');
    r.connectTimeout = 60s;
    r.sendTimeout = 60s;
    r.receiveTimeout = 60s;
    r.cancelToken = std::make_shared<HttpCancelToken>();
    Progress progress;
    r.onSendProgress = [&](int64_t sent, int64_t total) { progress.emplace_back(sent, total); };
    auto reply = client.send(r);
    loop.runUntilIdle();  // the request reaches the transport
    bool waiting = c.mode == PlainServer::Mode::stalled
                       ? loop.runUntil([&] { return !progress.empty(); }, 10s)
                       : server.waitForBytes(c.bodySize + 1);  // the request, or the TLS hello
    ASSERT_TRUE(waiting);
    r.cancelToken->cancel("stopped by the user");
    size_t reportedBefore = progress.size();
    server.release();
    ASSERT_TRUE(server.waitForClose()) << "the connection stayed open";
    if (c.mode == PlainServer::Mode::stalled) {
      EXPECT_LT(server.received(), c.bodySize) << "the body was not cut short";
    }
    drainIo(loop);
    loop.advance(120s);  // past every time-out
    testing::expectHttpFailure(reply, HttpFailureKind::cancelled, "stopped by the user");
    EXPECT_EQ(failures->kinds, std::vector<HttpFailureKind>{HttpFailureKind::cancelled});
    EXPECT_EQ(progress.size(), reportedBefore) << "progress after the cancel";
  }
}

TEST(TcpHttpTransportProgress, ReportsTheBodyInStepsUpToTheTotalOnce) {
  FakeLoop loop;
  PlainServer server(PlainServer::Mode::answer);
  HttpClient client(std::make_shared<TcpHttpTransport>());
  HttpRequest r;
  r.method = "POST";
  r.url = "http://127.0.0.1:" + std::to_string(server.port) + "/upload";
  r.body.assign(6 * 1024 * 1024 + 5, 'p');
  const auto total = static_cast<int64_t>(r.body.size());
  Progress progress;
  r.onSendProgress = [&](int64_t sent, int64_t t) { progress.emplace_back(sent, t); };
  auto reply = client.send(r);
  ASSERT_TRUE(loop.runUntil([&] { return reply.isComplete(); }, 20s));
  EXPECT_EQ(reply.value().body, std::to_string(total));
  ASSERT_GT(progress.size(), 1u);
  int64_t previous = 0;
  for (const auto& [sent, t] : progress) {
    EXPECT_EQ(t, total);
    EXPECT_GT(sent, previous);
    EXPECT_LE(sent - previous, 64 * 1024);
    previous = sent;
  }
  EXPECT_EQ(progress.back(), std::make_pair(total, total)) << "one final report, from the transport";
  EXPECT_EQ(std::count(progress.begin(), progress.end(), std::make_pair(total, total)), 1);
}

}  // namespace
}  // namespace corvane
