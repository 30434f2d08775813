#include "app/ws/trusted_pipe.h"

#include "app/platform/file_system.h"
#include "app/ws/local_cli_discovery.h"
#include "app/ws/local_daemon_transport.h"
#include "app/ws/pipe_failure.h"
#include "app/ws/unix_pipe_connection.h"
#include "app/ws/ws_test_support.h"

namespace corvane {
namespace {

using fake::FakeDaemon;
using fake::PipeProof;
using namespace corvane::testing;

const std::string kPipeToken(32, '\xaa');
const std::string kPipeId = "00112233445566778899aabbccddeeff";
const std::string kTail(16, '\x0f');

TEST(PipeProof, KnownValues) {
  std::string auth = pipeAuthHeaderValue(kPipeToken, kPipeId, kTail);
  std::string nonce = kPipeId + std::string(32, '0').replace(0, 32, "0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f");
  EXPECT_EQ(auth, nonce + ".7822001b1accf8c2a51b034a657d3b29edb3079718d870be0d69a95ee89150f0");
  EXPECT_EQ(auth.size(), 129u);
  EXPECT_EQ(pipeNonceOf(auth), nonce);
  EXPECT_EQ(webSocketAcceptFor("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(PipeProof, MatchesOnlyTheDaemonsMacInLowerCase) {
  std::string nonce = pipeNonceOf(pipeAuthHeaderValue(kPipeToken, kPipeId, kTail));
  std::string good = "d4737078fbd64a0d0de0f4c1df0ba9389c021b9c6059ebb4e9fdf732df53c112";
  auto flip = [](std::string s, size_t i) {
    s[i] = s[i] == '0' ? '1' : '0';
    return s;
  };
  struct Case {
    const char* name;
    std::string nonce;
    std::string proof;
    bool matches;
  };
  std::string upper = good;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Case cases[] = {
      {"daemon MAC", nonce, good, true},
      {"first character differs", nonce, flip(good, 0), false},
      {"last character differs", nonce, flip(good, 63), false},
      {"upper case", nonce, upper, false},
      {"client direction MAC", nonce, "7822001b1accf8c2a51b034a657d3b29edb3079718d870be0d69a95ee89150f0", false},
      {"absent", nonce, "", false},
      {"two proofs joined", nonce, good + ", " + good, false},
      {"short nonce", nonce.substr(1), good, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pipeProofMatches(kPipeToken, c.nonce, c.proof), c.matches);
  }
}

TEST(PipeProof, ArgumentErrorsNameTheArgument) {
  struct Case {
    std::string pipeId;
    std::string tail;
    std::string message;
  };
  const Case cases[] = {
      {kPipeId, std::string(15, 'x'), "nonceTail: must be 16 bytes"},
      {"00112233445566778899AABBCCDDEEFF", kTail, "pipeId: is not a Corvane pipe id"},
      {kPipeId.substr(1), kTail, "pipeId: is not a Corvane pipe id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      pipeAuthHeaderValue(kPipeToken, c.pipeId, c.tail);
      ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

class TrustedPipeTest : public ConnFixture {
 protected:
  TrustedPipeTest() : daemon(optionsFor(sockets)) {
    daemon.writeRecords(data.path(), 18473);
    pipe = std::make_shared<TrustedPipe>([this] { return readDaemonPipeRecord(data.path(), 18473); },
                                         unixSocketPipeOpener(sockets.path()));
  }
  static FakeDaemon::Options optionsFor(const TempDir& dir) {
    FakeDaemon::Options o;
    o.pipeSocketDir = dir.path();
    return o;
  }
  // The local machine's connection: trusted, reconnecting every second.
  void startOverPipe() {
    auto p = params("ws://127.0.0.1:18473/ws");
    p.localTransport = std::make_shared<LocalDaemonTransport>(pipe, nullptr);
    p.trustedLocal = true;
    p.fixedReconnectDelay = 1s;
    start(std::move(p));
  }
  template <class T>
  T await(Future<T> f) {
    EXPECT_TRUE(waitFor([&] { return f.isComplete(); }));
    return f.value();
  }

  TempDir sockets;
  TempDir data;
  FakeDaemon daemon;
  std::shared_ptr<TrustedPipe> pipe;
};

TEST_F(TrustedPipeTest, GetMakesOneProvenExchange) {
  auto r = await(pipe->request("get", "/api/status", "", {}, std::nullopt));
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find(daemon.options().computerId), std::string::npos);
  EXPECT_EQ(daemon.pipeRequests(), 1u);
  EXPECT_FALSE(pipe->unavailable());
}

TEST_F(TrustedPipeTest, PostProvesTheDaemonBeforeSendingTheBody) {
  auto r = await(pipe->request("POST", "/api/things?x=1", "payload", {{"content-type", "text/plain"}}, std::nullopt));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"method":"POST","target":"/api/things?x=1","body":"payload"})");
  EXPECT_EQ(daemon.pipeRequests(), 2u);
}

TEST_F(TrustedPipeTest, UnprovenDaemonsAreRefused) {
  for (PipeProof proof : {PipeProof::none, PipeProof::upperCase, PipeProof::clientDirection}) {
    SCOPED_TRACE(static_cast<int>(proof));
    daemon.setPipeProof(proof);
    auto get = pipe->request("GET", "/api/status", "", {}, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return get.isComplete(); }));
    EXPECT_EQ(failureText(get), "Something other than Corvane answered on its private pipe.");
    EXPECT_TRUE(pipe->unavailable());
    auto ws = pipe->webSocket("/ws");
    ASSERT_TRUE(waitFor([&] { return ws.isComplete(); }));
    EXPECT_EQ(failureText(ws), "Something other than Corvane answered on its private pipe.");
  }
  daemon.setPipeProof(PipeProof::good);
  await(pipe->request("GET", "/api/status", "", {}, std::nullopt));
  EXPECT_FALSE(pipe->unavailable());
}

TEST_F(TrustedPipeTest, UpgradeRefusedNamesTheStatus) {
  daemon.setPipeUpgradeStatus(200);
  auto ws = pipe->webSocket("/ws");
  ASSERT_TRUE(waitFor([&] { return ws.isComplete(); }));
  EXPECT_EQ(failureText(ws), "The Corvane daemon did not open its WebSocket (HTTP 200).");
}

TEST_F(TrustedPipeTest, SilentDaemonTimesOut) {
  daemon.setPipeSilent(true);
  struct Case {
    const char* name;
    std::function<Future<void>()> call;
    Duration limit;
  };
  auto ws = [&]() -> Future<void> {
    auto f = pipe->webSocket("/ws");
    co_await f;
  };
  auto get = [&]() -> Future<void> {
    auto f = pipe->request("GET", "/api/status", "", {}, std::nullopt);
    co_await f;
  };
  auto slow = [&]() -> Future<void> {
    auto f = pipe->request("GET", "/api/status", "", {}, 30s);
    co_await f;
  };
  const Case cases[] = {{"WebSocket", ws, 5s}, {"request", get, 15s}, {"request with its own time-out", slow, 30s}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t before = daemon.pipeRequests();
    auto f = c.call();
    ASSERT_TRUE(waitFor([&] { return daemon.pipeRequests() == before + 1; }));
    loop.advance(c.limit - 1ms);
    EXPECT_FALSE(f.isComplete());
    loop.advance(1ms);
    ASSERT_TRUE(f.isComplete());
    EXPECT_EQ(failureText(f), "The Corvane daemon did not answer on its private pipe in time.");
    EXPECT_TRUE(waitFor([&] { return daemon.openPipeConnections() == 0; }));  // the attempt closed its connection
    loop.runUntilIdle();  // and its own end notice, posted before, is handled
  }
}

TEST_F(TrustedPipeTest, MissingRecordOrTokenIsReported) {
  LocalFileSystem::instance().remove(data / "daemon-token");
  auto f = pipe->request("GET", "/api/status", "", {}, std::nullopt);
  ASSERT_TRUE(waitFor([&] { return f.isComplete(); }));
  EXPECT_EQ(failureText(f), "The Corvane daemon on this computer records no private pipe.");
  EXPECT_TRUE(pipe->unavailable());
  daemon.writeRecords(data.path(), 18473);
  await(pipe->request("GET", "/api/status", "", {}, std::nullopt));
  EXPECT_FALSE(pipe->unavailable());
}

TEST_F(TrustedPipeTest, ConnectionRunsOverThePipe) {
  startOverPipe();
  ASSERT_TRUE(waitReady());
  EXPECT_TRUE(conn->viaPipe());
  EXPECT_TRUE(daemon.latestSession()->viaPipe());
  EXPECT_FALSE(conn->trustedPipeMissing());
  auto reply = conn->request("echo", {{"n", 5}});
  ASSERT_TRUE(waitFor([&] { return reply.isComplete(); }));
  EXPECT_EQ(reply.value().at("n").as_int64(), 5);
  daemon.latestSession()->sendFrame("tick", {{"i", 1}});
  ASSERT_TRUE(waitFor([&] { return events.size() == 1; }));
  daemon.latestSession()->close(4403, "");
  ASSERT_TRUE(waitFor([&] { return failures.size() == 1; }));
  EXPECT_EQ(failures[0], std::make_pair(4403, std::string("machine mismatch")));
}

TEST_F(TrustedPipeTest, UnavailablePipeIsRetriedAndShown) {
  LocalFileSystem::instance().remove(data / "daemon-18473.json");
  startOverPipe();
  ASSERT_TRUE(waitFor([&] { return conn->attempts() == 1; }));
  EXPECT_TRUE(conn->trustedPipeMissing());
  daemon.writeRecords(data.path(), 18473);
  loop.advance(1s);
  ASSERT_TRUE(waitReady());
  EXPECT_FALSE(conn->trustedPipeMissing());
}

// Records what reaches the plain route.
class RecordingTransport final : public HttpTransport {
 public:
  Future<HttpResponse> fetch(const HttpRequest& request) override {
    seen.push_back(request);
    HttpResponse r;
    r.status = 200;
    return Future<HttpResponse>::ready(r);
  }
  std::vector<HttpRequest> seen;
};

TEST_F(TrustedPipeTest, AdapterRoutes) {
  auto fallback = std::make_shared<RecordingTransport>();
  auto noPipe = std::make_shared<LocalDaemonTransport>(nullptr, [] { return std::optional<int>(18480); });
  noPipe->refreshTcpBase(kLocalDaemonBase);
  LocalDaemonHttpAdapter plain(noPipe, kLocalDaemonBase, fallback);
  struct Case {
    std::string url;
    std::string sent;
  };
  const Case cases[] = {
      {"https://api.example.test/v1/me", "https://api.example.test/v1/me"},
      {"http://127.0.0.1:18473/api/status?x=1", "http://127.0.0.1:18480/api/status?x=1"},
      {"http://127.0.0.1:18480/api/status", "http://127.0.0.1:18480/api/status"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    HttpRequest r;
    r.url = c.url;
    await(plain.fetch(r));
    EXPECT_EQ(fallback->seen.back().url, c.sent);
  }

  auto viaPipe = std::make_shared<LocalDaemonTransport>(pipe, nullptr);
  LocalDaemonHttpAdapter adapter(viaPipe, kLocalDaemonBase, fallback);
  HttpRequest post;
  post.method = "POST";
  post.url = std::string(kLocalDaemonBase) + "/api/echo";
  post.headers = {{"Content-Length", "999"}, {"x-adapter-local", "1"}};
  post.body = "abc";
  auto answer = await(adapter.fetch(post));
  EXPECT_EQ(answer.body, R"({"method":"POST","target":"/api/echo","body":"abc"})");
  EXPECT_EQ(fallback->seen.size(), 3u);  // nothing went the plain way

  LocalFileSystem::instance().remove(data / "daemon-token");
  HttpRequest get;
  get.url = std::string(kLocalDaemonBase) + "/api/status";
  auto failed = adapter.fetch(get);
  ASSERT_TRUE(waitFor([&] { return failed.isComplete(); }));
  try {
    failed.value();
    ADD_FAILURE();
  } catch (const HttpFailure& f) {
    EXPECT_EQ(f.kind(), HttpFailureKind::connectionError);
    EXPECT_STREQ(f.what(), "The Corvane daemon on this computer records no private pipe.");
  }
  EXPECT_TRUE(viaPipe->trustedRoutesUnavailable());
}

}  // namespace
}  // namespace corvane
