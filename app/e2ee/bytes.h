// Byte helpers of the end-to-end layer and the ephemeral X25519 key pair of
// one relay session.
//
//   Bytes salt = lvCat({machineId, clientPub, daemonPub});
//   Ephemeral eph = co_await Ephemeral::generate();
//   Bytes secret = eph.sharedSecret(peerPub);
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/foundation/future.h"

struct evp_pkey_st;

namespace corvane {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

Bytes utf8Bytes(std::string_view text);
Bytes concatBytes(std::initializer_list<ByteView> parts);
// Text seen as its UTF-8 bytes, without copying.
ByteView bytesOf(std::string_view text);

// One part of a length-value concatenation: text (as UTF-8) or bytes. Other
// kinds of part cannot be formed, so lvCat has no failure.
using LvPart = std::variant<std::string_view, ByteView>;
// Each part as its 4-byte big-endian length followed by its bytes.
Bytes lvCat(std::initializer_list<LvPart> parts);

// Two lower-case hex digits per byte.
std::string hexOf(ByteView bytes);

// `count` bytes from the platform's secure random source. Throws
// std::runtime_error if the source fails.
Bytes secureRandomBytes(size_t count);

// Overwrites a secret before it is freed.
void wipe(Bytes& secret);

// One X25519 key pair for one relay session. Move-only; owns its key.
class Ephemeral {
 public:
  // A new key pair from 32 secure random bytes (clamped by X25519).
  static Future<Ephemeral> generate();
  // The key pair of a given 32-byte private key. Throws std::invalid_argument
  // for another length.
  static Ephemeral fromPrivateKey(ByteView privateKey);

  Ephemeral(Ephemeral&&) noexcept;
  Ephemeral& operator=(Ephemeral&&) noexcept;
  ~Ephemeral();

  const Bytes& publicKey() const { return publicKey_; }
  // The 32-byte X25519 shared secret with `peerPublicKey`. Throws
  // std::invalid_argument when the peer key is not 32 bytes, and when the
  // secret is all zero (a low-order peer key contributes nothing secret).
  Bytes sharedSecret(ByteView peerPublicKey) const;

 private:
  explicit Ephemeral(evp_pkey_st* key);
  evp_pkey_st* key_ = nullptr;
  Bytes publicKey_;
};

}  // namespace corvane
