#include "app/e2ee/password_pake.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <stdexcept>

#include "app/e2ee/base64.h"
#include "app/e2ee/cpace.h"
#include "app/e2ee/e2ee_labels.h"
#include "app/e2ee/envelope.h"
#include "app/e2ee/keys.h"
#include "app/e2ee/primitives.h"
#include "app/e2ee/scrypt.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace json = boost::json;

std::string pwContext(std::string_view machineId) {
  std::string ci(e2ee_labels::kPairingContextPrefix);
  ci += machineId;
  ci += e2ee_labels::kPairingContextSuffix;
  return ci;
}

RistrettoPoint pwCpaceGenerator(ByteView stretchedPassword, ByteView sid, std::string_view ci) {
  const Bytes message = lvCat({e2ee_labels::kPasswordGeneratorLabel, stretchedPassword, sid, ci});
  return hashToRistretto255(message, bytesOf(e2ee_labels::kPasswordGeneratorLabel));
}

Bytes passwordSalt(std::string_view machineId) {
  std::string text(e2ee_labels::kPasswordSaltLabel);
  text += machineId;
  return sha256(bytesOf(text));
}

std::string nfkcPassword(std::string_view password) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status)) throw std::runtime_error("NFKC normaliser unavailable");
  const icu::UnicodeString in =
      icu::UnicodeString::fromUTF8(icu::StringPiece(password.data(), static_cast<int32_t>(password.size())));
  const icu::UnicodeString out = nfkc->normalize(in, status);
  if (U_FAILURE(status)) throw std::runtime_error("NFKC normalisation failed");
  std::string utf8;
  out.toUTF8String(utf8);
  return utf8;
}

Future<Bytes> stretchPassword(std::string password, std::string machineId) {
  std::string normalised = nfkcPassword(password);
  Bytes salt = passwordSalt(machineId);
  return runInBackground([normalised = std::move(normalised), salt = std::move(salt)]() mutable {
    Bytes out = scrypt(bytesOf(normalised), salt);
    std::fill(normalised.begin(), normalised.end(), '\0');
    return out;
  });
}

Bytes identityMessage(ByteView publicKey, ByteView signature, const std::optional<std::string>& kind) {
  json::object message;
  message["id"] = base64Encode(publicKey);
  message["sig"] = base64Encode(signature);
  if (kind) message["kind"] = *kind;
  return utf8Bytes(json::serialize(message));
}

std::optional<IdentityClaim> readIdentityMessage(ByteView key, int64_t counter, ByteView sealed) {
  const std::optional<Bytes> plain = aeadOpen(key, counter, bytesOf(e2ee_labels::kIdentityEnvelopeLabel), sealed);
  if (!plain) return std::nullopt;
  const std::optional<json::object> message = jsonObjectOf(*plain);
  if (!message) return std::nullopt;
  const json::value* id = message->if_contains("id");
  const json::value* sig = message->if_contains("sig");
  if (!id || !id->is_string() || !sig || !sig->is_string()) return std::nullopt;
  std::optional<Bytes> pub = base64Decode(id->get_string());
  std::optional<Bytes> signature = base64Decode(sig->get_string());
  if (!pub || !signature) return std::nullopt;
  return IdentityClaim{std::move(*pub), std::move(*signature)};
}

Future<Bytes> sealIdentityMessage(E2eeIdentity identity, Bytes transcript, Bytes key, int64_t counter,
                                  std::optional<std::string> kind) {
  const Bytes sig = co_await pairBindSig(identity, transcript);
  co_return aeadSeal(key, counter, bytesOf(e2ee_labels::kIdentityEnvelopeLabel),
                     identityMessage(identity.publicKey(), sig, kind));
}

Future<std::optional<PeerIdentity>> openIdentityMessage(Bytes peerConfirmationKey, Bytes transcript, Bytes tag,
                                                        Bytes key, int64_t counter, Bytes sealed) {
  if (!macVerify(peerConfirmationKey, transcript, tag)) co_return std::nullopt;
  const std::optional<IdentityClaim> claim = readIdentityMessage(key, counter, sealed);
  if (!claim) co_return std::nullopt;
  if (!co_await pairBindVerify(claim->publicKey, transcript, claim->signature)) co_return std::nullopt;
  co_return PeerIdentity{claim->publicKey, fingerprint(claim->publicKey)};
}

}  // namespace corvane
