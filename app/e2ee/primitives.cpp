#include "app/e2ee/primitives.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <limits>
#include <stdexcept>

#include "app/core/wire_counter.h"

namespace corvane {

namespace {

constexpr size_t kTagSize = 16;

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

struct CtxHolder {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CtxHolder() { EVP_CIPHER_CTX_free(ctx); }
};

EVP_CIPHER_CTX* cipherContext() {
  thread_local CtxHolder holder;
  if (!holder.ctx) throw std::runtime_error("cipher context unavailable");
  return holder.ctx;
}

bool fitsInt(size_t n) { return n <= static_cast<size_t>(std::numeric_limits<int>::max()); }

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

Bytes internal::aeadSealWithNonce(ByteView key, ByteView nonce, ByteView aad, ByteView plaintext) {
  if (nonce.size() != 12) throw std::invalid_argument("nonce: must be 12 bytes");
  if (key.size() != 32) throw std::invalid_argument("key: must be 32 bytes");
  if (!fitsInt(aad.size()) || !fitsInt(plaintext.size() + kTagSize)) {
    throw std::invalid_argument("plaintext: too long");
  }
  EVP_CIPHER_CTX* ctx = cipherContext();
  Bytes out(plaintext.size() + kTagSize);
  int len = 0;
  bool ok = EVP_EncryptInit_ex2(ctx, chacha(), key.data(), nonce.data(), nullptr) == 1 &&
            (aad.empty() || EVP_EncryptUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size())) == 1) &&
            (plaintext.empty() ||
             EVP_EncryptUpdate(ctx, out.data(), &len, plaintext.data(), static_cast<int>(plaintext.size())) == 1) &&
            EVP_EncryptFinal_ex(ctx, out.data() + plaintext.size(), &len) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, kTagSize, out.data() + plaintext.size()) == 1;
  if (!ok) throw std::runtime_error("ChaCha20-Poly1305 sealing failed");
  return out;
}

std::optional<Bytes> aeadOpen(ByteView key, int64_t counter, ByteView aad, ByteView sealed) {
  if (sealed.size() < kTagSize || key.size() != 32 || counter < 0 || counter > kMaxWireCounter) return std::nullopt;
  if (!fitsInt(aad.size()) || !fitsInt(sealed.size())) return std::nullopt;
  const auto nonce = counterNonce(counter);
  const size_t n = sealed.size() - kTagSize;
  EVP_CIPHER_CTX* ctx = cipherContext();
  Bytes out(n);
  int len = 0;
  // The library reads the expected tag through a non-const pointer.
  uint8_t tag[kTagSize];
  std::copy(sealed.begin() + static_cast<std::ptrdiff_t>(n), sealed.end(), tag);
  bool ok = EVP_DecryptInit_ex2(ctx, chacha(), key.data(), nonce.data(), nullptr) == 1 &&
            (aad.empty() || EVP_DecryptUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size())) == 1) &&
            (n == 0 || EVP_DecryptUpdate(ctx, out.data(), &len, sealed.data(), static_cast<int>(n)) == 1) &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, kTagSize, tag) == 1 &&
            EVP_DecryptFinal_ex(ctx, out.data() + n, &len) == 1;
  if (!ok) {
    wipe(out);
    return std::nullopt;
  }
  return out;
}

}  // namespace corvane
