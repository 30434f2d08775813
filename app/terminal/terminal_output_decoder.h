// The two decoding steps output frames go through before the emulator sees
// them: zlib inflation with a cap, and UTF-8 decoding that carries an
// unfinished character over to the next frame.
//
//   std::optional<std::string> plain = inflateTerminalPayload(frame.payload);
//   Utf8Decoded d = decodeUtf8WithCarry(carry + *plain);   // d.text, d.leftover
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/e2ee/bytes.h"

namespace corvane {

// Largest inflated payload of one frame; a frame inflating to more fails.
inline constexpr size_t kTerminalInflateCap = 4 * 1024 * 1024;

// The zlib stream inflated, or none when it is not one whole zlib stream or
// inflates to more than `cap` bytes.
std::optional<std::string> inflateTerminalPayload(ByteView payload, size_t cap = kTerminalInflateCap);
// zlib-compressed form of `bytes` (the fake daemon and tests send it).
Bytes deflateTerminalPayload(std::string_view bytes);

struct Utf8Decoded {
  std::string text;      // well-formed UTF-8
  std::string leftover;  // at most 3 bytes of an unfinished last character
};

// The longest strictly valid decoding that leaves at most 3 bytes over; when
// none exists, every bad sequence becomes U+FFFD and nothing is left over.
Utf8Decoded decodeUtf8WithCarry(std::string_view bytes);

}  // namespace corvane
