// A WebSocket to the daemon's loopback port that the UI loop reads and
// writes itself (loop_socket_connection.h): the opening handshake, then the
// frame codec of the pipe WebSocket. It answers as connectWebSocket() does.
//
//   auto channel = co_await connectLoopbackWebSocket("ws://127.0.0.1:18473/ws");
#pragma once

#include <memory>
#include <string>

#include "app/http/ws_channel.h"
#include "ui/foundation/clock.h"

namespace corvane {

// ws:// to 127.0.0.1, localhost or ::1 only. Fails with WsConnectError.
Future<std::shared_ptr<WsChannel>> connectLoopbackWebSocket(const std::string& url, Duration openTimeout = 15s);

}  // namespace corvane
