#include "app/e2ee/json_text.h"

#include <boost/json/serializer.hpp>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "app/e2ee/cpu_features.h"

namespace corvane {

namespace json = boost::json;

namespace {

// The character after the backslash for the short escapes, 'u' for the
// \u00XX ones, 0 for characters written as they are (the serialiser's table).
constexpr char escapeOf(unsigned char c) {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\f': return 'f';
    case '\r': return 'r';
    default: return c < 0x20 ? 'u' : 0;
  }
}

size_t scalarPlainPrefix(const char* s, size_t n) {
  size_t i = 0;
  while (i < n && escapeOf(static_cast<unsigned char>(s[i])) == 0) ++i;
  return i;
}

#if defined(__x86_64__)
// Thirty-two characters per step. Built for the AVX2 target so that the
// instructions take the VEX form: the legacy SSE form runs several times
// slower right after the cipher's wide vector code.
__attribute__((target("avx2"))) size_t widePlainPrefix(const char* s, size_t n) {
  const __m256i quote = _mm256_set1_epi8('"'), backslash = _mm256_set1_epi8('\\');
  const __m256i control = _mm256_set1_epi8(0x1f);
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i hit =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, quote), _mm256_cmpeq_epi8(v, backslash)),
                        _mm256_cmpeq_epi8(_mm256_min_epu8(v, control), v));
    if (const auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(hit))) {
      return i + static_cast<size_t>(__builtin_ctz(mask));
    }
  }
  return i + scalarPlainPrefix(s + i, n - i);
}
#endif

// How many leading characters need no escape.
size_t plainPrefix(const char* s, size_t n) {
#if defined(__x86_64__)
  if (n >= 32 && cpuHasAvx2()) return widePlainPrefix(s, n);
#endif
  return scalarPlainPrefix(s, n);
}

size_t stringSize(std::string_view s) {
  size_t size = s.size() + 2;
  for (size_t i = plainPrefix(s.data(), s.size()); i < s.size(); ++i) {
    const char e = escapeOf(static_cast<unsigned char>(s[i]));
    size += e == 0 ? 0 : e == 'u' ? 5 : 1;
  }
  return size;
}

char* writeString(std::string_view s, char* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  *out++ = '"';
  size_t i = 0;
  while (i < s.size()) {
    const size_t plain = plainPrefix(s.data() + i, s.size() - i);
    std::memcpy(out, s.data() + i, plain);
    out += plain;
    i += plain;
    if (i == s.size()) break;
    const auto c = static_cast<unsigned char>(s[i++]);
    const char e = escapeOf(c);
    *out++ = '\\';
    if (e != 'u') {
      *out++ = e;
    } else {
      std::memcpy(out, "u00", 3);
      out[3] = kHex[c >> 4];
      out[4] = kHex[c & 15];
      out += 5;
    }
  }
  *out++ = '"';
  return out;
}

// Doubles keep the serialiser's own shortest form.
size_t doubleText(double d, char* out) {
  if (!std::isfinite(d)) throw std::invalid_argument("JSON text: a number JSON cannot write");
  const json::value v(d);
  json::serializer serializer;
  serializer.reset(&v);
  return serializer.read(out, 64).size();
}

// `out` has room for 24 characters.
template <class T>
size_t integerText(T n, char* out) {
  return static_cast<size_t>(std::to_chars(out, out + 24, n).ptr - out);
}

template <class T>
char* writeInteger(T n, char* out) {
  char digits[24];
  const size_t size = integerText(n, digits);
  std::memcpy(out, digits, size);
  return out + size;
}

}  // namespace

size_t jsonTextSize(const json::value& value) {
  char scratch[64];
  switch (value.kind()) {
    case json::kind::null: return 4;
    case json::kind::bool_: return value.get_bool() ? 4 : 5;
    case json::kind::int64: return integerText(value.get_int64(), scratch);
    case json::kind::uint64: return integerText(value.get_uint64(), scratch);
    case json::kind::double_: return doubleText(value.get_double(), scratch);
    case json::kind::string: return stringSize(value.get_string());
    case json::kind::array: {
      const json::array& a = value.get_array();
      size_t size = 2 + (a.empty() ? 0 : a.size() - 1);
      for (const json::value& e : a) size += jsonTextSize(e);
      return size;
    }
    case json::kind::object: {
      const json::object& o = value.get_object();
      size_t size = 2 + (o.empty() ? 0 : o.size() - 1) + o.size();
      for (const auto& member : o) size += stringSize(member.key()) + jsonTextSize(member.value());
      return size;
    }
  }
  return 0;
}

char* writeJsonText(const json::value& value, char* out) {
  switch (value.kind()) {
    case json::kind::null:
      std::memcpy(out, "null", 4);
      return out + 4;
    case json::kind::bool_:
      if (value.get_bool()) {
        std::memcpy(out, "true", 4);
        return out + 4;
      }
      std::memcpy(out, "false", 5);
      return out + 5;
    case json::kind::int64: return writeInteger(value.get_int64(), out);
    case json::kind::uint64: return writeInteger(value.get_uint64(), out);
    case json::kind::double_: {
      char scratch[64];
      const size_t n = doubleText(value.get_double(), scratch);
      std::memcpy(out, scratch, n);
      return out + n;
    }
    case json::kind::string: return writeString(value.get_string(), out);
    case json::kind::array: {
      *out++ = '[';
      bool first = true;
      for (const json::value& e : value.get_array()) {
        if (!std::exchange(first, false)) *out++ = ',';
        out = writeJsonText(e, out);
      }
      *out++ = ']';
      return out;
    }
    case json::kind::object: {
      *out++ = '{';
      bool first = true;
      for (const auto& member : value.get_object()) {
        if (!std::exchange(first, false)) *out++ = ',';
        out = writeString(member.key(), out);
        *out++ = ':';
        out = writeJsonText(member.value(), out);
      }
      *out++ = '}';
      return out;
    }
  }
  return out;
}

size_t jsonStringTextSize(std::string_view text) { return stringSize(text); }

char* writeJsonString(std::string_view text, char* out) { return writeString(text, out); }

}  // namespace corvane
