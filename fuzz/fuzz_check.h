// What the fuzz targets share: a property check that stops the run with the
// failing input saved, and views of the input.
//
//   FUZZ_CHECK(again == once);
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// libFuzzer saves the input of an abort as a crash.
#define FUZZ_CHECK(condition)                                                              \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)

namespace corvane::fuzz {

inline std::string_view textOf(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A cut point taken from the first two input bytes and the stream after
// them, so the fuzzer explores where the stream is split.
struct CutInput {
  std::string_view stream;
  size_t cut = 0;
};
inline CutInput cutInput(const uint8_t* data, size_t size) {
  if (size < 2) return {};
  std::string_view stream = textOf(data + 2, size - 2);
  size_t at = data[0] | size_t(data[1]) << 8;
  return {stream, at % (stream.size() + 1)};
}

}  // namespace corvane::fuzz
