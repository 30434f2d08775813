#include "app/e2ee/bytes.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>

#include "app/core/secure_random.h"

namespace corvane {

Bytes utf8Bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

ByteView bytesOf(std::string_view text) {
  return ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

Bytes concatBytes(std::initializer_list<ByteView> parts) {
  size_t total = 0;
  for (ByteView p : parts) total += p.size();
  Bytes out;
  out.reserve(total);
  for (ByteView p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes lvCat(std::initializer_list<LvPart> parts) {
  Bytes out;
  for (const LvPart& part : parts) {
    ByteView b = std::holds_alternative<std::string_view>(part) ? bytesOf(std::get<std::string_view>(part))
                                                                : std::get<ByteView>(part);
    if (b.size() > 0xffffffffu) throw std::invalid_argument("part: longer than 4 GiB");
    const auto n = static_cast<uint32_t>(b.size());
    out.push_back(static_cast<uint8_t>(n >> 24));
    out.push_back(static_cast<uint8_t>(n >> 16));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

std::string hexOf(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

Bytes secureRandomBytes(size_t count) {
  Bytes out(count);
  fillSecureRandom(out);
  return out;
}

void wipe(Bytes& secret) {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

Ephemeral::Ephemeral(evp_pkey_st* key) : key_(key), publicKey_(32) {
  size_t len = publicKey_.size();
  if (EVP_PKEY_get_raw_public_key(key_, publicKey_.data(), &len) != 1 || len != 32) {
    EVP_PKEY_free(key_);
    throw std::runtime_error("X25519 public key unavailable");
  }
}

Ephemeral::Ephemeral(Ephemeral&& o) noexcept : key_(o.key_), publicKey_(std::move(o.publicKey_)) {
  o.key_ = nullptr;
}

Ephemeral& Ephemeral::operator=(Ephemeral&& o) noexcept {
  if (this != &o) {
    EVP_PKEY_free(key_);
    key_ = o.key_;
    o.key_ = nullptr;
    publicKey_ = std::move(o.publicKey_);
  }
  return *this;
}

Ephemeral::~Ephemeral() { EVP_PKEY_free(key_); }

Ephemeral Ephemeral::fromPrivateKey(ByteView privateKey) {
  if (privateKey.size() != 32) throw std::invalid_argument("X25519 private key must be 32 bytes");
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateKey.data(), 32);
  if (!key) throw std::runtime_error("X25519 key set-up failed");
  return Ephemeral(key);
}

Future<Ephemeral> Ephemeral::generate() {
  Bytes priv = secureRandomBytes(32);
  Ephemeral e = fromPrivateKey(priv);
  wipe(priv);
  return Future<Ephemeral>::ready(std::move(e));
}

Bytes Ephemeral::sharedSecret(ByteView peerPublicKey) const {
  if (peerPublicKey.size() != 32) throw std::invalid_argument("X25519 peer key must be 32 bytes");
  EVP_PKEY* peer = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerPublicKey.data(), 32);
  if (!peer) throw std::invalid_argument("X25519 peer key refused");
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key_, nullptr);
  Bytes out(32);
  size_t len = out.size();
  const bool ok = ctx && EVP_PKEY_derive_init(ctx) == 1 && EVP_PKEY_derive_set_peer(ctx, peer) == 1 &&
                  EVP_PKEY_derive(ctx, out.data(), &len) == 1 && len == 32;
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(peer);
  // The library refuses an all-zero result itself; the explicit test keeps
  // that guarantee whatever the library does.
  uint8_t any = 0;
  for (uint8_t b : out) any |= b;
  if (!ok || any == 0) {
    wipe(out);
    throw std::invalid_argument("X25519 peer key gives no shared secret");
  }
  return out;
}

}  // namespace corvane
