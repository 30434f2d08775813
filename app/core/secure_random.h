// The one secure random source: OpenSSL's CSPRNG.
//
//   std::array<unsigned char, 16> id;
//   fillSecureRandom(id);            // throws if the source fails
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace corvane {

// Fills `out` with secure random bytes. Throws std::runtime_error if the
// source fails, so no caller ever goes on with predictable bytes.
void fillSecureRandom(std::span<unsigned char> out);

// The same bytes drawn from a per-thread store the source refills 4 KiB at
// a time: for many small draws on a hot path (frame masks, request ids).
// Not for keys, which should not linger in a store.
void fillSecureRandomBuffered(std::span<unsigned char> out);

// `count` secure random bytes held in a string.
std::string secureRandomString(size_t count);

}  // namespace corvane
