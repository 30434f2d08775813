// The emulator fed hostile program output: whatever the bytes, fed whole or
// cut anywhere, the buffers keep their shape and both feeds end on the same
// screen; no reply leaks while feeding but status answers.
#include <algorithm>

#include "app/terminal/terminal_emulator.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;

namespace {

std::string screenOf(const TerminalEmulator& t) {
  const TerminalBuffer& b = t.buffer();
  std::string out;
  for (size_t i = 0; i < b.lineCount(); ++i) out += b.lineText(i) + (b.line(i).wrapped ? "+\n" : "\n");
  return out;
}

void checkShape(const TerminalEmulator& t) {
  const TerminalBuffer& b = t.buffer();
  FUZZ_CHECK(b.lineCount() >= static_cast<size_t>(b.rows()));
  FUZZ_CHECK(b.lineCount() <= static_cast<size_t>(b.rows()) + 64);
  for (size_t i = 0; i < b.lineCount(); ++i) FUZZ_CHECK(b.line(i).cells.size() <= static_cast<size_t>(b.cols()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int cols = 1 + data[0] % 40;
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  TerminalEmulator whole(cols, 6, 64);
  TerminalEmulator pieces(cols, 6, 64);
  for (TerminalEmulator* t : {&whole, &pieces}) {
    t->onOutput = [](std::string_view reply) { FUZZ_CHECK(reply.empty() || reply.back() != 'R'); };
  }
  whole.write(text);
  const size_t cut = text.empty() ? 0 : data[1] % text.size();
  pieces.write(text.substr(0, cut));
  pieces.write(text.substr(cut));
  checkShape(whole);
  checkShape(pieces);
  FUZZ_CHECK(screenOf(whole) == screenOf(pieces));
  return 0;
}
