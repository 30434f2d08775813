// Hashes, HMAC, HKDF and ChaCha20-Poly1305 sealing with counter nonces.
//
//   Bytes sealed = aeadSeal(key, n, aad, plain);      // ciphertext + 16-byte tag
//   std::optional<Bytes> plain = aeadOpen(key, n, aad, sealed);
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "app/e2ee/bytes.h"

namespace corvane {

// Bytes that sealing adds: the Poly1305 tag.
inline constexpr size_t kAeadTagSize = 16;

Bytes sha256(ByteView data);
Bytes sha512(ByteView data);
Bytes hmacSha256(ByteView key, ByteView message);
// RFC 5869 with SHA-256; an empty salt stands for 32 zero bytes. Throws
// std::invalid_argument for a length above 8160 (255 blocks).
Bytes hkdfSha256(ByteView ikm, ByteView info, size_t length, ByteView salt = {});

// Bytes 0-7 the counter big-endian, bytes 8-11 zero. Throws
// std::out_of_range naming "counter" outside [0, 2^53 - 1].
std::array<uint8_t, 12> counterNonce(int64_t counter);

// ChaCha20-Poly1305 (IETF) under a 32-byte key and the counter nonce.
// Throws std::out_of_range naming "counter" for a counter out of range and
// std::invalid_argument for a key of another length.
Bytes aeadSeal(ByteView key, int64_t counter, ByteView aad, ByteView plaintext);
// The plaintext, or none for anything that does not open: short input, wrong
// key, counter or associated data, tampered bytes, a bad counter or key.
std::optional<Bytes> aeadOpen(ByteView key, int64_t counter, ByteView aad, ByteView sealed);

// aeadSeal writing to `out`, which has room for the plaintext and the tag and
// may start at the plaintext itself (sealing in place).
void aeadSealInto(ByteView key, int64_t counter, ByteView aad, ByteView plaintext, uint8_t* out);
// aeadOpen in place: true when it opened, the plaintext then in all but the
// last 16 bytes of `sealed`; on false `sealed` is wiped.
bool aeadOpenInPlace(ByteView key, int64_t counter, ByteView aad, std::span<uint8_t> sealed);

namespace internal {
// aeadSeal with an explicit 12-byte nonce (known-answer tests use the nonces
// of the standard).
Bytes aeadSealWithNonce(ByteView key, ByteView nonce, ByteView aad, ByteView plaintext);
}  // namespace internal

}  // namespace corvane
