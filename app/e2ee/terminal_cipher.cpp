#include "app/e2ee/terminal_cipher.h"

#include <array>

#include "app/core/wire_counter.h"
#include "app/e2ee/e2ee_labels.h"
#include "app/e2ee/primitives.h"

namespace corvane {

namespace {

constexpr std::array<uint8_t, 4> kMagic = {'C', 'V', 'T', 'M'};
constexpr size_t kAadSize = 16;
constexpr size_t kTagSize = 16;

uint32_t readWord(ByteView b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

}  // namespace

size_t terminalSealedLimit(TerminalBinaryKind kind) {
  switch (kind) {
    case TerminalBinaryKind::pasteFile:
      return 20 * 1024 * 1024;
    case TerminalBinaryKind::imagePaste:
      return 8 * 1024 * 1024;
    case TerminalBinaryKind::paste:
      return 6 * 1024 * 1024;
    case TerminalBinaryKind::input:
    case TerminalBinaryKind::output:
    case TerminalBinaryKind::keyframe:
    case TerminalBinaryKind::sync:
      break;
  }
  return 512 * 1024;
}

Bytes deriveTerminalBinaryKey(ByteView sessionKey) {
  return hkdfSha256(sessionKey, bytesOf(e2ee_labels::kTerminalKeyLabel), 32);
}

std::optional<Bytes> sealTerminalBinary(ByteView key, int64_t counter, const TerminalBinaryFrame& frame,
                                        const TerminalPlainCodec& codec) {
  if (counter < 0 || counter > kMaxWireCounter) return std::nullopt;
  const std::optional<Bytes> plain = codec.encodeTerminalPlain(frame);
  if (!plain) return std::nullopt;
  // Refuse before sealing: the body is exactly the plaintext plus the tag.
  if (plain->size() + kTagSize > terminalSealedLimit(frame.kind)) return std::nullopt;
  std::array<uint8_t, kTerminalHeaderSize> header{};
  std::copy(kMagic.begin(), kMagic.end(), header.begin());
  header[4] = kTerminalEnvelopeVersion;
  header[5] = terminalKindCode(frame.kind);
  header[6] = terminalFrameFlags(frame);
  header[7] = 0;
  writeWireCounter(header, 8, counter);
  const Bytes body = aeadSeal(key, counter, ByteView(header.data(), kAadSize), *plain);
  const auto length = static_cast<uint32_t>(body.size());
  header[16] = static_cast<uint8_t>(length >> 24);
  header[17] = static_cast<uint8_t>(length >> 16);
  header[18] = static_cast<uint8_t>(length >> 8);
  header[19] = static_cast<uint8_t>(length);
  return concatBytes({header, body});
}

std::optional<OpenedTerminalFrame> openTerminalBinary(ByteView key, ByteView message, const TerminalPlainCodec& codec) {
  if (message.size() < kTerminalHeaderSize + kTagSize) return std::nullopt;
  if (!std::equal(kMagic.begin(), kMagic.end(), message.begin())) return std::nullopt;
  const std::optional<TerminalBinaryKind> kind = terminalKindFromCode(message[5]);
  if (message[4] != kTerminalEnvelopeVersion || !kind || message[7] != 0) return std::nullopt;
  const uint32_t high = readWord(message, 8);
  if (high >= 0x200000) return std::nullopt;
  const auto counter = static_cast<int64_t>((uint64_t{high} << 32) | readWord(message, 12));
  const uint32_t length = readWord(message, 16);
  if (length < kTagSize || length > terminalSealedLimit(*kind) || message.size() - kTerminalHeaderSize != length) {
    return std::nullopt;
  }
  const std::optional<Bytes> plain = aeadOpen(key, counter, message.first(kAadSize), message.subspan(kTerminalHeaderSize));
  if (!plain) return std::nullopt;
  std::optional<TerminalBinaryFrame> frame = codec.decodeTerminalPlain(*kind, message[6], *plain);
  if (!frame) return std::nullopt;
  return OpenedTerminalFrame{counter, std::move(*frame)};
}

}  // namespace corvane
