// scrypt (Salsa20/8, BlockMix, ROMix over PBKDF2-HMAC-SHA256) with the fixed
// parameters of password stretching: N = 2^17, r = 8, p = 1, 32 bytes out.
// Takes 128 MiB and a noticeable time: call it off the UI thread.
//
//   Bytes key = scrypt(passwordBytes, salt);
#pragma once

#include <cstdint>

#include "app/e2ee/bytes.h"

namespace corvane {

inline constexpr uint64_t kScryptN = 131072;
inline constexpr uint32_t kScryptR = 8;

// scrypt (P, S, N = 2^17, r = 8, p = 1, dkLen = 32). Throws std::bad_alloc
// when the table cannot be had.
Bytes scrypt(ByteView password, ByteView salt);

namespace internal {
// The Salsa20/8 core, in place on 16 words.
void salsa20x8(uint32_t block[16]);
// BlockMix of 2r 64-byte sub-blocks, from `in` to `out` (32r words each).
void blockMix(const uint32_t* in, uint32_t* out, uint32_t r);
// ROMix of one 128r-byte block with cost n (a power of two).
Bytes roMix(ByteView block, uint64_t n, uint32_t r);
// PBKDF2-HMAC-SHA256 with one iteration.
Bytes pbkdf2Once(ByteView password, ByteView salt, size_t length);
// scrypt with any parameters (n a power of two above 1).
Bytes scryptWith(ByteView password, ByteView salt, uint64_t n, uint32_t r, uint32_t p, size_t length);
}  // namespace internal

}  // namespace corvane
