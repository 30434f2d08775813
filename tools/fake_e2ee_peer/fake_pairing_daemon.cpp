#include "tools/fake_e2ee_peer/fake_pairing_daemon.h"

#include <boost/json.hpp>

#include "app/e2ee/e2ee_labels.h"
#include "app/e2ee/keys.h"
#include "app/e2ee/primitives.h"

namespace corvane {

FakePairingDaemon::FakePairingDaemon(Bytes stretchedPassword, std::string machineId, E2eeIdentity identity)
    : stretched_(std::move(stretchedPassword)), machineId_(std::move(machineId)), identity_(std::move(identity)) {}

Bytes FakePairingDaemon::start(ByteView sid) {
  sid_.assign(sid.begin(), sid.end());
  share_ = cpaceStart(pwCpaceGenerator(stretched_, sid_, pwContext(machineId_)));
  return share_.share;
}

std::optional<FakePairingDaemon::Confirmation> FakePairingDaemon::confirm(ByteView yb, ByteView tagB) {
  const std::string ci = pwContext(machineId_);
  Bytes k;
  try {
    k = cpaceShared(yb, share_.y);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  isk_ = cpaceIsk(sid_, k, share_.share, yb);
  transcript_ = transcriptHash(sid_, ci, share_.share, yb);
  keys_ = kcKeys(isk_, ci);
  pairKey_ = pairKey(isk_, ci);
  if (!macVerify(keys_.kB, transcript_, tagB)) return std::nullopt;
  // The identity signs at once: its future is complete on return.
  const Bytes sig = pairBindSig(identity_, transcript_).value();
  const Bytes plain = identityMessage(identity_.publicKey(), sig, std::nullopt);
  return Confirmation{hmacSha256(keys_.kA, transcript_),
                      aeadSeal(pairKey_, kIdentityCounterA, bytesOf(e2ee_labels::kIdentityEnvelopeLabel), plain)};
}

std::optional<PeerIdentity> FakePairingDaemon::finish(ByteView sealedB) {
  const std::optional<IdentityClaim> claim = readIdentityMessage(pairKey_, kIdentityCounterB, sealedB);
  if (!claim || !ed25519Verify(claim->publicKey, pairBindMessage(transcript_), claim->signature)) return std::nullopt;
  return PeerIdentity{claim->publicKey, fingerprint(claim->publicKey)};
}

}  // namespace corvane
