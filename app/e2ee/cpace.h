// The CPace steps of password pairing over ristretto255: secret scalars,
// shares, the shared point, the session key, the transcript, confirmation and
// pair keys, and the binding signatures over the transcript.
//
//   auto [y, yb] = cpaceStart(generator);
//   Bytes k = cpaceShared(ya, y);                  // throws on a bad share
//   Bytes isk = cpaceIsk(sid, k, ya, yb);
//   auto [ka, kb] = kcKeys(isk, ci);
#pragma once

#include <functional>
#include <string_view>
#include <utility>

#include "app/e2ee/bytes.h"
#include "app/e2ee/e2ee_identity.h"
#include "app/e2ee/ristretto.h"

namespace corvane {

// Source of random bytes; the secure source unless a test gives another.
using RandomBytes = std::function<Bytes(size_t)>;

// The 64-byte little-endian integer reduced modulo the group order, in
// constant time.
Scalar reduceScalar64(ByteView bytes64);

// A non-zero scalar below the group order from 64 random bytes. Throws
// E2eeStateFailure "randScalar: exhausted" after 8 zero draws.
Scalar randScalar(const RandomBytes& random = secureRandomBytes);

struct CpaceShare {
  Scalar y;
  Bytes share;  // encoding of G·y
};
CpaceShare cpaceStart(const RistrettoPoint& generator, const RandomBytes& random = secureRandomBytes);

// Encoding of (peer share)·y. Throws the decoding failures of
// RistrettoPoint::fromBytes, and E2eeStateFailure
// "cpace: identity shared point" when the product is the identity.
Bytes cpaceShared(ByteView peerShare, const Scalar& y);

Bytes cpaceIsk(ByteView sid, ByteView k, ByteView ya, ByteView yb);
Bytes transcriptHash(ByteView sid, std::string_view ci, ByteView ya, ByteView yb);

struct ConfirmationKeys {
  Bytes kA;  // party A (the daemon) tags with it
  Bytes kB;  // party B (this client) tags with it
};
ConfirmationKeys kcKeys(ByteView isk, std::string_view ci);
Bytes pairKey(ByteView isk, std::string_view ci);

// HMAC-SHA256 (key, message) compared with the tag without stopping early.
bool macVerify(ByteView key, ByteView message, ByteView tag);

Future<Bytes> pairBindSig(const E2eeIdentity& identity, ByteView transcript);
Future<bool> pairBindVerify(ByteView publicKey, ByteView transcript, ByteView signature);
// The message both sign: the pair binding label followed by T.
Bytes pairBindMessage(ByteView transcript);

}  // namespace corvane
