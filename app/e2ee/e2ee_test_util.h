// Helpers shared by the end-to-end tests: hex literals and a small terminal
// codec that frames a request id and the body.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "app/e2ee/bytes.h"
#include "app/e2ee/terminal_frame.h"

namespace corvane::testing {

inline Bytes fromHex(std::string_view hex) {
  Bytes out;
  std::string digits;
  for (char c : hex) {
    if (c != ' ' && c != '\n') digits.push_back(c);
  }
  if (digits.size() % 2) throw std::invalid_argument("odd hex");
  for (size_t i = 0; i < digits.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Plain encoding: one byte of request id length (0 when absent), the id, the
// body. A body starting with 0xFF counts as invalid for the frame's kind.
class TestTerminalCodec final : public TerminalPlainCodec {
 public:
  std::optional<Bytes> encodeTerminalPlain(const TerminalBinaryFrame& f) const override {
    if (!f.payload.empty() && f.payload[0] == 0xff) return std::nullopt;
    const std::string id = f.requestId.value_or("");
    Bytes out{static_cast<uint8_t>(id.size())};
    out.insert(out.end(), id.begin(), id.end());
    out.insert(out.end(), f.payload.begin(), f.payload.end());
    return out;
  }
  std::optional<TerminalBinaryFrame> decodeTerminalPlain(TerminalBinaryKind kind, uint8_t flags,
                                                         ByteView plain) const override {
    if (plain.empty() || plain.size() < 1u + plain[0]) return std::nullopt;
    TerminalBinaryFrame f;
    f.kind = kind;
    f.compressed = flags & 1;
    if (flags & 2) f.requestId = std::string(plain.begin() + 1, plain.begin() + 1 + plain[0]);
    f.payload.assign(plain.begin() + 1 + plain[0], plain.end());
    return f;
  }
};

}  // namespace corvane::testing
