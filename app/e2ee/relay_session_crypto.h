// The client's end of the end-to-end session with one daemon over one relay
// connection: signed hello, checked welcome, rekeys, sealed payloads and
// sealed terminal frames. One session per connection; keys never outlive it.
//
//   auto s = co_await RelaySessionCrypto::start(identity, machineId, machinePub, codec);
//   send(s->helloFrame());
//   if (!co_await s->handleWelcome(welcome)) refuse("E2EE_WELCOME_INVALID");
//   send(s->wrapOutgoing(frame));  deliver(s->unwrapIncoming(incoming));
#pragma once

#include <boost/json.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/e2ee/bytes.h"
#include "app/e2ee/e2ee_identity.h"
#include "app/e2ee/replay_window.h"
#include "app/e2ee/terminal_frame.h"
#include "ui/foundation/lifetime.h"

namespace corvane {

class RelaySessionCrypto {
 public:
  // A new session with a fresh ephemeral key and the hello already signed.
  static Future<std::shared_ptr<RelaySessionCrypto>> start(std::shared_ptr<const E2eeIdentity> identity,
                                                           std::string machineId, Bytes machinePublicKey,
                                                           std::shared_ptr<const TerminalPlainCodec> terminalCodec);

  ~RelaySessionCrypto();

  // {"type":"e2e_hello","payload":{identityPub, ephPub, sig}}; always the same.
  boost::json::object helloFrame() const;
  // True when the welcome is accepted and the keys are set; false for any bad
  // or second welcome. Nothing is stored unless it is accepted.
  Future<bool> handleWelcome(boost::json::object payload);
  // True when a new group key and epoch were installed.
  bool handleRekey(const boost::json::object& payload);

  // The frame to send: unchanged, or a copy with its payload sealed.
  boost::json::object wrapOutgoing(const boost::json::object& frame);
  // The JSON text of wrapOutgoing(frame), written without building the
  // sealed copy.
  std::string wrapOutgoingText(const boost::json::object& frame);
  // The frame to deliver: unchanged when not sealed, a copy with the opened
  // payload, or none when a sealed payload is refused. Throws
  // std::invalid_argument when `dbSessionId` is present but not text.
  std::optional<boost::json::object> unwrapIncoming(const boost::json::object& frame);

  // The sealed terminal message, or none before the welcome or when sealing
  // fails; a failed seal uses no counter.
  std::optional<Bytes> encryptTerminal(const TerminalBinaryFrame& frame);
  // The frame, or none when it does not open or its counter is refused.
  std::optional<TerminalBinaryFrame> decryptTerminal(ByteView message);

  bool established() const { return toDaemonKey_.has_value(); }
  const std::string& epoch() const { return epoch_; }
  bool strictDown() const { return strictDown_; }
  int64_t sendCounter() const { return sendCounter_; }
  int64_t terminalSendCounter() const { return terminalSendCounter_; }
  const Bytes& ephemeralPublicKey() const;

 private:
  RelaySessionCrypto(std::shared_ptr<const E2eeIdentity> identity, std::string machineId, Bytes machinePublicKey,
                     std::shared_ptr<const TerminalPlainCodec> codec, Ephemeral ephemeral, Bytes helloSignature);
  Future<bool> acceptWelcome(boost::json::object payload);
  // The type of a frame this session seals on its way out; null when the
  // frame goes as it is.
  const boost::json::string* outgoingSealedType(const boost::json::object& frame) const;

  std::string machineId_;
  std::shared_ptr<const E2eeIdentity> identity_;
  Bytes machinePub_;
  std::shared_ptr<const TerminalPlainCodec> codec_;
  std::unique_ptr<Ephemeral> ephemeral_;
  Bytes helloSignature_;
  std::optional<Bytes> toDaemonKey_;
  std::optional<Bytes> fromDaemonKey_;
  std::optional<Bytes> terminalToDaemonKey_;
  std::optional<Bytes> terminalFromDaemonKey_;
  int64_t sendCounter_ = 0;
  int64_t terminalSendCounter_ = 0;
  ReplayWindow fromDaemonWindow_;
  ReplayWindow terminalFromDaemonWindow_;
  std::optional<Bytes> groupKey_;
  std::string epoch_;
  std::map<std::string, int64_t> groupCounters_;
  bool strictDown_ = false;
  Lifetime lifetime_;
};

namespace internal {
// The base64-decoded bytes of a member that is non-empty text; none for a
// missing member, another kind or empty text. Throws E2eeFormatFailure for
// text that is not base64.
std::optional<Bytes> bytesField(const boost::json::object& object, std::string_view key);
}  // namespace internal

}  // namespace corvane
