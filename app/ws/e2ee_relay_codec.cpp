#include "app/ws/e2ee_relay_codec.h"

#include "app/e2ee/envelope.h"

namespace corvane {

Future<std::shared_ptr<RelayCodec>> E2eeRelayCodec::start(std::shared_ptr<const E2eeIdentity> identity,
                                                          std::string machineId, Bytes machinePublicKey,
                                                          TerminalLocalForm local) {
  auto starting = RelaySessionCrypto::start(std::move(identity), std::move(machineId), std::move(machinePublicKey),
                                            local.plainCodec);
  auto session = co_await starting;
  co_return std::make_shared<E2eeRelayCodec>(std::move(session), std::move(local));
}

E2eeRelayCodec::E2eeRelayCodec(std::shared_ptr<RelaySessionCrypto> session, TerminalLocalForm local)
    : session_(std::move(session)), local_(std::move(local)) {}

json::object E2eeRelayCodec::helloFrame() { return session_->helloFrame(); }

Future<bool> E2eeRelayCodec::handleWelcome(json::object payload) { return session_->handleWelcome(std::move(payload)); }

void E2eeRelayCodec::handleRekey(const json::object& payload) { session_->handleRekey(payload); }

namespace {
bool heldBack(const RelaySessionCrypto& session, const json::object& frame) {
  const json::value* type = frame.if_contains("type");
  return !session.established() && type && type->is_string() && sealsDown(type->get_string(), session.strictDown());
}
}  // namespace

std::optional<json::object> E2eeRelayCodec::encodeFrame(const json::object& frame) {
  if (heldBack(*session_, frame)) return std::nullopt;
  return session_->wrapOutgoing(frame);
}

std::optional<std::string> E2eeRelayCodec::encodeFrameText(const json::object& frame) {
  if (heldBack(*session_, frame)) return std::nullopt;
  return session_->wrapOutgoingText(frame);
}

std::optional<json::object> E2eeRelayCodec::decodeFrame(const json::object& frame) {
  try {
    return session_->unwrapIncoming(frame);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

std::optional<std::string> E2eeRelayCodec::encodeBinary(const std::string& bytes) {
  if (!local_.decode) return std::nullopt;
  auto frame = local_.decode(bytesOf(bytes));
  if (!frame) return std::nullopt;
  auto sealed = session_->encryptTerminal(*frame);
  if (!sealed) return std::nullopt;
  return std::string(sealed->begin(), sealed->end());
}

std::optional<std::string> E2eeRelayCodec::decodeBinary(const std::string& bytes) {
  if (!local_.encode) return std::nullopt;
  auto frame = session_->decryptTerminal(bytesOf(bytes));
  if (!frame) return std::nullopt;
  auto local = local_.encode(*frame);
  if (!local) return std::nullopt;
  return std::string(local->begin(), local->end());
}

}  // namespace corvane
