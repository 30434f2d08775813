// The sealed terminal binary envelope: "CVTM", version 3, kind, flags,
// reserved 0, 8-byte counter, 4-byte body length, then the ChaCha20-Poly1305
// body under the header's first 16 bytes as associated data.
//
//   std::optional<Bytes> msg = sealTerminalBinary(key, n, frame, codec);
//   std::optional<OpenedTerminalFrame> back = openTerminalBinary(key, *msg, codec);
#pragma once

#include <optional>

#include "app/e2ee/bytes.h"
#include "app/e2ee/terminal_frame.h"

namespace corvane {

inline constexpr size_t kTerminalHeaderSize = 20;
inline constexpr uint8_t kTerminalEnvelopeVersion = 3;

// Largest sealed body (ciphertext and tag) of each kind.
size_t terminalSealedLimit(TerminalBinaryKind kind);

// HKDF of a session key with the terminal key label, 32 bytes.
Bytes deriveTerminalBinaryKey(ByteView sessionKey);

struct OpenedTerminalFrame {
  int64_t counter = 0;
  TerminalBinaryFrame frame;
};

// The whole sealed message, or none: counter out of range, a frame the codec
// refuses, or a body over the kind's limit.
std::optional<Bytes> sealTerminalBinary(ByteView key, int64_t counter, const TerminalBinaryFrame& frame,
                                        const TerminalPlainCodec& codec);
// The counter and frame, or none for any bad header, size or seal. The length
// field is checked against the kind's limit and the message size before any
// buffer is made.
std::optional<OpenedTerminalFrame> openTerminalBinary(ByteView key, ByteView message, const TerminalPlainCodec& codec);

}  // namespace corvane
