#include "app/e2ee/scrypt.h"

#include <openssl/crypto.h>

#include <cstring>
#include <memory>
#include <utility>
#include <stdexcept>

#include "app/e2ee/primitives.h"

namespace corvane {

namespace {

inline uint32_t rotl(uint32_t v, int c) { return (v << c) | (v >> (32 - c)); }

void bytesToWords(const uint8_t* in, uint32_t* out, size_t words) {
  for (size_t i = 0; i < words; ++i) {
    out[i] = uint32_t{in[4 * i]} | (uint32_t{in[4 * i + 1]} << 8) | (uint32_t{in[4 * i + 2]} << 16) |
             (uint32_t{in[4 * i + 3]} << 24);
  }
}

void wordsToBytes(const uint32_t* in, uint8_t* out, size_t words) {
  for (size_t i = 0; i < words; ++i) {
    for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(in[i] >> (8 * k));
  }
}

// BlockMix of (a XOR b) into out; b may be null.
void blockMixXor(const uint32_t* a, const uint32_t* b, uint32_t* out, uint32_t r) {
  uint32_t t[16];
  const size_t last = (2 * size_t{r} - 1) * 16;
  for (int k = 0; k < 16; ++k) t[k] = a[last + k] ^ (b ? b[last + k] : 0);
  for (size_t i = 0; i < 2 * size_t{r}; ++i) {
    const uint32_t* ai = a + 16 * i;
    if (b) {
      const uint32_t* bi = b + 16 * i;
      for (int k = 0; k < 16; ++k) t[k] ^= ai[k] ^ bi[k];
    } else {
      for (int k = 0; k < 16; ++k) t[k] ^= ai[k];
    }
    internal::salsa20x8(t);
    // Even outputs first, then odd ones.
    std::memcpy(out + 16 * (i / 2 + (i % 2) * r), t, sizeof t);
  }
}

void roMixWords(uint32_t* x, uint64_t n, uint32_t r) {
  const size_t words = 32 * size_t{r};
  std::unique_ptr<uint32_t[]> v(new uint32_t[words * n]);
  std::unique_ptr<uint32_t[]> y(new uint32_t[words]);
  for (uint64_t i = 0; i < n; ++i) {
    uint32_t* vi = v.get() + words * i;
    std::memcpy(vi, x, words * sizeof(uint32_t));
    blockMixXor(vi, nullptr, x, r);
  }
  // Alternate between x and y instead of copying back after each mix.
  uint32_t* cur = x;
  uint32_t* next = y.get();
  for (uint64_t i = 0; i < n; ++i) {
    const uint64_t j = cur[words - 16] & (n - 1);
    blockMixXor(cur, v.get() + words * j, next, r);
    std::swap(cur, next);
  }
  if (cur != x) std::memcpy(x, cur, words * sizeof(uint32_t));
  OPENSSL_cleanse(v.get(), words * n * sizeof(uint32_t));
  OPENSSL_cleanse(y.get(), words * sizeof(uint32_t));
}

}  // namespace

void internal::salsa20x8(uint32_t b[16]) {
  uint32_t x[16];
  std::memcpy(x, b, sizeof x);
  for (int i = 0; i < 4; ++i) {
    x[4] ^= rotl(x[0] + x[12], 7), x[8] ^= rotl(x[4] + x[0], 9);
    x[12] ^= rotl(x[8] + x[4], 13), x[0] ^= rotl(x[12] + x[8], 18);
    x[9] ^= rotl(x[5] + x[1], 7), x[13] ^= rotl(x[9] + x[5], 9);
    x[1] ^= rotl(x[13] + x[9], 13), x[5] ^= rotl(x[1] + x[13], 18);
    x[14] ^= rotl(x[10] + x[6], 7), x[2] ^= rotl(x[14] + x[10], 9);
    x[6] ^= rotl(x[2] + x[14], 13), x[10] ^= rotl(x[6] + x[2], 18);
    x[3] ^= rotl(x[15] + x[11], 7), x[7] ^= rotl(x[3] + x[15], 9);
    x[11] ^= rotl(x[7] + x[3], 13), x[15] ^= rotl(x[11] + x[7], 18);
    x[1] ^= rotl(x[0] + x[3], 7), x[2] ^= rotl(x[1] + x[0], 9);
    x[3] ^= rotl(x[2] + x[1], 13), x[0] ^= rotl(x[3] + x[2], 18);
    x[6] ^= rotl(x[5] + x[4], 7), x[7] ^= rotl(x[6] + x[5], 9);
    x[4] ^= rotl(x[7] + x[6], 13), x[5] ^= rotl(x[4] + x[7], 18);
    x[11] ^= rotl(x[10] + x[9], 7), x[8] ^= rotl(x[11] + x[10], 9);
    x[9] ^= rotl(x[8] + x[11], 13), x[10] ^= rotl(x[9] + x[8], 18);
    x[12] ^= rotl(x[15] + x[14], 7), x[13] ^= rotl(x[12] + x[15], 9);
    x[14] ^= rotl(x[13] + x[12], 13), x[15] ^= rotl(x[14] + x[13], 18);
  }
  for (int i = 0; i < 16; ++i) b[i] += x[i];
}

void internal::blockMix(const uint32_t* in, uint32_t* out, uint32_t r) { blockMixXor(in, nullptr, out, r); }

Bytes internal::roMix(ByteView block, uint64_t n, uint32_t r) {
  const size_t words = 32 * size_t{r};
  if (block.size() != 4 * words) throw std::invalid_argument("block: must be 128 r bytes");
  std::unique_ptr<uint32_t[]> x(new uint32_t[words]);
  bytesToWords(block.data(), x.get(), words);
  roMixWords(x.get(), n, r);
  Bytes out(4 * words);
  wordsToBytes(x.get(), out.data(), words);
  OPENSSL_cleanse(x.get(), words * sizeof(uint32_t));
  return out;
}

Bytes internal::pbkdf2Once(ByteView password, ByteView salt, size_t length) {
  Bytes out;
  out.reserve(length + 32);
  Bytes input(salt.begin(), salt.end());
  input.resize(salt.size() + 4);
  for (uint32_t i = 1; out.size() < length; ++i) {
    input[salt.size()] = static_cast<uint8_t>(i >> 24);
    input[salt.size() + 1] = static_cast<uint8_t>(i >> 16);
    input[salt.size() + 2] = static_cast<uint8_t>(i >> 8);
    input[salt.size() + 3] = static_cast<uint8_t>(i);
    const Bytes block = hmacSha256(password, input);
    out.insert(out.end(), block.begin(), block.end());
  }
  out.resize(length);
  return out;
}

Bytes internal::scryptWith(ByteView password, ByteView salt, uint64_t n, uint32_t r, uint32_t p, size_t length) {
  if (n < 2 || (n & (n - 1)) != 0 || r == 0 || p == 0) throw std::invalid_argument("scrypt: bad parameters");
  const size_t blockBytes = 128 * size_t{r};
  Bytes b = pbkdf2Once(password, salt, blockBytes * p);
  for (uint32_t i = 0; i < p; ++i) {
    const ByteView block(b.data() + blockBytes * i, blockBytes);
    const Bytes mixed = roMix(block, n, r);
    std::copy(mixed.begin(), mixed.end(), b.begin() + static_cast<std::ptrdiff_t>(blockBytes * i));
  }
  Bytes out = pbkdf2Once(password, b, length);
  wipe(b);
  return out;
}

Bytes scrypt(ByteView password, ByteView salt) {
  return internal::scryptWith(password, salt, kScryptN, kScryptR, 1, 32);
}

}  // namespace corvane
