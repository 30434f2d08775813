#include "app/e2ee/terminal_frame.h"

namespace corvane {

uint8_t terminalKindCode(TerminalBinaryKind kind) { return static_cast<uint8_t>(kind) + 1; }

std::optional<TerminalBinaryKind> terminalKindFromCode(uint8_t code) {
  if (code < 1 || code > 7) return std::nullopt;
  return static_cast<TerminalBinaryKind>(code - 1);
}

}  // namespace corvane
