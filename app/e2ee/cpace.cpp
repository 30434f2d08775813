#include "app/e2ee/cpace.h"

#include "app/e2ee/e2ee_errors.h"
#include "app/e2ee/e2ee_labels.h"
#include "app/e2ee/keys.h"
#include "app/e2ee/primitives.h"

namespace corvane {

namespace {

// ℓ = 2^252 + 27742317777372353535851937790883648493, in 64-bit words.
constexpr uint64_t kOrder[4] = {0x5812631a5cf5d3ed, 0x14def9dea2f79cd6, 0, 0x1000000000000000};

}  // namespace

Scalar reduceScalar64(ByteView bytes) {
  if (bytes.size() != 64) throw std::invalid_argument("scalar: not 64 bytes");
  // Shift in one bit at a time, most significant first, and subtract ℓ when
  // the remainder reaches it; the subtraction is masked, never branched.
  uint64_t r[4] = {0, 0, 0, 0};
  for (int bit = 511; bit >= 0; --bit) {
    const uint64_t in = (bytes[static_cast<size_t>(bit / 8)] >> (bit % 8)) & 1;
    r[3] = (r[3] << 1) | (r[2] >> 63);
    r[2] = (r[2] << 1) | (r[1] >> 63);
    r[1] = (r[1] << 1) | (r[0] >> 63);
    r[0] = (r[0] << 1) | in;
    uint64_t d[4];
    uint64_t borrow = 0;
    for (int i = 0; i < 4; ++i) {
      const unsigned __int128 diff = (unsigned __int128)r[i] - kOrder[i] - borrow;
      d[i] = static_cast<uint64_t>(diff);
      borrow = static_cast<uint64_t>(diff >> 64) & 1;
    }
    const uint64_t keep = 0 - borrow;  // all ones when r < ℓ
    for (int i = 0; i < 4; ++i) r[i] = (r[i] & keep) | (d[i] & ~keep);
  }
  Scalar s{};
  for (int i = 0; i < 32; ++i) s[static_cast<size_t>(i)] = static_cast<uint8_t>(r[i / 8] >> (8 * (i % 8)));
  return s;
}

Scalar randScalar(const RandomBytes& random) {
  for (int draw = 0; draw < 8; ++draw) {
    Bytes wide = random(64);
    const Scalar s = reduceScalar64(wide);
    wipe(wide);
    uint8_t any = 0;
    for (uint8_t b : s) any |= b;
    if (any != 0) return s;
  }
  throw E2eeStateFailure("randScalar: exhausted");
}

CpaceShare cpaceStart(const RistrettoPoint& generator, const RandomBytes& random) {
  CpaceShare out{randScalar(random), {}};
  out.share = generator.multiply(out.y).toBytes();
  return out;
}

Bytes cpaceShared(ByteView peerShare, const Scalar& y) {
  const Bytes k = RistrettoPoint::fromBytes(peerShare).multiply(y).toBytes();
  uint8_t any = 0;
  for (uint8_t b : k) any |= b;
  if (any == 0) throw E2eeStateFailure("cpace: identity shared point");
  return k;
}

Bytes cpaceIsk(ByteView sid, ByteView k, ByteView ya, ByteView yb) {
  const uint8_t tagA[1] = {e2ee_labels::kPartyTagA}, tagB[1] = {e2ee_labels::kPartyTagB};
  const Bytes a = lvCat({ya, ByteView(tagA)}), b = lvCat({yb, ByteView(tagB)});
  return sha512(lvCat({e2ee_labels::kKeyExchangeLabel, sid, k, a, b}));
}

Bytes transcriptHash(ByteView sid, std::string_view ci, ByteView ya, ByteView yb) {
  const uint8_t tagA[1] = {e2ee_labels::kPartyTagA}, tagB[1] = {e2ee_labels::kPartyTagB};
  const Bytes a = lvCat({ya, ByteView(tagA)}), b = lvCat({yb, ByteView(tagB)});
  return sha512(lvCat({sid, ci, a, b}));
}

ConfirmationKeys kcKeys(ByteView isk, std::string_view ci) {
  const Bytes okm = hkdfSha256(isk, bytesOf(e2ee_labels::kKeyConfirmationLabel), 64, bytesOf(ci));
  return {Bytes(okm.begin(), okm.begin() + 32), Bytes(okm.begin() + 32, okm.end())};
}

Bytes pairKey(ByteView isk, std::string_view ci) {
  return hkdfSha256(isk, bytesOf(e2ee_labels::kPairKeyLabel), 32, bytesOf(ci));
}

bool macVerify(ByteView key, ByteView message, ByteView tag) {
  const Bytes mac = hmacSha256(key, message);
  if (mac.size() != tag.size()) return false;
  uint8_t diff = 0;
  for (size_t i = 0; i < mac.size(); ++i) diff |= mac[i] ^ tag[i];
  return diff == 0;
}

Bytes pairBindMessage(ByteView transcript) {
  return concatBytes({bytesOf(e2ee_labels::kPairBindingLabel), transcript});
}

Future<Bytes> pairBindSig(const E2eeIdentity& identity, ByteView transcript) {
  return identity.sign(pairBindMessage(transcript));
}

Future<bool> pairBindVerify(ByteView publicKey, ByteView transcript, ByteView signature) {
  return verifySignature(publicKey, pairBindMessage(transcript), signature);
}

}  // namespace corvane
