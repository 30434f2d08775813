#include "app/e2ee/relay_session_crypto.h"

#include <stdexcept>

#include "app/e2ee/base64.h"
#include "app/e2ee/e2ee_errors.h"
#include "app/e2ee/e2ee_labels.h"
#include "app/e2ee/envelope.h"
#include "app/e2ee/keys.h"
#include "app/e2ee/primitives.h"
#include "app/e2ee/terminal_cipher.h"

namespace corvane {

namespace json = boost::json;

namespace internal {

std::optional<Bytes> bytesField(const json::object& object, std::string_view key) {
  const json::value* v = object.if_contains(key);
  if (!v || !v->is_string() || v->get_string().empty()) return std::nullopt;
  std::optional<Bytes> bytes = base64Decode(v->get_string());
  if (!bytes) throw E2eeFormatFailure(std::string(key) + ": not base64");
  return bytes;
}

}  // namespace internal

namespace {

const json::string* nonEmptyText(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  return v && v->is_string() && !v->get_string().empty() ? &v->get_string() : nullptr;
}

std::optional<int64_t> integerOf(const json::value* v) {
  if (!v) return std::nullopt;
  if (v->is_int64()) return v->get_int64();
  if (v->is_uint64() && v->get_uint64() <= static_cast<uint64_t>(INT64_MAX)) {
    return static_cast<int64_t>(v->get_uint64());
  }
  return std::nullopt;
}

bool isNumberOne(const json::value* v) {
  if (!v) return false;
  if (v->is_int64()) return v->get_int64() == 1;
  if (v->is_uint64()) return v->get_uint64() == 1;
  if (v->is_double()) return v->get_double() == 1.0;
  return false;
}

struct GroupContent {
  Bytes groupKey;
  std::string epoch;
  json::object content;
};

// The group key and epoch of an opened welcome or rekey, or none.
std::optional<GroupContent> groupContentOf(const std::optional<Bytes>& plain) {
  if (!plain) return std::nullopt;
  std::optional<json::object> content = jsonObjectOf(*plain);
  if (!content) return std::nullopt;
  const json::string* key = nonEmptyText(*content, "groupKey");
  const json::string* epoch = nonEmptyText(*content, "epoch");
  if (!key || !epoch) return std::nullopt;
  std::optional<Bytes> keyBytes = base64Decode(*key);
  if (!keyBytes) return std::nullopt;
  return GroupContent{std::move(*keyBytes), std::string(*epoch), std::move(*content)};
}

}  // namespace

RelaySessionCrypto::RelaySessionCrypto(std::shared_ptr<const E2eeIdentity> identity, std::string machineId,
                                       Bytes machinePublicKey, std::shared_ptr<const TerminalPlainCodec> codec,
                                       Ephemeral ephemeral, Bytes helloSignature)
    : machineId_(std::move(machineId)),
      identity_(std::move(identity)),
      machinePub_(std::move(machinePublicKey)),
      codec_(std::move(codec)),
      ephemeral_(std::make_unique<Ephemeral>(std::move(ephemeral))),
      helloSignature_(std::move(helloSignature)) {}

RelaySessionCrypto::~RelaySessionCrypto() {
  for (auto* key : {&toDaemonKey_, &fromDaemonKey_, &terminalToDaemonKey_, &terminalFromDaemonKey_, &groupKey_}) {
    if (*key) wipe(**key);
  }
}

Future<std::shared_ptr<RelaySessionCrypto>> RelaySessionCrypto::start(
    std::shared_ptr<const E2eeIdentity> identity, std::string machineId, Bytes machinePublicKey,
    std::shared_ptr<const TerminalPlainCodec> terminalCodec) {
  Ephemeral ephemeral = co_await Ephemeral::generate();
  Bytes signature = co_await helloSig(*identity, machineId, ephemeral.publicKey());
  co_return std::shared_ptr<RelaySessionCrypto>(new RelaySessionCrypto(std::move(identity), std::move(machineId),
                                                                       std::move(machinePublicKey),
                                                                       std::move(terminalCodec), std::move(ephemeral),
                                                                       std::move(signature)));
}

const Bytes& RelaySessionCrypto::ephemeralPublicKey() const { return ephemeral_->publicKey(); }

json::object RelaySessionCrypto::helloFrame() const {
  json::object payload;
  payload["identityPub"] = base64Encode(identity_->publicKey());
  payload["ephPub"] = base64Encode(ephemeral_->publicKey());
  payload["sig"] = base64Encode(helloSignature_);
  json::object frame;
  frame["type"] = "e2e_hello";
  frame["payload"] = std::move(payload);
  return frame;
}

Future<bool> RelaySessionCrypto::handleWelcome(json::object payload) { return acceptWelcome(std::move(payload)); }

Future<bool> RelaySessionCrypto::acceptWelcome(json::object payload) {
  if (toDaemonKey_ && fromDaemonKey_) co_return false;
  std::optional<Bytes> ephPub, sig, enc;
  try {
    ephPub = internal::bytesField(payload, "ephPub");
    sig = internal::bytesField(payload, "sig");
    enc = internal::bytesField(payload, "enc");
  } catch (const E2eeFormatFailure&) {
    co_return false;
  }
  if (!ephPub || !sig || !enc) co_return false;
  const Bytes& own = ephemeral_->publicKey();
  auto verifying = welcomeVerify(machinePub_, machineId_, own, *ephPub, *sig);
  // Not resumed once the session is gone.
  if (!co_await lifetime_.guard(std::move(verifying))) co_return false;
  // Another welcome may have been accepted while the check was pending.
  if (toDaemonKey_ && fromDaemonKey_) co_return false;
  SessionKeys keys;
  try {
    keys = sessionKeys(*ephemeral_, *ephPub, machineId_, own, *ephPub);
  } catch (const std::invalid_argument&) {
    co_return false;
  }
  std::optional<GroupContent> content =
      groupContentOf(aeadOpen(keys.fromDaemon, 0, bytesOf(e2ee_labels::kWelcomeContentLabel), *enc));
  if (!content) {
    wipe(keys.toDaemon);
    wipe(keys.fromDaemon);
    co_return false;
  }
  groupKey_ = std::move(content->groupKey);
  epoch_ = std::move(content->epoch);
  terminalToDaemonKey_ = deriveTerminalBinaryKey(keys.toDaemon);
  terminalFromDaemonKey_ = deriveTerminalBinaryKey(keys.fromDaemon);
  toDaemonKey_ = std::move(keys.toDaemon);
  fromDaemonKey_ = std::move(keys.fromDaemon);
  const json::value* features = content->content.if_contains("features");
  strictDown_ = features && features->is_object() && isNumberOne(features->as_object().if_contains("strictDown"));
  // The welcome used counter 0 of the from-daemon key; a later message with
  // that counter would reuse its nonce, so it counts as seen.
  fromDaemonWindow_.commit(0);
  co_return true;
}

bool RelaySessionCrypto::handleRekey(const json::object& payload) {
  if (!fromDaemonKey_) return false;
  const std::optional<int64_t> n = integerOf(payload.if_contains("n"));
  const json::string* enc = nonEmptyText(payload, "enc");
  if (!n || !enc || !fromDaemonWindow_.allows(*n)) return false;
  const std::optional<Bytes> sealed = base64Decode(*enc);
  if (!sealed) return false;
  std::optional<GroupContent> content =
      groupContentOf(aeadOpen(*fromDaemonKey_, *n, bytesOf(e2ee_labels::kRekeyLabel), *sealed));
  if (!content) return false;
  if (groupKey_) wipe(*groupKey_);
  groupKey_ = std::move(content->groupKey);
  epoch_ = std::move(content->epoch);
  fromDaemonWindow_.commit(*n);
  return true;
}

const json::string* RelaySessionCrypto::outgoingSealedType(const json::object& frame) const {
  const json::value* type = frame.if_contains("type");
  if (!type || !type->is_string() || !toDaemonKey_ || !sealsDown(type->get_string(), strictDown_)) return nullptr;
  return &type->get_string();
}

json::object RelaySessionCrypto::wrapOutgoing(const json::object& frame) {
  const json::string* type = outgoingSealedType(frame);
  if (!type) return frame;
  const json::value* payload = frame.if_contains("payload");
  json::object sealed = wrapPayload(*toDaemonKey_, sendCounter_, *type, std::nullopt, payload ? *payload : json::value());
  ++sendCounter_;
  json::object out = frame;
  out["payload"] = std::move(sealed);
  return out;
}

std::string RelaySessionCrypto::wrapOutgoingText(const json::object& frame) {
  const json::string* type = outgoingSealedType(frame);
  if (!type) return json::serialize(frame);
  std::string text = sealedFrameText(*toDaemonKey_, sendCounter_, *type, std::nullopt, frame);
  ++sendCounter_;
  return text;
}

std::optional<json::object> RelaySessionCrypto::unwrapIncoming(const json::object& frame) {
  const json::value* payload = frame.if_contains("payload");
  if (!payload || !isWrapped(*payload)) return frame;
  const json::value& e = payload->as_object().at("__e2e");
  const json::value* type = frame.if_contains("type");
  if (!e.is_object() || !type || !type->is_string()) return std::nullopt;
  const json::object& env = e.as_object();
  const std::optional<int64_t> n = integerOf(env.if_contains("n"));
  if (!n) return std::nullopt;
  std::optional<std::string> session;
  if (const json::value* s = frame.if_contains("dbSessionId")) {
    if (!s->is_string()) throw std::invalid_argument("dbSessionId: must be text");
    session = std::string(s->get_string());
  }
  const json::value* k = env.if_contains("k");
  std::optional<json::object> opened;
  if (k && k->is_string() && k->get_string() == "g") {
    const json::value* ep = env.if_contains("epoch");
    if (!groupKey_ || !ep || !ep->is_string() || ep->get_string() != epoch_) return std::nullopt;
    auto last = groupCounters_.find(epoch_);
    if (last != groupCounters_.end() && *n <= last->second) return std::nullopt;
    opened = unwrapPayload(*groupKey_, env, type->get_string(), session);
    if (!opened) return std::nullopt;
    groupCounters_[epoch_] = *n;
  } else {
    if (!fromDaemonKey_ || !fromDaemonWindow_.allows(*n)) return std::nullopt;
    opened = unwrapPayload(*fromDaemonKey_, env, type->get_string(), session);
    if (!opened) return std::nullopt;
    fromDaemonWindow_.commit(*n);
  }
  json::object out = frame;
  out["payload"] = std::move(*opened);
  return out;
}

std::optional<Bytes> RelaySessionCrypto::encryptTerminal(const TerminalBinaryFrame& frame) {
  if (!terminalToDaemonKey_) return std::nullopt;
  std::optional<Bytes> message = sealTerminalBinary(*terminalToDaemonKey_, terminalSendCounter_, frame, *codec_);
  if (message) ++terminalSendCounter_;
  return message;
}

std::optional<TerminalBinaryFrame> RelaySessionCrypto::decryptTerminal(ByteView message) {
  if (!terminalFromDaemonKey_) return std::nullopt;
  std::optional<OpenedTerminalFrame> opened = openTerminalBinary(*terminalFromDaemonKey_, message, *codec_);
  if (!opened || !terminalFromDaemonWindow_.allows(opened->counter)) return std::nullopt;
  terminalFromDaemonWindow_.commit(opened->counter);
  return std::move(opened->frame);
}

}  // namespace corvane
