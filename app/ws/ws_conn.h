// One daemon connection per machine: request/reply over JSON frames, events,
// readiness after the machine selection, and reconnection with back-off.
//
//   auto conn = std::make_shared<WsConn>(WsConnParams{...});
//   conn->connect();
//   json::object reply = co_await conn->request("agents_list", {}, 20s);
//
// Frames leave one at a time in call order; incoming frames are handled in
// arrival order, each event's listener awaited before the next frame. UI
// loop only. Its timers, callbacks and awaited steps end with it: an owner
// that drops it keeps it until a close() it started has completed.
#pragma once

#include <boost/json/object.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/core/sleep_aware.h"
#include "app/http/ws_channel.h"
#include "app/ws/connection_status.h"
#include "app/ws/relay_codec.h"
#include "app/ws/ws_frame.h"
#include "ui/foundation/async.h"
#include "ui/foundation/lifetime.h"

namespace corvane {

class LocalDaemonTransport;

enum class WsTransportKind { localPlaintext, cloudE2ee };
std::string toString(WsTransportKind kind);

// Back-off before reconnect attempt `n`: half the base plus a random half,
// the base being 1 s doubling per attempt up to 30 s. `r` is in [0, 1).
Duration reconnectDelay(int64_t n, double r);

// The text by which the pool tells whether a connection still fits.
std::string endpointKeyFor(WsTransportKind kind, const std::string& serviceWsBase, const std::string& environment,
                           const std::optional<std::string>& localWsUri, std::optional<Duration> fixedReconnectDelay,
                           bool trustedLocal);

// Starts reading the running application's version for the relay address's
// "v"; called once at start-up. A failed read leaves the version unknown.
void rememberAppVersionForSockets(std::function<Future<std::string>()> read);
void rememberAppVersionForSockets();

using CredentialProvider = std::function<Future<std::string>(bool force, std::optional<std::string> failed)>;
using FrameListener = std::function<Future<void>(json::object frame)>;
using BinaryListener = std::function<Future<void>(std::string bytes)>;

struct WsConnParams {
  CredentialProvider credentialProvider;
  std::string environment = "prod";
  std::shared_ptr<LocalDaemonTransport> localTransport;
  std::optional<std::string> localWsUri;
  std::string machineId;
  std::function<void(const std::string&)> onSignedOut;
  FrameListener onEvent;
  std::function<void(ConnectionStatus)> onStatus;
  WsTransportKind kind = WsTransportKind::localPlaintext;
  std::string serviceWsBase;
  std::optional<Duration> fixedReconnectDelay;
  int64_t localProtocolVersion = 1;
  bool localToolClient = false;
  std::optional<std::string> observerShareId;
  std::function<void(int code, const std::string& message)> onLocalFailure;
  bool trustedLocal = false;
  RelayCodecFactory relayCodecs;
  // wss relay: PEM certificates trusted beside the system's roots.
  std::string relayRootCertificatesPem;
  // Jitter source in [0, 1); a seeded generator when empty.
  std::function<double()> random;
};

class WsConn {
 public:
  explicit WsConn(WsConnParams params);
  ~WsConn();
  WsConn(const WsConn&) = delete;
  WsConn& operator=(const WsConn&) = delete;

  // Requests. Fails with WsRequestFailure, WsRequestTimeout, a rejection
  // reason ("WS disconnected", "WS closed", …) or WsStateError.
  Future<json::object> request(const std::string& type, json::object payload = {}, Duration timeout = 20s);
  // Sends without waiting for readiness; send failures are swallowed.
  Future<void> sendFrame(json::object frame);
  // True when sent; false when not ready at its turn (never queued).
  Future<bool> sendTerminalFrame(const std::string& type, json::object payload);
  Future<bool> sendTerminalBinary(std::string bytes);
  void setOnBinary(BinaryListener listener) { onBinary_ = std::move(listener); }

  // Life cycle.
  Future<void> connect();
  Future<void> waitUntilReady(Duration timeout);
  void wake(const std::string& reason);
  Future<void> forceReconnect();
  Future<void> close();
  static Duration parkedRecheckAfter(int64_t rechecks);

