#include "app/e2ee/e2ee_identity.h"

#include "app/e2ee/keys.h"

namespace corvane {

E2eeIdentity E2eeIdentity::fromSeed(ByteView seed) {
  E2eeIdentity id;
  id.publicKey_ = ed25519PublicKey(seed);
  id.seed_.assign(seed.begin(), seed.end());
  return id;
}

E2eeIdentity E2eeIdentity::generate() {
  Bytes seed = secureRandomBytes(32);
  E2eeIdentity id = fromSeed(seed);
  wipe(seed);
  return id;
}

Future<Bytes> E2eeIdentity::sign(ByteView message) const {
  return Future<Bytes>::ready(ed25519Sign(seed_, message));
}

}  // namespace corvane
