// Ed25519 checks, key fingerprints and the signed steps of the relay
// handshake.
//
//   Bytes sig = co_await helloSig(identity, machineId, eph.publicKey());
//   bool ok = co_await welcomeVerify(machinePub, machineId, ours, theirs, sig);
//   SessionKeys k = sessionKeys(eph, theirs, machineId, ours, theirs);
#pragma once

#include <string>
#include <string_view>

#include "app/e2ee/bytes.h"
#include "app/e2ee/e2ee_identity.h"

namespace corvane {

// Ed25519 (RFC 8032, pure) over `message` with a 32-byte seed. Throws
// std::invalid_argument for a seed of another length.
Bytes ed25519Sign(ByteView seed, ByteView message);
// The public key of a 32-byte seed.
Bytes ed25519PublicKey(ByteView seed);
// True only for a valid signature; false for any bad input. Never throws.
bool ed25519Verify(ByteView publicKey, ByteView message, ByteView signature);

// Asynchronous form of ed25519Verify.
Future<bool> verifySignature(ByteView publicKey, ByteView message, ByteView signature);

// SHA-256 of the key, first 8 bytes as upper-case hex in four groups joined
// by U+00B7, e.g. "0A1B·2C3D·4E5F·6071".
std::string fingerprint(ByteView publicKey);

// The message that the hello signature covers, and the signature itself.
Bytes helloMessage(std::string_view machineId, ByteView ephemeralPublicKey);
Future<Bytes> helloSig(const E2eeIdentity& identity, std::string_view machineId, ByteView ephemeralPublicKey);

// The message of the daemon's welcome signature and its check.
Bytes welcomeMessage(std::string_view machineId, ByteView clientEphemeral, ByteView daemonEphemeral);
Future<bool> welcomeVerify(ByteView machinePublicKey, std::string_view machineId, ByteView clientEphemeral,
                           ByteView daemonEphemeral, ByteView signature);

struct SessionKeys {
  Bytes toDaemon;    // seals what the client sends
  Bytes fromDaemon;  // opens what the daemon sends
};
// HKDF of the X25519 secret, salted with the machine id and both ephemeral
// keys. Throws std::invalid_argument for a bad or low-order peer key.
SessionKeys sessionKeys(const Ephemeral& ephemeral, ByteView peerPublicKey, std::string_view machineId,
                        ByteView clientEphemeral, ByteView daemonEphemeral);
// The same derivation from a raw shared secret, for the daemon's side.
SessionKeys sessionKeysFromSecret(ByteView sharedSecret, std::string_view machineId, ByteView clientEphemeral,
                                  ByteView daemonEphemeral);

}  // namespace corvane
