#include "app/e2ee/base64.h"

#include <array>

namespace corvane {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> makeTable() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr auto kTable = makeTable();

}  // namespace

void base64EncodeInto(ByteView bytes, char* out) {
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = kAlphabet[(v >> 6) & 63];
    out[3] = kAlphabet[v & 63];
    out += 4;
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t v = uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= uint32_t{bytes[i + 1]} << 8;
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out[3] = '=';
  }
}

std::string base64Encode(ByteView bytes) {
  std::string out(base64EncodedSize(bytes.size()), '\0');
  base64EncodeInto(bytes, out.data());
  return out;
}

std::optional<Bytes> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  const size_t pad = text.empty() ? 0 : (text.back() == '=') + (text.size() >= 2 && text[text.size() - 2] == '=');
  Bytes out(text.size() / 4 * 3 - pad);
  const size_t full = text.empty() ? 0 : text.size() - 4;
  size_t at = 0;
  for (size_t i = 0; i < full; i += 4) {
    const int a = kTable[static_cast<uint8_t>(text[i])], b = kTable[static_cast<uint8_t>(text[i + 1])];
    const int c = kTable[static_cast<uint8_t>(text[i + 2])], d = kTable[static_cast<uint8_t>(text[i + 3])];
    if ((a | b | c | d) < 0) return std::nullopt;
    const uint32_t v = (static_cast<uint32_t>(a) << 18) | (static_cast<uint32_t>(b) << 12) |
                       (static_cast<uint32_t>(c) << 6) | static_cast<uint32_t>(d);
    out[at] = static_cast<uint8_t>(v >> 16);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
    out[at + 2] = static_cast<uint8_t>(v);
    at += 3;
  }
  if (text.empty()) return out;
  // The last group may carry padding.
  uint32_t v = 0;
  for (size_t k = 0; k < 4 - pad; ++k) {
    const int8_t d = kTable[static_cast<uint8_t>(text[full + k])];
    if (d < 0) return std::nullopt;
    v |= static_cast<uint32_t>(d) << (18 - 6 * k);
  }
  // Pad bits must be zero, so every byte string has one encoding.
  if ((pad == 1 && (v & 0xff) != 0) || (pad == 2 && (v & 0xffff) != 0)) return std::nullopt;
  out[at++] = static_cast<uint8_t>(v >> 16);
  if (pad < 2) out[at++] = static_cast<uint8_t>(v >> 8);
  if (pad < 1) out[at] = static_cast<uint8_t>(v);
  return out;
}

}  // namespace corvane
