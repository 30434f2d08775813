// The daemon's end of the relay's end-to-end session, for tests and the fake
// daemon: checks the hello, answers a signed and sealed welcome, sends rekeys,
// seals pairwise and group payloads and terminal frames, opens what the
// client sealed.
//
//   FakeE2eePeer daemon("m1", machineIdentity, codec);
//   auto welcome = daemon.welcome(hello["payload"].as_object());
//   json::object frame = daemon.sealPairwise({{"type","agents_list"},{"payload",{...}}});
#pragma once

#include <boost/json.hpp>
#include <memory>
#include <optional>
#include <string>

#include "app/e2ee/bytes.h"
#include "app/e2ee/e2ee_identity.h"
#include "app/e2ee/replay_window.h"
#include "app/e2ee/terminal_frame.h"

namespace corvane {

class FakeE2eePeer {
 public:
  FakeE2eePeer(std::string machineId, E2eeIdentity machineIdentity, std::shared_ptr<const TerminalPlainCodec> codec);

  const Bytes& machinePublicKey() const { return identity_.publicKey(); }
  const std::string& machineId() const { return machineId_; }

  // {"groupKey": base64, "epoch": epoch, "features": features}.
  static boost::json::object welcomeContent(ByteView groupKey, std::string_view epoch,
                                            boost::json::object features = {});

  // The welcome payload {ephPub, sig, enc} for a hello payload, or none when
  // the hello's signature does not check. `content` is sealed as given; by
  // default a random group key with epoch "e1" and no features.
  std::optional<boost::json::object> welcome(const boost::json::object& helloPayload,
                                             std::optional<boost::json::object> content = std::nullopt);

  // A rekey payload {n, enc} with the next from-daemon counter.
  boost::json::object rekey(ByteView groupKey, std::string epoch);
  // The same with `content` sealed as given (the peer keeps its group key).
  boost::json::object rekeyWithContent(const boost::json::object& content);
  // The identity key of the accepted hello.
  const Bytes& clientIdentity() const { return clientIdentity_; }
  const Bytes& groupKey() const { return groupKey_; }
  const std::string& epoch() const { return epoch_; }

  // A copy of the frame with its payload sealed under the from-daemon key
  // (counter: the next one unless given) or the group key.
  boost::json::object sealPairwise(const boost::json::object& frame, std::optional<int64_t> counter = std::nullopt);
  boost::json::object sealGroup(const boost::json::object& frame, int64_t counter);
  // A client frame with its payload opened, the frame itself when not sealed,
  // or none when refused.
  std::optional<boost::json::object> open(const boost::json::object& frame);

  std::optional<Bytes> sealTerminal(const TerminalBinaryFrame& frame, std::optional<int64_t> counter = std::nullopt);
  std::optional<TerminalBinaryFrame> openTerminal(ByteView message);

 private:
  std::string machineId_;
  E2eeIdentity identity_;
  std::shared_ptr<const TerminalPlainCodec> codec_;
  Bytes clientIdentity_;
  Bytes toDaemonKey_;
  Bytes fromDaemonKey_;
  Bytes terminalToDaemonKey_;
  Bytes terminalFromDaemonKey_;
  Bytes groupKey_;
  std::string epoch_;
  int64_t fromDaemonCounter_ = 1;  // 0 sealed the welcome
  int64_t terminalCounter_ = 0;
  ReplayWindow toDaemonWindow_;
  ReplayWindow terminalWindow_;
};

}  // namespace corvane
