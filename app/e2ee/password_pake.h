// Password pairing on top of CPace: the context text, the password
// generator, stretching in a background worker, and the sealed identity
// messages that end the exchange. Every failure while opening the peer's
// identity gives the same empty result, which the caller reports as a wrong
// password.
//
//   Bytes stretched = co_await stretchPassword(password, machineId);
//   RistrettoPoint g = pwCpaceGenerator(stretched, sid, pwContext(machineId));
//   auto peer = co_await openIdentityMessage(kA, t, tagA, pk, 3, sealedA);
#pragma once

#include <boost/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/e2ee/bytes.h"
#include "app/e2ee/e2ee_identity.h"
#include "app/e2ee/ristretto.h"

namespace corvane {

// Counters of the sealed identity messages: party A (daemon), party B (client).
inline constexpr int64_t kIdentityCounterA = 3;
inline constexpr int64_t kIdentityCounterB = 4;

std::string pwContext(std::string_view machineId);
RistrettoPoint pwCpaceGenerator(ByteView stretchedPassword, ByteView sid, std::string_view ci);

// SHA-256 of the password salt label followed by the machine id.
Bytes passwordSalt(std::string_view machineId);
// The password's NFKC form as UTF-8.
std::string nfkcPassword(std::string_view password);
// scrypt of the NFKC password with the machine's salt, run in a one-shot
// background worker; completes on the calling loop.
Future<Bytes> stretchPassword(std::string password, std::string machineId);

// {"id", "sig"[, "kind"]} sealed under the pair key with the identity
// envelope label. `kind` is written when given ("viewer" for party B).
Future<Bytes> sealIdentityMessage(E2eeIdentity identity, Bytes transcript, Bytes pairKey, int64_t counter,
                                  std::optional<std::string> kind);

// The plaintext of an identity message: {"id", "sig"[, "kind"]}.
Bytes identityMessage(ByteView publicKey, ByteView signature, const std::optional<std::string>& kind);
struct IdentityClaim {
  Bytes publicKey;
  Bytes signature;
};
// Opens a sealed identity message and reads its text `id` and `sig`; none
// when it does not open or either is missing or not base64.
std::optional<IdentityClaim> readIdentityMessage(ByteView pairKey, int64_t counter, ByteView sealed);

struct PeerIdentity {
  Bytes publicKey;
  std::string fingerprint;
};
// Checks the peer's confirmation tag over T with its key, opens its identity
// message and checks its binding signature. None for any failure: a bad tag,
// a message that does not open or lacks text `id` and `sig`, bad base64, a
// bad signature.
Future<std::optional<PeerIdentity>> openIdentityMessage(Bytes peerConfirmationKey, Bytes transcript, Bytes tag,
                                                        Bytes pairKey, int64_t counter, Bytes sealed);

}  // namespace corvane
