// Message counters on the wire: 8 bytes, big-endian, high word first. Used by
// the end-to-end nonces and the sealed terminal frames.
//
//   std::array<uint8_t, 12> nonce{};
//   writeWireCounter(nonce, 0, counter);
#pragma once

#include <cstdint>
#include <span>

namespace corvane {

// Largest counter that fits the wire form: 2^53 - 1.
inline constexpr int64_t kMaxWireCounter = 9007199254740991;

// Writes `counter` as 8 big-endian bytes at `offset`. Throws std::out_of_range
// naming "counter" when it lies outside [0, 2^53 - 1], and std::out_of_range
// when fewer than 8 bytes follow `offset`.
void writeWireCounter(std::span<uint8_t> bytes, size_t offset, int64_t counter);

}  // namespace corvane
