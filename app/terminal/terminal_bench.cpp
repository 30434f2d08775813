// The whole output path of a terminal stream on one core: local envelope
// decode, zlib inflation, UTF-8 carry, the emulator and our buffer; and the
// emulator alone on the same bytes.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <string>
#include <vector>

#include "app/terminal/terminal_binary.h"
#include "app/terminal/terminal_output_decoder.h"
#include "app/terminal/terminal_session.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace json = boost::json;

constexpr const char* kStream = "0123abcd-4567-89ef-0123-456789abcdef";

// About 4 MiB of typical program output: coloured file listings, compiler
// lines, progress lines redrawn with a carriage return, some wide text.
std::string typicalOutput() {
  std::string out;
  int n = 0;
  while (out.size() < 4 * 1024 * 1024) {
    out += "\x1b[01;34msrc\x1b[0m  \x1b[01;32mbuild.sh\x1b[0m  README.md  notes-" + std::to_string(n) + ".txt\r\n";
    out += "src/module_" + std::to_string(n % 97) +
           ".cpp:42:17: \x1b[1;31merror:\x1b[0m expected ';' after expression statement\r\n";
    out += "    value = compute(input, options)\r\n                                   ^\r\n";
    out += "Downloading [" + std::string(static_cast<size_t>(n % 40), '=') + ">] " + std::to_string(n % 100) +
           "%\r\x1b[K";
    out += "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xe2\x9c\x93 done in 0.2s\r\n";
    ++n;
  }
  return out;
}

void BM_TerminalStreamPath(benchmark::State& state) {
  FakeLoop loop;
  TerminalSession session({.agentId = "a1", .machineId = "m1"},
                          {.requestRedial = [] { return readyVoid(); },
                           .sendControl = [](std::string, json::object) { return Future<bool>::ready(true); },
                           .sendBinary = [](TerminalBinaryFrame) { return Future<bool>::ready(true); }});
  session.open().ignore();
  loop.runUntilIdle();
  session.handleFrame("terminal_ready", json::object{{"requestId", session.requestId()}, {"agentId", "a1"},
                                                     {"protocolVersion", 3}, {"streamId", kStream}})
      .ignore();
  TerminalBinaryFrame key{.kind = TerminalBinaryKind::keyframe, .streamId = kStream, .seq = 0};
  key.cols = 200;
  key.rows = 50;
  session.handleBinary(key).ignore();
  loop.runUntilIdle();

  const std::string text = typicalOutput();
  constexpr size_t kFrame = 16384;
  std::vector<TerminalBinaryFrame> frames;
  for (size_t at = 0; at < text.size(); at += kFrame) {
    frames.push_back(TerminalBinaryFrame{.kind = TerminalBinaryKind::output, .streamId = kStream,
                                         .payload = deflateTerminalPayload(std::string_view(text).substr(at, kFrame)),
                                         .compressed = true});
  }
  // The stream runs on from round to round, as a long session does: the
  // scrollback is full after the first round.
  int64_t seq = 1;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Bytes> messages;
    for (TerminalBinaryFrame& f : frames) {
      f.seq = seq++;
      messages.push_back(*encodeTerminalLocal(f));
    }
    state.ResumeTiming();
    for (const Bytes& m : messages) {
      std::optional<TerminalBinaryFrame> f = decodeTerminalLocal(m);
      session.handleBinary(std::move(*f)).ignore();
    }
    loop.runUntilIdle();
  }
  if (session.status() != TerminalSessionStatus::controlling) state.SkipWithError("the stream resynced");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  session.dispose();
}
BENCHMARK(BM_TerminalStreamPath)->Unit(benchmark::kMillisecond);

void BM_TerminalEmulatorOnly(benchmark::State& state) {
  const std::string text = typicalOutput();
  TerminalEmulator t(200, 50);
  for (auto _ : state) {
    t.write(text);
    benchmark::DoNotOptimize(t.buffer().lineCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TerminalEmulatorOnly)->Unit(benchmark::kMillisecond);

// The state layer with no buffer behind it: the floor for the two above.
void BM_VtermStateLayerOnly(benchmark::State& state) {
  const std::string text = typicalOutput();
  for (auto _ : state) {
    VTerm* vt = vterm_new(50, 200);
    vterm_set_utf8(vt, 1);
    VTermState* s = vterm_obtain_state(vt);
    vterm_state_reset(s, 1);
    for (size_t at = 0; at < text.size(); at += 4096) {
      vterm_input_write(vt, text.data() + at, std::min<size_t>(4096, text.size() - at));
    }
    vterm_free(vt);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_VtermStateLayerOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
