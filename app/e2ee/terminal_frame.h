// The terminal's binary frames as the end-to-end layer sees them: a kind with
// a one-byte code, a flag, an optional request id, and the terminal codec that
// makes and reads their plain encoding. The terminal subsystem supplies the
// real codec; the sealed envelope only carries what it produces.
//
//   std::optional<Bytes> plain = codec.encodeTerminalPlain(frame);
//   auto back = codec.decodeTerminalPlain(kind, flagsByte, plain);
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/e2ee/bytes.h"

namespace corvane {

enum class TerminalBinaryKind : uint8_t { input, output, keyframe, sync, paste, imagePaste, pasteFile };

// One-byte wire code of each kind, and the kind of a code (none if unknown).
uint8_t terminalKindCode(TerminalBinaryKind kind);
std::optional<TerminalBinaryKind> terminalKindFromCode(uint8_t code);

struct TerminalBinaryFrame {
  TerminalBinaryKind kind = TerminalBinaryKind::input;
  bool flag = false;
  std::optional<std::string> requestId;
  // Everything else the terminal codec encodes (stream id, sequence, data).
  Bytes body;

  bool operator==(const TerminalBinaryFrame&) const = default;
};

class TerminalPlainCodec {
 public:
  virtual ~TerminalPlainCodec() = default;
  // The frame's plain encoding, or none when the frame is invalid for its kind.
  virtual std::optional<Bytes> encodeTerminalPlain(const TerminalBinaryFrame& frame) const = 0;
  // The frame read from a plain encoding, or none when the bytes are invalid.
  virtual std::optional<TerminalBinaryFrame> decodeTerminalPlain(TerminalBinaryKind kind, uint8_t flags,
                                                                 ByteView plain) const = 0;
};

}  // namespace corvane
