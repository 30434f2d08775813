#include "app/http/http_client.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include "app/http/http_test_support.h"
#include "app/http/tcp_http_transport.h"
#include "app/http/url.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

class ScriptedTransport final : public HttpTransport {
 public:
  Future<HttpResponse> fetch(const HttpRequest& request) override {
    seen.push_back(request);
    if (failure) return Future<HttpResponse>::failed(*failure);
    return Future<HttpResponse>::ready(response);
  }
  std::vector<HttpRequest> seen;
  HttpResponse response{200, {}, "ok"};
  std::optional<HttpFailure> failure;
};

class Recorder final : public HttpInterceptor {
 public:
  Recorder(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void onRequest(HttpRequest& r) override {
    log_.push_back(name_ + " request");
    r.headers.emplace_back("x-by", name_);
  }
  void onResponse(const HttpRequest&, HttpResponse& res) override { log_.push_back(name_ + " response " + std::to_string(res.status)); }
  void onFailure(const HttpRequest&, const HttpFailure& f) override {
    log_.push_back(name_ + " failure " + httpFailureKindName(f.kind()));
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

TEST(HttpClient, InterceptorsRunInOrderAndStatusIsChecked) {
  FakeLoop loop;
  struct Case {
    const char* name;
    int status;
    std::optional<HttpFailureKind> failure;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"success", 204, std::nullopt, {"a request", "b request", "a response 204", "b response 204"}},
      {"bad status", 503, HttpFailureKind::badResponse, {"a request", "b request", "a failure badResponse", "b failure badResponse"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto transport = std::make_shared<ScriptedTransport>();
    transport->response.status = c.status;
    HttpClient client(transport, {.connectTimeout = 1s, .sendTimeout = std::nullopt, .receiveTimeout = 2s});
    std::vector<std::string> log;
    client.addInterceptor(std::make_shared<Recorder>("a", log));
    client.addInterceptor(std::make_shared<Recorder>("b", log));
    HttpRequest r;
    r.url = "http://127.0.0.1:1/x";
    r.receiveTimeout = 5s;
    auto f = client.send(r);
    loop.runUntilIdle();
    EXPECT_EQ(log, c.log);
    ASSERT_EQ(transport->seen.size(), 1u);
    EXPECT_EQ(transport->seen[0].connectTimeout, Duration(1s));
    EXPECT_EQ(transport->seen[0].receiveTimeout, Duration(5s));  // the request's own wins
    EXPECT_EQ(transport->seen[0].header("X-BY"), "a");
    if (c.failure) {
      try {
        f.value();
        ADD_FAILURE();
      } catch (const HttpFailure& e) {
        EXPECT_EQ(e.kind(), *c.failure);
        EXPECT_EQ(e.response()->status, c.status);
      }
    } else {
      EXPECT_EQ(f.value().status, c.status);
    }
  }
}

// Waits for `gate` in its request step and logs every step, touching its
// own members after the wait.
class WaitingInterceptor final : public HttpInterceptor {
 public:
  WaitingInterceptor(Future<void> gate, std::vector<std::string>& log) : gate_(std::move(gate)), log_(log) {}
  Future<void> onRequestAsync(HttpRequest& request) override {
    auto waiting = gate_;
    co_await waiting;
    log_.push_back(name_ + " request");
    request.headers.emplace_back("x-after-gate", "1");
  }
  void onResponse(const HttpRequest&, HttpResponse& res) override { log_.push_back(name_ + " response " + std::to_string(res.status)); }
  void onFailure(const HttpRequest&, const HttpFailure& f) override {
    log_.push_back(name_ + " failure " + httpFailureKindName(f.kind()));
  }

 private:
  Future<void> gate_;
  std::vector<std::string>& log_;
  std::string name_ = "waiting";
};

TEST(HttpClient, CallsInFlightOutliveTheClient) {
  struct Case {
    const char* name;
    bool cancel;  // while the interceptor waits; else the transport answers
    std::optional<HttpFailureKind> failure;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"finishes normally", false, std::nullopt, {"waiting request", "waiting response 200"}},
      {"cancelled while an interceptor still waits", true, HttpFailureKind::cancelled, {"waiting request"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    auto transport = std::make_shared<testing::HeldTransport>();
    Completer<void> gate;
    std::vector<std::string> log;
    auto client = std::make_unique<HttpClient>(transport, HttpClientOptions{.connectTimeout = std::nullopt, .sendTimeout = std::nullopt, .receiveTimeout = 2s});
    client->addInterceptor(std::make_shared<WaitingInterceptor>(gate.future(), log));
    HttpRequest r;
    r.url = "http://127.0.0.1:1/x";
    r.cancelToken = std::make_shared<HttpCancelToken>();
    auto reply = client->send(r);
    loop.runUntilIdle();
    client.reset();  // the interceptor is held by the call alone now
    if (c.cancel) {
      r.cancelToken->cancel();
      loop.runUntilIdle();
      gate.complete();
    } else {
      gate.complete();
      loop.runUntilIdle();
      ASSERT_EQ(transport->seen.size(), 1u);
      EXPECT_EQ(transport->seen[0].receiveTimeout, Duration(2s));
      transport->answer(0);
    }
    loop.runUntilIdle();
    ASSERT_TRUE(reply.isComplete());
    try {
      EXPECT_EQ(reply.value().status, 200);
      EXPECT_FALSE(c.failure);
    } catch (const HttpFailure& f) {
      EXPECT_EQ(f.kind(), c.failure);
      EXPECT_TRUE(transport->seen.empty());
    }
    EXPECT_EQ(log, c.log);
  }
}

TEST(HttpClient, AHandleFailsOnceTheClientIsGone) {
  FakeLoop loop;
  auto transport = std::make_shared<testing::HeldTransport>();
  auto client = std::make_unique<HttpClient>(transport);
  auto handle = client->handle();
  client.reset();
  testing::expectHttpFailure(handle.send(HttpRequest{}), HttpFailureKind::cancelled, "the HTTP client was closed");
  EXPECT_TRUE(transport->seen.empty());
}

TEST(TcpHttpTransport, TimeOutsAndRefusalsOnTheLoopClock) {
  FakeLoop loop;
  boost::asio::io_context io;
  // Listens but never accepts: the connection completes, no answer comes.
  boost::asio::ip::tcp::acceptor silent(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  int silentPort = silent.local_endpoint().port();
  int refusedPort;
  {
    boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    refusedPort = a.local_endpoint().port();
  }
  auto transport = std::make_shared<TcpHttpTransport>();
  auto run = [&](int port, Duration advance) {
    HttpRequest r;
    r.url = "http://127.0.0.1:" + std::to_string(port) + "/api/status";
    // Only the answer's time-out is short: a slow connection on a loaded
    // machine must not meet the moved clock first.
    r.connectTimeout = 60s;
    r.sendTimeout = 60s;
    r.receiveTimeout = 400ms;
    auto f = transport->fetch(r);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Let the connection happen in real time before moving the clock.
    while (!f.isComplete() && std::chrono::steady_clock::now() < deadline) {
      loop.runUntil([&] { return f.isComplete(); }, std::chrono::milliseconds(50));
      if (!f.isComplete()) loop.advance(advance);
    }
    try {
      f.value();
    } catch (const HttpFailure& e) {
      return e.kind();
    }
    return HttpFailureKind::unknown;
  };
  EXPECT_EQ(run(refusedPort, 0ms), HttpFailureKind::connectionError);
  EXPECT_EQ(run(silentPort, 400ms), HttpFailureKind::receiveTimeout);
}

TEST(Url, ParsesAndPrints) {
  struct Case {
    const char* text;
    const char* host;
    int port;
    const char* target;
    const char* printed;
    const char* hostHeader;
  };
  const Case cases[] = {
      {"ws://127.0.0.1:18473/ws", "127.0.0.1", 18473, "/ws", "ws://127.0.0.1:18473/ws", "127.0.0.1:18473"},
      {"http://LOCALHOST", "localhost", 80, "/", "http://localhost", "localhost:80"},
      {"https://[::1]:8443/a?b=1#frag", "::1", 8443, "/a?b=1", "https://[::1]:8443/a?b=1", "[::1]:8443"},
      {"wss://[FE80::1]/x", "fe80::1", 443, "/x", "wss://[fe80::1]/x", "[fe80::1]:443"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Url u = Url::parse(c.text);
    EXPECT_EQ(u.host, c.host);
    EXPECT_EQ(u.port, c.port);
    EXPECT_EQ(u.target(), c.target);
    EXPECT_EQ(u.toString(), c.printed);
    EXPECT_EQ(u.hostHeader(), c.hostHeader);
  }
  for (const char* bad : {"127.0.0.1:1/x", "ftp://h/", "http://:80/", "http://h:0/", "http://h:99999/", "http://u@h/"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(Url::parse(bad), std::invalid_argument);
  }
}

}  // namespace
}  // namespace corvane
