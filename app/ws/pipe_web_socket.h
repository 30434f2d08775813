// A WebSocket in the client role over an upgraded pipe connection. The
// trusted pipe builds it after checking the daemon's 101 answer.
//
//   auto ws = std::make_shared<PipeWebSocket>(conn, reader);
#pragma once

#include <memory>

#include "app/http/ws_channel.h"
#include "app/ws/http_reader.h"
#include "app/ws/pipe_io.h"
#include "app/ws/web_socket_codec.h"

namespace corvane {

class PipeWebSocket final : public WsChannel, public std::enable_shared_from_this<PipeWebSocket> {
 public:
  // Takes over the connection and the reader's remaining bytes.
  static std::shared_ptr<PipeWebSocket> start(std::shared_ptr<PipeConnection> connection,
                                              std::shared_ptr<HttpReader> reader);
  ~PipeWebSocket() override;

  void listen(std::function<void(WsMessage)> onMessage, std::function<void()> onDone) override;
  void cancelListen() override;
  void send(WsMessage message) override;
  Future<void> close(int code, std::string reason) override;
  std::optional<int> closeCode() const override { return code_; }
  std::string closeReason() const override { return reason_; }

 private:
  explicit PipeWebSocket(std::shared_ptr<PipeConnection> connection) : connection_(std::move(connection)) {}
  void onBytes(std::string bytes);
  void finish();

  std::shared_ptr<PipeConnection> connection_;
  std::shared_ptr<HttpReader> reader_;  // feeds the input on
  WebSocketCodec codec_{kWsMaxMessageBytes};
  std::function<void(WsMessage)> onMessage_;
  std::function<void()> onDone_;
  std::vector<WsMessage> early_;
  bool listening_ = false;
  bool cancelled_ = false;
  bool closeSent_ = false;
  bool ended_ = false;
  std::optional<int> code_;
  std::string reason_;
  std::vector<Completer<void>> closeWaiters_;
  Timer closeTimer_;
};

}  // namespace corvane
