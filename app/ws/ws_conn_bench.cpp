// Request/reply round trips and event frames per second over loopback
// against the fake daemon, and sealed round trips over the loopback relay
// (the fake relay playing the daemon's end-to-end role) in the same run.
// Two references run beside them: a synchronous Beast client against the
// same fake daemon (what the client path could reach at best), and a bare
// Beast echo pair (what the loopback socket pair costs).
#include <benchmark/benchmark.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>
#include <thread>

#include "app/terminal/terminal_binary.h"
#include "app/ws/e2ee_relay_codec.h"
#include "app/ws/ws_conn.h"
#include "tools/fake_daemon/fake_daemon.h"
#include "tools/fake_service/fake_relay.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

struct Bench {
  FakeLoop loop;
  fake::FakeDaemon daemon;
  std::shared_ptr<WsConn> conn;
  size_t events = 0;

  Bench() {
    WsConnParams p;
    p.localWsUri = daemon.wsUrl();
    p.machineId = "machine-1";
    p.onEvent = [this](json::object) -> Future<void> {
      ++events;
      return readyVoid();
    };
    conn = std::make_shared<WsConn>(std::move(p));
    conn->connect().ignore();
    loop.runUntil([&] { return conn->isReady(); });
  }
  ~Bench() {
    conn->close().ignore();
    loop.runUntil([] { return false; }, std::chrono::milliseconds(20));
  }
};

