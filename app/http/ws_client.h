// WebSocket client over TCP (ws://, and wss:// with certificate and host
// name verification). The socket runs on the I/O thread;
// messages, the end notice and the connect result arrive on the UI loop.
//
//   auto channel = co_await connectWebSocket("ws://127.0.0.1:18473/ws");
//
// Incoming messages over kWsMaxMessageBytes close the socket with 1009.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/http/ws_channel.h"
#include "app/platform/failure.h"
#include "ui/foundation/clock.h"

namespace corvane {

class WsConnectError : public Failure {
 public:
  using Failure::Failure;
};

struct WsConnectOptions {
  // Limits the TCP connect and the opening handshake together.
  Duration openTimeout = 15s;
  std::vector<std::pair<std::string, std::string>> headers;
  // wss: PEM certificates trusted beside the system's roots.
  std::string extraRootCertificatesPem;
};

// Completes once the opening handshake is done; fails with WsConnectError.
Future<std::shared_ptr<WsChannel>> connectWebSocket(const std::string& url, WsConnectOptions options = {});

}  // namespace corvane
