#include "app/e2ee/base64.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "app/e2ee/cpu_features.h"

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

uint32_t group24(const uint8_t* b) { return (uint32_t{b[0]} << 16) | (uint32_t{b[1]} << 8) | b[2]; }

// The last one or two bytes with their padding.
void encodeTail(ByteView rest, char* out) {
  if (rest.empty()) return;
  uint32_t v = uint32_t{rest[0]} << 16;
  if (rest.size() == 2) v |= uint32_t{rest[1]} << 8;
  out[0] = kAlphabet[v >> 18];
  out[1] = kAlphabet[(v >> 12) & 63];
  out[2] = rest.size() == 2 ? kAlphabet[(v >> 6) & 63] : '=';
  out[3] = '=';
}

// The last group of non-empty text, which may carry padding, written at `out`.
bool decodeTail(std::string_view last, uint8_t* out) {
  const size_t pad = (last[3] == '=') + (last[2] == '=');
  uint32_t v = 0;
  for (size_t k = 0; k < 4 - pad; ++k) {
    const int8_t d = kTable[static_cast<uint8_t>(last[k])];
    if (d < 0) return false;
    v |= static_cast<uint32_t>(d) << (18 - 6 * k);
  }
  // Pad bits must be zero, so every byte string has one encoding.
  if ((pad == 1 && (v & 0xff) != 0) || (pad == 2 && (v & 0xffff) != 0)) return false;
  out[0] = static_cast<uint8_t>(v >> 16);
  if (pad < 2) out[1] = static_cast<uint8_t>(v >> 8);
  if (pad < 1) out[2] = static_cast<uint8_t>(v);
  return true;
}


// Decodes whole groups from `text` to `out`; false at a bad character.
bool decodeGroups(std::string_view text, uint8_t* out) {
  for (size_t i = 0; i < text.size(); i += 4) {
    const int a = kTable[static_cast<uint8_t>(text[i])], b = kTable[static_cast<uint8_t>(text[i + 1])];
    const int c = kTable[static_cast<uint8_t>(text[i + 2])], d = kTable[static_cast<uint8_t>(text[i + 3])];
    if ((a | b | c | d) < 0) return false;
    const uint32_t v = (static_cast<uint32_t>(a) << 18) | (static_cast<uint32_t>(b) << 12) |
                       (static_cast<uint32_t>(c) << 6) | static_cast<uint32_t>(d);
    out[0] = static_cast<uint8_t>(v >> 16);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v);
    out += 3;
  }
  return true;
}

#if defined(__x86_64__)
// Sixteen or thirty-two characters per step with byte shuffles instead of table lookups
// (the usual SSSE3 method: split into 6-bit fields by multiplies, map fields
// to letters by ranges). Each returns how much input it consumed; the scalar
// code finishes the rest. Built for the AVX2 target only so that the
// instructions take the VEX form: the legacy SSE form ran several times
// slower here right after the cipher's wide vector code.
__attribute__((target("avx2"))) size_t encodeBlocks(ByteView bytes, char* out) {
  const __m128i spread = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
  const __m128i offsets = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                        '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  size_t i = 0;
  // Two groups of 12 bytes per step, one in each 128-bit lane (reads 28
  // bytes to use 24).
  {
    const __m256i spread2 = _mm256_broadcastsi128_si256(spread);
    const __m256i offsets2 = _mm256_broadcastsi128_si256(offsets);
    for (; i + 28 <= bytes.size(); i += 24, out += 32) {
      const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&bytes[i]));
      const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&bytes[i + 12]));
      const __m256i in = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), spread2);
      const __m256i fieldsHi =
          _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0fc0fc00)), _mm256_set1_epi32(0x04000040));
      const __m256i fieldsLo =
          _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003f03f0)), _mm256_set1_epi32(0x01000010));
      const __m256i fields = _mm256_or_si256(fieldsHi, fieldsLo);
      __m256i range = _mm256_subs_epu8(fields, _mm256_set1_epi8(51));
      range = _mm256_or_si256(range, _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), fields),
                                                      _mm256_set1_epi8(13)));
      const __m256i text = _mm256_add_epi8(_mm256_shuffle_epi8(offsets2, range), fields);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), text);
    }
  }
  // Reads 16 bytes to use 12.
  for (; i + 16 <= bytes.size(); i += 12, out += 16) {
    const __m128i in = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&bytes[i])), spread);
    const __m128i hi = _mm_mulhi_epu16(_mm_and_si128(in, _mm_set1_epi32(0x0fc0fc00)), _mm_set1_epi32(0x04000040));
    const __m128i lo = _mm_mullo_epi16(_mm_and_si128(in, _mm_set1_epi32(0x003f03f0)), _mm_set1_epi32(0x01000010));
    const __m128i fields = _mm_or_si128(hi, lo);
    // Which offset each field takes: 13 for A-Z, 0 for a-z, 1-10 for the
    // digits, 11 for '+', 12 for '/'.
    __m128i range = _mm_subs_epu8(fields, _mm_set1_epi8(51));
    range = _mm_or_si128(range, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), fields), _mm_set1_epi8(13)));
    const __m128i text = _mm_add_epi8(_mm_shuffle_epi8(offsets, range), fields);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), text);
  }
  return i;
}

