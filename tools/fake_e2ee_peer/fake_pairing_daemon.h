// Party A (the daemon) of password pairing, for tests and the fake daemon:
// sends its share first, checks the client's confirmation tag, answers with
// its own tag and sealed identity, and opens the client's identity.
//
//   FakePairingDaemon a(stretched, "m1", identity);
//   Bytes ya = a.start(sid);
//   auto round3 = a.confirm(yb, tagB);              // none: wrong password
//   auto client = a.finish(sealedB);                // the client's key, or none
#pragma once

#include <optional>
#include <string>

#include "app/e2ee/bytes.h"
#include "app/e2ee/cpace.h"
#include "app/e2ee/e2ee_identity.h"
#include "app/e2ee/password_pake.h"

namespace corvane {

class FakePairingDaemon {
 public:
  FakePairingDaemon(Bytes stretchedPassword, std::string machineId, E2eeIdentity identity);

  // Round 1: Ya for the client's session id.
  Bytes start(ByteView sid);

  struct Confirmation {
    Bytes tag;             // HMAC (kA, T)
    Bytes sealedIdentity;  // counter 3 under the pair key
  };
  // Round 3, or none when the client's share or tag is refused.
  std::optional<Confirmation> confirm(ByteView yb, ByteView tagB);
  // Round 5: the client's identity from its sealed message, or none.
  std::optional<PeerIdentity> finish(ByteView sealedB);

  // Tests compare these with the client's.
  const Bytes& isk() const { return isk_; }
  const Bytes& transcript() const { return transcript_; }

 private:
  Bytes stretched_;
  std::string machineId_;
  E2eeIdentity identity_;
  Bytes sid_;
  CpaceShare share_;
  Bytes isk_;
  Bytes transcript_;
  Bytes pairKey_;
  ConfirmationKeys keys_;
};

}  // namespace corvane
