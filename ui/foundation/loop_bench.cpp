#include <benchmark/benchmark.h>

#include "ui/foundation/async.h"
#include "ui/foundation/real_loop.h"

namespace corvane {
namespace {

void BM_PostAndRunTasks(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    RealLoop loop;
    int ran = 0;
    for (int i = 0; i < n; ++i) loop.post([&ran] { ++ran; });
    loop.post([&loop] { loop.stop(); });
    loop.run();
    benchmark::DoNotOptimize(ran);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PostAndRunTasks)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

Future<void> pingPong(int rounds, int& count) {
  for (int i = 0; i < rounds; ++i) {
    Completer<int> c;
    Loop::current().post([c]() mutable { c.complete(1); });
    count += co_await c.future();
  }
}

void BM_CoroutineAwaitResume(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    RealLoop loop;
    int count = 0;
    auto f = pingPong(n, count);
    f.onComplete([&loop] { loop.stop(); });
    loop.run();
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CoroutineAwaitResume)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