__attribute__((target("avx2"))) size_t decodeBlocks(std::string_view text, uint8_t* out, bool& bad) {
  const __m128i lowNibbleClass = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13,
                                               0x1a, 0x1b, 0x1b, 0x1b, 0x1a);
  const __m128i highNibbleClass = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10,
                                                0x10, 0x10, 0x10, 0x10, 0x10);
  const __m128i shifts = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i pack = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  __m128i invalid = _mm_setzero_si128();
  size_t i = 0;
  // Thirty-two characters per step, each lane giving 12 bytes; each lane's
  // store writes 16 (the later one overwrites the earlier one's extra 4).
  {
    const __m256i lowClass2 = _mm256_broadcastsi128_si256(lowNibbleClass);
    const __m256i highClass2 = _mm256_broadcastsi128_si256(highNibbleClass);
    const __m256i shifts2 = _mm256_broadcastsi128_si256(shifts);
    const __m256i pack2 = _mm256_broadcastsi128_si256(pack);
    __m256i invalid2 = _mm256_setzero_si256();
    for (; i + 32 <= text.size(); i += 32, out += 24) {
      const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text.data() + i));
      const __m256i high = _mm256_and_si256(_mm256_srli_epi32(in, 4), _mm256_set1_epi8(0x0f));
      const __m256i low = _mm256_and_si256(in, _mm256_set1_epi8(0x0f));
      invalid2 = _mm256_or_si256(invalid2, _mm256_and_si256(_mm256_shuffle_epi8(lowClass2, low),
                                                            _mm256_shuffle_epi8(highClass2, high)));
      const __m256i slash = _mm256_cmpeq_epi8(in, _mm256_set1_epi8('/'));
      const __m256i fields = _mm256_add_epi8(in, _mm256_shuffle_epi8(shifts2, _mm256_add_epi8(slash, high)));
      const __m256i pairs = _mm256_maddubs_epi16(fields, _mm256_set1_epi32(0x01400140));
      const __m256i groups = _mm256_shuffle_epi8(_mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000)), pack2);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(groups));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(groups, 1));
    }
    invalid = _mm_or_si128(_mm256_castsi256_si128(invalid2), _mm256_extracti128_si256(invalid2, 1));
  }
  // Writes 16 bytes to give 12; the caller leaves room for that.
  for (; i + 16 <= text.size(); i += 16, out += 12) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i high = _mm_and_si128(_mm_srli_epi32(in, 4), _mm_set1_epi8(0x0f));
    const __m128i low = _mm_and_si128(in, _mm_set1_epi8(0x0f));
    // A character is in the alphabet exactly when its two nibble classes
    // share no bit.
    invalid = _mm_or_si128(invalid, _mm_and_si128(_mm_shuffle_epi8(lowNibbleClass, low),
                                                  _mm_shuffle_epi8(highNibbleClass, high)));
    const __m128i slash = _mm_cmpeq_epi8(in, _mm_set1_epi8('/'));
    const __m128i fields = _mm_add_epi8(in, _mm_shuffle_epi8(shifts, _mm_add_epi8(slash, high)));
    const __m128i pairs = _mm_maddubs_epi16(fields, _mm_set1_epi32(0x01400140));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(groups, pack));
  }
  bad = _mm_movemask_epi8(_mm_cmpeq_epi8(invalid, _mm_setzero_si128())) != 0xffff;
  return i;
}
#else
size_t encodeBlocks(ByteView, char*) { return 0; }
size_t decodeBlocks(std::string_view, uint8_t*, bool& bad) {
  bad = false;
  return 0;
}
#endif

}  // namespace

void base64EncodeInto(ByteView bytes, char* out) {
  const size_t done = cpuHasAvx2() ? encodeBlocks(bytes, out) : 0;
  out += done / 3 * 4;
  size_t i = done;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = group24(&bytes[i]);
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = kAlphabet[(v >> 6) & 63];
    out[3] = kAlphabet[v & 63];
    out += 4;
  }
  encodeTail(bytes.subspan(i), out);
}

std::string base64Encode(ByteView bytes) {
  std::string out(base64EncodedSize(bytes.size()), '\0');
  base64EncodeInto(bytes, out.data());
  return out;
}

std::optional<size_t> base64DecodedSize(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  const size_t pad = text.empty() ? 0 : (text.back() == '=') + (text[text.size() - 2] == '=');
  return text.size() / 4 * 3 - pad;
}

bool base64DecodeInto(std::string_view text, uint8_t* out) {
  if (text.empty()) return true;
  const size_t full = text.size() - 4;
  // Keeps a group back from the blocks so that their 4-byte overrun lands in
  // bytes still to be written.
  bool bad = false;
  const size_t done = cpuHasAvx2() && full >= 4 ? decodeBlocks(text.substr(0, full - 4), out, bad) : 0;
  if (bad) return false;
  out += done / 4 * 3;
  return decodeGroups(text.substr(done, full - done), out) && decodeTail(text.substr(full), out + (full - done) / 4 * 3);
}

std::optional<Bytes> base64Decode(std::string_view text) {
  const std::optional<size_t> size = base64DecodedSize(text);
  if (!size) return std::nullopt;
  Bytes out(*size);
  if (!base64DecodeInto(text, out.data())) return std::nullopt;
  return out;
}

}  // namespace corvane
