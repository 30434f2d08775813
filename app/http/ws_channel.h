// One open WebSocket as the UI thread sees it: text and binary messages in,
// one-at-a-time sends out, and the peer's close code and reason at the end.
// Implemented over loopback TCP (ws_client.h) and over the daemon's private
// pipe (app/ws/pipe_web_socket.h).
//
//   channel->listen([](WsMessage m) { ... }, [] { /* ended; see closeCode() */ });
//   channel->send({false, R"({"type":"ping"})"});
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/foundation/future.h"

namespace corvane {

struct WsMessage {
  bool binary = false;
  std::string data;
};

// Incoming messages larger than this close the socket with code 1009.
inline constexpr size_t kWsMaxMessageBytes = 32u * 1024 * 1024;

class WsChannel {
 public:
  virtual ~WsChannel() = default;
  // Starts delivery (once). `onDone` runs once when the socket has ended,
  // unless cancelListen() came first.
  virtual void listen(std::function<void(WsMessage)> onMessage, std::function<void()> onDone) = 0;
  // Stops delivering messages and the end notice.
  virtual void cancelListen() = 0;
  // Queues one message; messages leave in call order. Throws
  // std::logic_error("WS is not connected") once the socket has ended.
  virtual void send(WsMessage message) = 0;
  // Sends a close frame and completes when the socket has ended. Never fails.
  virtual Future<void> close(int code = 1000, std::string reason = "") = 0;
  // The peer's close code (none when it gave none) and reason.
  virtual std::optional<int> closeCode() const = 0;
  virtual std::string closeReason() const = 0;
};

}  // namespace corvane
