// Buffered DEBUG lines per second through the file application log, and the
// cost of redacting one line.
#include <benchmark/benchmark.h>

#include "app/logging/file_app_log.h"
#include "app/logging/log_redaction.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

void BM_BufferedDebugLines(benchmark::State& state) {
  TempDir tmp;
  FakeLoop loop;
  FileAppLog log(std::make_unique<DailyLogFile>(tmp / "logs", "app", loop), ErrorBurstFilter(loop.clock()));
  for (auto _ : state) log.debug("ws", "frame swarm_changed seq=4711 bytes=1832 took 3 ms");
  log.flush(false);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BufferedDebugLines);

void BM_RedactLine(benchmark::State& state) {
  const std::string line =
      "[2025-03-01 09:45:12] DEBUG api     GET https://h/api/super-tabs/x?page=2&token=abcdef → 200 (34ms)";
  for (auto _ : state) benchmark::DoNotOptimize(redactSecretsInText(line));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RedactLine);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