  // State.
  const std::string& machineId() const { return p_.machineId; }
  WsTransportKind kind() const { return p_.kind; }
  std::string endpointKey() const;
  bool isReady() const { return ready_ && channel_ != nullptr; }
  // True while an open is under way (it goes on after close until it ends).
  bool isConnecting() const { return connecting_; }
  bool isClosed() const { return closed_; }
  bool isParked() const { return parked_; }
  bool viaPipe() const { return viaPipe_; }
  int64_t attempts() const { return attempts_; }
  bool trustedPipeMissing() const;
  // Relay frames dropped because the codec would not open them.
  int64_t droppedRelayFrames() const { return droppedRelayFrames_; }

  // Decodes a very large text frame off the UI thread; replaceable in tests.
  using LargeFrameDecoder = std::function<Future<std::optional<json::value>>(std::string text)>;
  static LargeFrameDecoder& decodeLargeFrame();
  // Text frames of at least this many UTF-16 units take the large-frame path.
  static constexpr size_t kLargeFrameUnits = 262144;

 private:
  struct PendingRpc {
    Completer<json::object> completer;
    SleepAwareTimer timer;
  };

  Future<void> attempt();
  Future<void> attemptRelay();
  std::string relayAddress() const;
  Future<void> onRelayFrame(json::object frame, std::shared_ptr<RelayCodec> codec);
  void sendHello(RelayCodec& codec);
  Future<void> checkWelcome(json::object payload, std::shared_ptr<RelayCodec> codec, std::string refusal);
  void refusePeer(const std::string& reason);
  void relayDone(std::optional<int> code);
  Future<void> refreshAndReconnect();
  bool observer() const { return p_.observerShareId.has_value(); }
  Future<std::shared_ptr<WsChannel>> openLocal(const std::string& uri);
  void report(ConnectionStatus s);
  bool onFirstConnect() const;
  bool saysConnecting() const;
  void scheduleReconnect();
  void park();
  void markReady();
  void onDone(uint64_t generation);
  void selectRefused(const json::value& payload);
  void settleReadiness(const std::optional<std::string>& reason);
  void rejectPending(const std::string& reason);
  Future<bool> enqueueFrame(json::object frame, std::function<void(std::exception_ptr)> onFailure, bool requireReady);
  void sendFrameNow(const json::object& frame);
  Future<void> sendRpcFrame(json::object frame, std::string id, std::string type);
  void flushQueue();
  void onRaw(WsMessage message, uint64_t generation);
  void handleRaw(WsMessage message, const std::shared_ptr<RelayCodec>& codec);
  void handleMessage(json::object frame, const std::shared_ptr<RelayCodec>& codec);
  Future<void> dispatch(json::object frame);
  double nextRandom();

  WsConnParams p_;
  std::mt19937_64 rng_;
  BinaryListener onBinary_;
  std::shared_ptr<WsChannel> channel_;
  uint64_t channelGeneration_ = 0;
  bool closed_ = false;
  bool connecting_ = false;
  bool ready_ = false;
  int64_t attempts_ = 0;
  bool everConnected_ = false;
  std::optional<MonoTime> firstConnectStart_;
  Timer reconnectTimer_;
  Timer stabilityTimer_;
  bool forceFlag_ = false;
  std::map<std::string, PendingRpc> pending_;
  std::map<uint64_t, Completer<void>> readinessWaiters_;
  uint64_t nextWaiterId_ = 0;
  std::vector<json::object> frameQueue_;
  SerialQueue sendChain_;
  SerialQueue receiveChain_;
  SerialQueue largeChain_;
  int64_t largeInFlight_ = 0;
  bool parked_ = false;
  int64_t rechecks_ = 0;
  bool viaPipe_ = false;
  std::shared_ptr<RelayCodec> codec_;
  std::optional<std::string> lastCredential_;
  std::optional<std::string> refreshedCredential_;
  Timer handshakeTimer_;
  int64_t droppedRelayFrames_ = 0;
  // Last, so that it ends while the members above still exist.
  Lifetime lifetime_;
};

}  // namespace corvane
