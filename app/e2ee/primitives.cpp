#include "app/e2ee/primitives.h"

#include <openssl/evp.h>
#include <openssl/crypto.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "app/core/wire_counter.h"

namespace corvane {

namespace {

Bytes digest(const EVP_MD* md, ByteView data) {
  Bytes out(EVP_MD_get_size(md));
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr) != 1) {
    throw std::runtime_error("digest failed");
  }
  return out;
}

// One cipher fetched for the process and one context per thread: sealing is
// on hot paths (every relay frame), so neither is made per call.
const EVP_CIPHER* chacha() {
  static EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
  if (!cipher) throw std::runtime_error("ChaCha20-Poly1305 unavailable");
  return cipher;
}

// The context keeps the key schedule of the last key it was given, so a
// session that seals under one key only sets the nonce per message.
struct CtxHolder {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::array<uint8_t, 32> key{};
  bool keyed = false;
  ~CtxHolder() {
    OPENSSL_cleanse(key.data(), key.size());
    EVP_CIPHER_CTX_free(ctx);
  }
};

// The thread's context set up for one message under `key` (32 bytes) and
// `nonce`, sealing when `encrypt`; null when the library fails.
EVP_CIPHER_CTX* cipherContext(ByteView key, const uint8_t* nonce, bool encrypt) {
  thread_local CtxHolder holder;
  if (!holder.ctx) throw std::runtime_error("cipher context unavailable");
  const int enc = encrypt ? 1 : 0;
  // Compared in constant time: the key is secret.
  const bool sameKey = holder.keyed && CRYPTO_memcmp(holder.key.data(), key.data(), holder.key.size()) == 0;
  const bool ok = sameKey ? EVP_CipherInit_ex2(holder.ctx, nullptr, nullptr, nonce, enc, nullptr) == 1
                          : EVP_CipherInit_ex2(holder.ctx, chacha(), key.data(), nonce, enc, nullptr) == 1;
  holder.keyed = ok;
  if (!ok) return nullptr;
  if (!sameKey) std::copy(key.begin(), key.end(), holder.key.begin());
  return holder.ctx;
}

bool fitsInt(size_t n) { return n <= static_cast<size_t>(std::numeric_limits<int>::max()); }

// Seals into `out` (room for the plaintext and the tag; it may be the
// plaintext itself).
void sealWithNonce(ByteView key, ByteView nonce, ByteView aad, ByteView plaintext, uint8_t* out) {
  if (key.size() != 32) throw std::invalid_argument("key: must be 32 bytes");
  if (!fitsInt(aad.size()) || !fitsInt(plaintext.size() + kAeadTagSize)) {
    throw std::invalid_argument("plaintext: too long");
  }
  int len = 0;
  EVP_CIPHER_CTX* ctx = cipherContext(key, nonce.data(), true);
  const bool ok =
      ctx && (aad.empty() || EVP_EncryptUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size())) == 1) &&
      (plaintext.empty() ||
       EVP_EncryptUpdate(ctx, out, &len, plaintext.data(), static_cast<int>(plaintext.size())) == 1) &&
      EVP_EncryptFinal_ex(ctx, out + plaintext.size(), &len) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, kAeadTagSize, out + plaintext.size()) == 1;
  if (!ok) throw std::runtime_error("ChaCha20-Poly1305 sealing failed");
}

}  // namespace

Bytes sha256(ByteView data) { return digest(EVP_sha256(), data); }
Bytes sha512(ByteView data) { return digest(EVP_sha512(), data); }

Bytes hmacSha256(ByteView key, ByteView message) {
  Bytes out(32);
  unsigned int len = 0;
  if (!fitsInt(key.size()) ||
      !HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), message.data(), message.size(), out.data(), &len)) {
    throw std::runtime_error("HMAC-SHA256 failed");
  }
  return out;
}

Bytes hkdfSha256(ByteView ikm, ByteView info, size_t length, ByteView salt) {
  if (length > 255 * 32) throw std::invalid_argument("length: at most 8160 bytes");
  static const Bytes kZeroSalt(32, 0);
  const Bytes prk = hmacSha256(salt.empty() ? ByteView(kZeroSalt) : salt, ikm);
  Bytes out;
  out.reserve(length + 32);
  Bytes block;
  for (uint8_t i = 1; out.size() < length; ++i) {
    const uint8_t counter[1] = {i};
    block = hmacSha256(prk, concatBytes({block, info, counter}));
    out.insert(out.end(), block.begin(), block.end());
  }
  out.resize(length);
  return out;
}

std::array<uint8_t, 12> counterNonce(int64_t counter) {
  std::array<uint8_t, 12> nonce{};
  writeWireCounter(nonce, 0, counter);
  return nonce;
}

Bytes aeadSeal(ByteView key, int64_t counter, ByteView aad, ByteView plaintext) {
  const auto nonce = counterNonce(counter);
  return internal::aeadSealWithNonce(key, nonce, aad, plaintext);
}

void aeadSealInto(ByteView key, int64_t counter, ByteView aad, ByteView plaintext, uint8_t* out) {
  const auto nonce = counterNonce(counter);
  sealWithNonce(key, nonce, aad, plaintext, out);
}

Bytes internal::aeadSealWithNonce(ByteView key, ByteView nonce, ByteView aad, ByteView plaintext) {
  if (nonce.size() != 12) throw std::invalid_argument("nonce: must be 12 bytes");
  Bytes out(plaintext.size() + kAeadTagSize);
  sealWithNonce(key, nonce, aad, plaintext, out.data());
  return out;
}

std::optional<Bytes> aeadOpen(ByteView key, int64_t counter, ByteView aad, ByteView sealed) {
  Bytes out(sealed.begin(), sealed.end());
  if (!aeadOpenInPlace(key, counter, aad, out)) return std::nullopt;
  out.resize(out.size() - kAeadTagSize);
  return out;
}

bool aeadOpenInPlace(ByteView key, int64_t counter, ByteView aad, std::span<uint8_t> sealed) {
  if (sealed.size() < kAeadTagSize || key.size() != 32 || counter < 0 || counter > kMaxWireCounter) return false;
  if (!fitsInt(aad.size()) || !fitsInt(sealed.size())) return false;
  const auto nonce = counterNonce(counter);
  const size_t n = sealed.size() - kAeadTagSize;
  uint8_t* data = sealed.data();
  // The library reads the expected tag through a non-const pointer.
  uint8_t tag[kAeadTagSize];
  std::copy(data + n, data + sealed.size(), tag);
  int len = 0;
  EVP_CIPHER_CTX* ctx = cipherContext(key, nonce.data(), false);
  const bool ok = ctx &&
                  (aad.empty() || EVP_DecryptUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size())) == 1) &&
                  (n == 0 || EVP_DecryptUpdate(ctx, data, &len, data, static_cast<int>(n)) == 1) &&
                  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, kAeadTagSize, tag) == 1 &&
                  EVP_DecryptFinal_ex(ctx, data + n, &len) == 1;
  // Unauthenticated plaintext never stays behind.
  if (!ok) OPENSSL_cleanse(data, sealed.size());
  return ok;
}

}  // namespace corvane
