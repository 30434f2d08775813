// Fixed ASCII labels that the end-to-end layer mixes into signatures, key
// derivations, associated data and hashes. Every peer (daemon, viewer device,
// remote viewing) must use these exact bytes; changing one breaks the wire.
//
//   hkdfSha256(secret, utf8Bytes(kSessionKeyLabel), 64, salt);
#pragma once

#include <cstdint>
#include <string_view>

namespace corvane::e2ee_labels {

// Relay handshake.
inline constexpr std::string_view kHelloSignatureLabel = "cv-e2e-hello";      // first lvCat part of the hello signature
inline constexpr std::string_view kWelcomeSignatureLabel = "cv-e2e-welcome";  // first lvCat part of the welcome signature
inline constexpr std::string_view kSessionKeyLabel = "cv-e2e-keys";           // HKDF info of the two session keys
inline constexpr std::string_view kWelcomeContentLabel = "cv-e2e-wenc";       // AAD of the sealed welcome content
inline constexpr std::string_view kRekeyLabel = "cv-e2e-rk";                  // AAD of the sealed rekey content
inline constexpr std::string_view kTerminalKeyLabel = "cv-e2e-terminal-binary-key";  // HKDF info of terminal keys

// Password pairing.
inline constexpr std::string_view kPasswordGeneratorLabel = "cv-pake-cpace-generator-v1.0";  // generator input and DST
inline constexpr std::string_view kKeyExchangeLabel = "cv-pake-cpace-session-key-v1:";       // first part of the ISK input
inline constexpr std::string_view kKeyConfirmationLabel = "cvpake-kc";                        // HKDF info of kA/kB
inline constexpr std::string_view kPairKeyLabel = "cvpake-pk";                                // HKDF info of the pair key
inline constexpr std::string_view kIdentityEnvelopeLabel = "cv-idn";                          // AAD of identity messages
inline constexpr std::string_view kPairBindingLabel = "cv-pair-bind1";                        // prefix of the binding signature
inline constexpr std::string_view kPasswordSaltLabel = "cv-pake-scrypt-salt-machine:";        // prefix of the scrypt salt
inline constexpr std::string_view kPairingContextPrefix = "cv-pake-context-v1|machine-id";  // start of the pairing context ci
inline constexpr std::string_view kPairingContextSuffix = "|roles:daemon,viewer";             // end of ci; names the two roles

// One-byte tags paired with each party's share: A is the daemon, B the client.
inline constexpr uint8_t kPartyTagA = 0x41;
inline constexpr uint8_t kPartyTagB = 0x42;

static_assert(kHelloSignatureLabel.size() == 12);
static_assert(kWelcomeSignatureLabel.size() == 14);
static_assert(kSessionKeyLabel.size() == 11);
static_assert(kWelcomeContentLabel.size() == 11);
static_assert(kRekeyLabel.size() == 9);
static_assert(kTerminalKeyLabel.size() == 26);
static_assert(kPasswordGeneratorLabel.size() == 28);
static_assert(kKeyExchangeLabel.size() == 29);
static_assert(kKeyConfirmationLabel.size() == 9);
static_assert(kPairKeyLabel.size() == 9);
static_assert(kIdentityEnvelopeLabel.size() == 6);
static_assert(kPairBindingLabel.size() == 13);
static_assert(kPasswordSaltLabel.size() == 28);
static_assert(kPairingContextPrefix.size() == 29);
static_assert(kPairingContextSuffix.size() == 20);
static_assert(kPartyTagA != kPartyTagB);

}  // namespace corvane::e2ee_labels