void BM_RequestReplyRoundTrip(benchmark::State& state) {
  Bench b;
  json::object payload{{"agentId", "a1"}, {"text", std::string(static_cast<size_t>(state.range(0)), 'x')}};
  for (auto _ : state) {
    auto f = b.conn->request("echo", payload);
    b.loop.runUntil([&] { return f.isComplete(); });
    benchmark::DoNotOptimize(f.value());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RequestReplyRoundTrip)->Arg(64)->Arg(4096)->UseRealTime();

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// A blocking client on the caller's thread: it serialises each request and
// parses each reply as WsConn does, with no loop and no I/O thread.
struct SyncClient {
  asio::io_context io;
  websocket::stream<tcp::socket> ws{io};

  explicit SyncClient(int port, const std::string& target) {
    ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
    ws.next_layer().set_option(tcp::no_delay(true));
    ws.handshake("127.0.0.1", target);
  }
  ~SyncClient() {
    beast::error_code ignored;
    ws.close(websocket::close_code::normal, ignored);
  }
};

void BM_SyncBeastClientRoundTrip(benchmark::State& state) {
  fake::FakeDaemon daemon;
  SyncClient client(daemon.port(), daemon.options().wsPath);
  json::object payload{{"agentId", "a1"}, {"text", std::string(static_cast<size_t>(state.range(0)), 'x')}};
  beast::flat_buffer buffer;
  int64_t n = 0;
  for (auto _ : state) {
    payload["requestId"] = std::to_string(++n);
    const json::object frame{{"type", "echo"}, {"payload", payload}};
    client.ws.write(asio::buffer(json::serialize(frame)));
    client.ws.read(buffer);
    const auto data = buffer.data();
    json::value reply = json::parse(std::string_view(static_cast<const char*>(data.data()), data.size()));
    buffer.consume(buffer.size());
    benchmark::DoNotOptimize(reply);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SyncBeastClientRoundTrip)->Arg(64)->Arg(4096)->UseRealTime();

// The same bytes echoed by a blocking Beast server on its own thread.
void BM_BeastEchoPairRoundTrip(benchmark::State& state) {
  asio::io_context serverIo;
  tcp::acceptor acceptor(serverIo, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const int port = acceptor.local_endpoint().port();
  std::thread server([&] {
    beast::error_code ec;
    websocket::stream<tcp::socket> ws(acceptor.accept(ec));
    if (ec) return;
    ws.next_layer().set_option(tcp::no_delay(true), ec);
    ws.accept(ec);
    beast::flat_buffer buffer;
    while (!ec) {
      ws.read(buffer, ec);
      if (ec) break;
      ws.text(ws.got_text());
      ws.write(buffer.data(), ec);
      buffer.consume(buffer.size());
    }
  });
  {
    SyncClient client(port, "/");
    const std::string message = json::serialize(
        json::object{{"type", "echo"}, {"payload", {{"text", std::string(static_cast<size_t>(state.range(0)), 'x')}}}});
    beast::flat_buffer buffer;
    for (auto _ : state) {
      client.ws.write(asio::buffer(message));
      client.ws.read(buffer);
      buffer.consume(buffer.size());
    }
  }
  server.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BeastEchoPairRoundTrip)->Arg(64)->Arg(4096)->UseRealTime();

// The same round trip through the relay: each request sealed by the client,
// opened by the relay's daemon, its reply sealed and opened again.
struct RelayBench {
  FakeLoop loop;
  E2eeIdentity machine = E2eeIdentity::generate();
  std::shared_ptr<const E2eeIdentity> client = std::make_shared<E2eeIdentity>(E2eeIdentity::generate());
  fake::FakeRelay relay;
  std::shared_ptr<WsConn> conn;

  RelayBench() {
    relay.addMachine("machine-1", machine);
    WsConnParams p;
    p.kind = WsTransportKind::cloudE2ee;
    p.serviceWsBase = relay.wsBase();
    p.machineId = "machine-1";
    p.credentialProvider = [](bool, std::optional<std::string>) { return Future<std::string>::ready("access-1"); };
    p.relayCodecs = [this](const std::string& machineId) {
      TerminalLocalForm local{nullptr, nullptr, std::make_shared<TerminalBinaryCodec>()};
      return E2eeRelayCodec::start(client, machineId, machine.publicKey(), std::move(local));
    };
    conn = std::make_shared<WsConn>(std::move(p));
    conn->connect().ignore();
    loop.runUntil([&] { return conn->isReady(); });
  }
  ~RelayBench() {
    conn->close().ignore();
    loop.runUntil([] { return false; }, std::chrono::milliseconds(20));
  }
};

void BM_RelaySealedRoundTrip(benchmark::State& state) {
  RelayBench b;
  // A type of the sealed set, so that both directions travel sealed.
  json::object payload{{"agentId", "a1"}, {"text", std::string(static_cast<size_t>(state.range(0)), 'x')}};
  for (auto _ : state) {
    auto f = b.conn->request("agents_list", payload);
    b.loop.runUntil([&] { return f.isComplete(); });
    benchmark::DoNotOptimize(f.value());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RelaySealedRoundTrip)->Arg(64)->Arg(4096)->UseRealTime();

void BM_PipelinedRequests(benchmark::State& state) {
  Bench b;
  const int64_t batch = state.range(0);
  for (auto _ : state) {
    std::vector<Future<json::object>> replies;
    for (int64_t i = 0; i < batch; ++i) replies.push_back(b.conn->request("echo", {{"i", i}}));
    b.loop.runUntil([&] { return replies.back().isComplete(); });
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PipelinedRequests)->Arg(100)->UseRealTime();

void BM_EventFrames(benchmark::State& state) {
  Bench b;
  const int64_t burst = state.range(0);
  // The daemon answers one "burst" request with that many events.
  b.daemon.onFrame([burst](fake::FakeSession& s, const json::object& frame) {
    if (!frame.contains("type") || frame.at("type") != "burst") return false;
    for (int64_t i = 0; i < burst; ++i) s.sendFrame("agent_output", {{"seq", i}, {"text", "line of output"}});
    return true;
  });
  for (auto _ : state) {
    size_t target = b.events + static_cast<size_t>(burst);
    b.conn->sendFrame({{"type", "burst"}, {"payload", json::object{}}}).ignore();
    b.loop.runUntil([&] { return b.events >= target; });
  }
  state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BM_EventFrames)->Arg(1000)->UseRealTime();

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
