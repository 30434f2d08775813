// At most one daemon connection per machine, created on demand and replaced
// when its endpoint settings change. Notices of a connection that is no
// longer the pool's connection for its machine are dropped.
//
//   WsPool pool(params);
//   auto conn = pool.connFor("machine-1", WsTransportKind::localPlaintext, {.localWsUri = uri});
//   co_await pool.closeAll();
//
// UI loop only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ws/ws_conn.h"

namespace corvane {

struct WsPoolParams {
  CredentialProvider credentialProvider;
  std::string environment = "prod";
  std::shared_ptr<LocalDaemonTransport> localTransport;
  std::function<void(const std::string&)> onSignedOut;
  std::function<Future<void>(const std::string& machineId, json::object frame)> onEvent;
  std::function<void(const std::string& machineId, int code, const std::string& message)> onLocalFailure;
  std::function<void(const std::string& machineId, ConnectionStatus)> onStatus;
  // Every binary message (terminal frames) of a machine's current connection.
  std::function<Future<void>(const std::string& machineId, std::string bytes)> onBinary;
  std::string serviceWsBase;
  // Relay connections only: the codec factory (none on the desktop) and
  // PEM certificates trusted beside the system's roots.
  RelayCodecFactory relayCodecs;
  std::string relayRootCertificatesPem;
  // Jitter source handed to every connection (tests).
  std::function<double()> random;
};

struct ConnForOptions {
  std::optional<Duration> fixedReconnectDelay;
  int64_t localProtocolVersion = 1;
  std::optional<std::string> localWsUri;
  bool trustedLocal = false;
};

class WsPool {
 public:
  explicit WsPool(WsPoolParams params);

  // The machine's connection, already connecting when new.
  std::shared_ptr<WsConn> connFor(const std::string& machineId, WsTransportKind kind, ConnForOptions options = {});
  // The current connection, or null; never creates one.
  std::shared_ptr<WsConn> operator[](const std::string& machineId) const;
  Future<void> closeMachine(const std::string& machineId);
  Future<void> closeAll();
  std::vector<std::string> machineIds() const;

 private:
  // Shared with the connections' callbacks, which may outlive the pool.
  struct State {
    WsPoolParams p;
    std::vector<std::pair<std::string, std::shared_ptr<WsConn>>> connections;  // insertion order
    bool isCurrent(const std::string& machineId, const WsConn* conn) const;
  };
  std::shared_ptr<State> s_;
};

}  // namespace corvane
