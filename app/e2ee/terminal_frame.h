// The terminal's binary frames: the seven kinds with their one-byte codes, a
// decoded frame, and the codec interface that makes and reads their plain
// encoding. The terminal subsystem supplies the codec (app/terminal); the
// sealed envelope only carries what it produces.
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

// One decoded frame. `streamId` is the 8-4-4-4-12 text form; `seq` is below
// 2^53; `cols` and `rows` are a keyframe's screen size; a request id travels
// on input and paste frames only.
struct TerminalBinaryFrame {
  TerminalBinaryKind kind = TerminalBinaryKind::input;
  std::string streamId{};
  int64_t seq = 0;
  Bytes payload{};
  bool compressed = false;
  std::optional<int> cols{};
  std::optional<int> rows{};
  std::optional<std::string> requestId{};

  bool operator==(const TerminalBinaryFrame&) const = default;
};

// The envelope's flags byte of a frame: bit 0 compressed, bit 1 request id.
inline uint8_t terminalFrameFlags(const TerminalBinaryFrame& frame) {
  return static_cast<uint8_t>((frame.compressed ? 1 : 0) | (frame.requestId ? 2 : 0));
}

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
