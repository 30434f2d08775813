// The terminal protocol's local envelope and output decoding: hostile bytes
// decode to a frame or to nothing, a decoded frame encodes back to the same
// bytes, inflation keeps its cap, and UTF-8 decoding gives well-formed text
// with at most three bytes carried over.
#include "app/terminal/terminal_binary.h"
#include "app/terminal/terminal_output_decoder.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;

namespace {

bool wellFormed(const std::string& s) { return decodeUtf8WithCarry(s).leftover.empty() && decodeUtf8WithCarry(s).text == s; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ByteView bytes(data, size);
  if (std::optional<TerminalBinaryFrame> frame = decodeTerminalLocal(bytes)) {
    // Decoding takes a keyframe of 0 columns or rows (the session clamps
    // it), which the encoder refuses; every other frame encodes back exactly.
    const bool zeroSize = frame->kind == TerminalBinaryKind::keyframe && (frame->cols == 0 || frame->rows == 0);
    const std::optional<Bytes> again = encodeTerminalLocal(*frame);
    FUZZ_CHECK(again.has_value() != zeroSize);
    if (again) FUZZ_CHECK(*again == Bytes(data, data + size));
    FUZZ_CHECK(frame->payload.size() <= terminalPlainLimit(frame->kind));
  }
  constexpr size_t kCap = 1 << 16;
  if (std::optional<std::string> plain = inflateTerminalPayload(bytes, kCap)) {
    FUZZ_CHECK(plain->size() <= kCap);
    FUZZ_CHECK(inflateTerminalPayload(deflateTerminalPayload(*plain), kCap) == plain);
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Utf8Decoded decoded = decodeUtf8WithCarry(text);
  FUZZ_CHECK(decoded.leftover.size() <= 3);
  FUZZ_CHECK(wellFormed(decoded.text));
  if (!decoded.leftover.empty()) FUZZ_CHECK(decoded.text + decoded.leftover == text);
  return 0;
}
