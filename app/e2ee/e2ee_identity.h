// This device's Ed25519 signing identity: a 32-byte seed and its public key.
// The viewer-identity subsystem owns where the seed is kept; this is the part
// the end-to-end layer signs with.
//
//   E2eeIdentity id = E2eeIdentity::fromSeed(seed);
//   Bytes sig = co_await id.sign(message);
#pragma once

#include "app/e2ee/bytes.h"

namespace corvane {

class E2eeIdentity {
 public:
  // Throws std::invalid_argument unless the seed is 32 bytes.
  static E2eeIdentity fromSeed(ByteView seed);
  // A fresh identity from the secure random source.
  static E2eeIdentity generate();

  const Bytes& publicKey() const { return publicKey_; }
  // The 64-byte Ed25519 signature of `message`.
  Future<Bytes> sign(ByteView message) const;

 private:
  Bytes seed_;
  Bytes publicKey_;
};

}  // namespace corvane
