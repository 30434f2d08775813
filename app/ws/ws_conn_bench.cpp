// Request/reply round trips and event frames per second over loopback
// against the fake daemon.
#include <benchmark/benchmark.h>

#include "app/ws/ws_conn.h"
#include "tools/fake_daemon/fake_daemon.h"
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
