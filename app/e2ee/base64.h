// Standard base64 with padding, as the end-to-end frames carry bytes.
//
//   std::string text = base64Encode(bytes);
//   std::optional<Bytes> back = base64Decode(text);   // none for bad text
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/e2ee/bytes.h"

namespace corvane {

std::string base64Encode(ByteView bytes);
// Length of the encoding of `n` bytes, and the encoding written to `out`
// (which has room for it), for callers that own the buffer.
constexpr size_t base64EncodedSize(size_t n) { return (n + 2) / 3 * 4; }
void base64EncodeInto(ByteView bytes, char* out);
// None unless the text is canonical padded base64 of the standard alphabet
// (length a multiple of 4, no whitespace, zero pad bits).
std::optional<Bytes> base64Decode(std::string_view text);
// For callers that own the buffer: the length base64Decode would give, or
// none for a length that is not a multiple of 4; base64DecodeInto then writes
// that many bytes to `out` and tells whether the text was canonical (on
// false `out` holds garbage).
std::optional<size_t> base64DecodedSize(std::string_view text);
bool base64DecodeInto(std::string_view text, uint8_t* out);

}  // namespace corvane
