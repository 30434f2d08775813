#include "tools/fake_e2ee_peer/fake_e2ee_peer.h"

#include "app/e2ee/base64.h"
#include "app/e2ee/e2ee_labels.h"
#include "app/e2ee/envelope.h"
#include "app/e2ee/keys.h"
#include "app/e2ee/primitives.h"
#include "app/e2ee/terminal_cipher.h"

namespace corvane {

namespace json = boost::json;

namespace {

std::optional<Bytes> decodedMember(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  if (!v || !v->is_string()) return std::nullopt;
  return base64Decode(v->get_string());
}

Bytes signNow(const E2eeIdentity& identity, ByteView message) {
  // The identity signs synchronously; its future is complete on return.
  return identity.sign(message).value();
}

}  // namespace

FakeE2eePeer::FakeE2eePeer(std::string machineId, E2eeIdentity machineIdentity,
                           std::shared_ptr<const TerminalPlainCodec> codec)
    : machineId_(std::move(machineId)), identity_(std::move(machineIdentity)), codec_(std::move(codec)) {}

json::object FakeE2eePeer::welcomeContent(ByteView groupKey, std::string_view epoch, json::object features) {
  json::object c;
  c["groupKey"] = base64Encode(groupKey);
  c["epoch"] = epoch;
  c["features"] = std::move(features);
  return c;
}

std::optional<json::object> FakeE2eePeer::welcome(const json::object& helloPayload,
                                                  std::optional<json::object> content) {
  const std::optional<Bytes> identityPub = decodedMember(helloPayload, "identityPub");
  const std::optional<Bytes> clientEph = decodedMember(helloPayload, "ephPub");
  const std::optional<Bytes> sig = decodedMember(helloPayload, "sig");
  if (!identityPub || !clientEph || !sig) return std::nullopt;
  if (!ed25519Verify(*identityPub, helloMessage(machineId_, *clientEph), *sig)) return std::nullopt;
  const Ephemeral eph = Ephemeral::fromPrivateKey(secureRandomBytes(32));
  SessionKeys keys = sessionKeys(eph, *clientEph, machineId_, *clientEph, eph.publicKey());
  clientIdentity_ = *identityPub;
  toDaemonKey_ = keys.toDaemon;
  fromDaemonKey_ = keys.fromDaemon;
  terminalToDaemonKey_ = deriveTerminalBinaryKey(toDaemonKey_);
  terminalFromDaemonKey_ = deriveTerminalBinaryKey(fromDaemonKey_);
  if (!content) {
    groupKey_ = secureRandomBytes(32);
    epoch_ = "e1";
    content = welcomeContent(groupKey_, epoch_);
  } else {
    if (const auto key = decodedMember(*content, "groupKey")) groupKey_ = *key;
    if (const json::value* e = content->if_contains("epoch"); e && e->is_string()) epoch_ = e->get_string();
  }
  const std::string plain = json::serialize(*content);
  json::object payload;
  payload["ephPub"] = base64Encode(eph.publicKey());
  payload["sig"] = base64Encode(signNow(identity_, welcomeMessage(machineId_, *clientEph, eph.publicKey())));
  payload["enc"] =
      base64Encode(aeadSeal(fromDaemonKey_, 0, bytesOf(e2ee_labels::kWelcomeContentLabel), bytesOf(plain)));
  return payload;
}

json::object FakeE2eePeer::rekey(ByteView groupKey, std::string epoch) {
  groupKey_.assign(groupKey.begin(), groupKey.end());
  epoch_ = std::move(epoch);
  return rekeyWithContent(welcomeContent(groupKey_, epoch_));
}

json::object FakeE2eePeer::rekeyWithContent(const json::object& content) {
  const std::string plain = json::serialize(content);
  json::object payload;
  payload["n"] = fromDaemonCounter_;
  payload["enc"] = base64Encode(
      aeadSeal(fromDaemonKey_, fromDaemonCounter_, bytesOf(e2ee_labels::kRekeyLabel), bytesOf(plain)));
  ++fromDaemonCounter_;
  return payload;
}

namespace {
std::optional<std::string> sessionOf(const json::object& frame) {
  const json::value* s = frame.if_contains("dbSessionId");
  if (!s || !s->is_string()) return std::nullopt;
  return std::string(s->get_string());
}
}  // namespace

json::object FakeE2eePeer::sealPairwise(const json::object& frame, std::optional<int64_t> counter) {
  const int64_t n = counter.value_or(fromDaemonCounter_);
  if (!counter) ++fromDaemonCounter_;
  json::object out = frame;
  out["payload"] = wrapPayload(fromDaemonKey_, n, frame.at("type").as_string(), sessionOf(frame), frame.at("payload"));
  return out;
}

json::object FakeE2eePeer::sealGroup(const json::object& frame, int64_t counter) {
  const std::string plain = json::serialize(frame.at("payload"));
  const Bytes aad = envelopeAad(1, frame.at("type").as_string(), sessionOf(frame).value_or(""), "g", epoch_);
  json::object e;
  e["v"] = 1;
  e["k"] = "g";
  e["n"] = counter;
  e["ct"] = base64Encode(aeadSeal(groupKey_, counter, aad, bytesOf(plain)));
  e["epoch"] = epoch_;
  json::object sealed;
  sealed["__e2e"] = std::move(e);
  json::object out = frame;
  out["payload"] = std::move(sealed);
  return out;
}

std::optional<json::object> FakeE2eePeer::open(const json::object& frame) {
  const json::value* payload = frame.if_contains("payload");
  if (!payload || !isWrapped(*payload)) return frame;
  const json::value& e = payload->as_object().at("__e2e");
  if (!e.is_object()) return std::nullopt;
  const json::value* n = e.as_object().if_contains("n");
  if (!n || !n->is_int64() || !toDaemonWindow_.allows(n->get_int64())) return std::nullopt;
  std::optional<json::object> opened =
      unwrapPayload(toDaemonKey_, e.as_object(), frame.at("type").as_string(), std::nullopt);
  if (!opened) return std::nullopt;
  toDaemonWindow_.commit(n->get_int64());
  json::object out = frame;
  out["payload"] = std::move(*opened);
  return out;
}

std::optional<Bytes> FakeE2eePeer::sealTerminal(const TerminalBinaryFrame& frame, std::optional<int64_t> counter) {
  const int64_t n = counter.value_or(terminalCounter_);
  std::optional<Bytes> message = sealTerminalBinary(terminalFromDaemonKey_, n, frame, *codec_);
  if (message && !counter) ++terminalCounter_;
  return message;
}

std::optional<TerminalBinaryFrame> FakeE2eePeer::openTerminal(ByteView message) {
  std::optional<OpenedTerminalFrame> opened = openTerminalBinary(terminalToDaemonKey_, message, *codec_);
  if (!opened || !terminalWindow_.allows(opened->counter)) return std::nullopt;
  terminalWindow_.commit(opened->counter);
  return std::move(opened->frame);
}

}  // namespace corvane
