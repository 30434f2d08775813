#include "app/e2ee/keys.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "app/e2ee/e2ee_labels.h"
#include "app/e2ee/primitives.h"

namespace corvane {

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

Pkey privateKeyOf(ByteView seed) {
  if (seed.size() != 32) throw std::invalid_argument("Ed25519 seed must be 32 bytes");
  Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), 32));
  if (!key) throw std::runtime_error("Ed25519 key set-up failed");
  return key;
}

}  // namespace

Bytes ed25519Sign(ByteView seed, ByteView message) {
  Pkey key = privateKeyOf(seed);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  Bytes sig(64);
  size_t len = sig.size();
  const bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key.get()) == 1 &&
                  EVP_DigestSign(ctx, sig.data(), &len, message.data(), message.size()) == 1 && len == 64;
  EVP_MD_CTX_free(ctx);
  if (!ok) throw std::runtime_error("Ed25519 signing failed");
  return sig;
}

Bytes ed25519PublicKey(ByteView seed) {
  Pkey key = privateKeyOf(seed);
  Bytes pub(32);
  size_t len = pub.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), pub.data(), &len) != 1 || len != 32) {
    throw std::runtime_error("Ed25519 public key unavailable");
  }
  return pub;
}

bool ed25519Verify(ByteView publicKey, ByteView message, ByteView signature) {
  if (publicKey.size() != 32 || signature.size() != 64) return false;
  Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), 32));
  if (!key) return false;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key.get()) == 1 &&
                  EVP_DigestVerify(ctx, signature.data(), signature.size(), message.data(), message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  return ok;
}

Future<bool> verifySignature(ByteView publicKey, ByteView message, ByteView signature) {
  return Future<bool>::ready(ed25519Verify(publicKey, message, signature));
}

std::string fingerprint(ByteView publicKey) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const Bytes d = sha256(publicKey);
  std::string out;
  for (int i = 0; i < 8; ++i) {
    if (i > 0 && i % 2 == 0) out += "\u00B7";
    out.push_back(kDigits[d[i] >> 4]);
    out.push_back(kDigits[d[i] & 15]);
  }
  return out;
}

Bytes helloMessage(std::string_view machineId, ByteView ephemeralPublicKey) {
  return lvCat({e2ee_labels::kHelloSignatureLabel, machineId, ephemeralPublicKey});
}

Future<Bytes> helloSig(const E2eeIdentity& identity, std::string_view machineId, ByteView ephemeralPublicKey) {
  return identity.sign(helloMessage(machineId, ephemeralPublicKey));
}

Bytes welcomeMessage(std::string_view machineId, ByteView clientEphemeral, ByteView daemonEphemeral) {
  return lvCat({e2ee_labels::kWelcomeSignatureLabel, machineId, clientEphemeral, daemonEphemeral});
}

Future<bool> welcomeVerify(ByteView machinePublicKey, std::string_view machineId, ByteView clientEphemeral,
                           ByteView daemonEphemeral, ByteView signature) {
  return verifySignature(machinePublicKey, welcomeMessage(machineId, clientEphemeral, daemonEphemeral), signature);
}

SessionKeys sessionKeysFromSecret(ByteView sharedSecret, std::string_view machineId, ByteView clientEphemeral,
                                  ByteView daemonEphemeral) {
  const Bytes salt = lvCat({machineId, clientEphemeral, daemonEphemeral});
  Bytes okm = hkdfSha256(sharedSecret, bytesOf(e2ee_labels::kSessionKeyLabel), 64, salt);
  SessionKeys keys{Bytes(okm.begin(), okm.begin() + 32), Bytes(okm.begin() + 32, okm.end())};
  wipe(okm);
  return keys;
}

SessionKeys sessionKeys(const Ephemeral& ephemeral, ByteView peerPublicKey, std::string_view machineId,
                        ByteView clientEphemeral, ByteView daemonEphemeral) {
  Bytes secret = ephemeral.sharedSecret(peerPublicKey);
  SessionKeys keys = sessionKeysFromSecret(secret, machineId, clientEphemeral, daemonEphemeral);
  wipe(secret);
  return keys;
}

}  // namespace corvane
