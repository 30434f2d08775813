#include "app/ws/pipe_web_socket.h"

#include "app/core/secure_random.h"
#include "app/logging/app_log.h"

namespace corvane {

namespace {
std::array<uint8_t, 4> freshMask() {
  std::array<uint8_t, 4> m{};
  fillSecureRandomBuffered(m);
  return m;
}
}  // namespace

std::shared_ptr<PipeWebSocket> PipeWebSocket::start(std::shared_ptr<PipeConnection> connection,
                                                   std::shared_ptr<HttpReader> reader) {
  auto ws = std::shared_ptr<PipeWebSocket>(new PipeWebSocket(std::move(connection)));
  ws->reader_ = reader;
  std::weak_ptr<PipeWebSocket> weak = ws;
  reader->remaining(
      [weak](std::string bytes) {
        if (auto s = weak.lock()) s->onBytes(std::move(bytes));
      },
      [weak](std::exception_ptr) {
        if (auto s = weak.lock()) s->finish();
      });
  return ws;
}

PipeWebSocket::~PipeWebSocket() {
  if (!ended_) connection_->close().ignore();
}

void PipeWebSocket::onBytes(std::string bytes) {
  if (ended_) return;
  for (auto& e : codec_.feed(bytes)) {
    switch (e.kind) {
      case WebSocketCodec::Event::message:
        if (cancelled_) break;
        if (listening_) {
          onMessage_({e.binary, std::move(e.data)});
        } else {
          early_.push_back({e.binary, std::move(e.data)});
        }
        break;
      case WebSocketCodec::Event::ping:
        if (!closeSent_) connection_->add(WebSocketCodec::encode(WebSocketCodec::kPong, e.data, freshMask()));
        break;
      case WebSocketCodec::Event::close:
        code_ = e.closeCode ? std::optional<int>(e.closeCode) : std::nullopt;
        reason_ = e.closeReason;
        if (!closeSent_) {
          closeSent_ = true;
          connection_->add(WebSocketCodec::encode(
              WebSocketCodec::kClose, e.closeCode ? WebSocketCodec::closePayload(e.closeCode, "") : "", freshMask()));
        }
        finish();
        return;
      case WebSocketCodec::Event::failure:
        appLog().warn("ws", "closing the pipe WebSocket: " + e.data);
        code_ = e.closeCode;
        reason_ = e.data;
        if (!closeSent_) {
          closeSent_ = true;
          connection_->add(
              WebSocketCodec::encode(WebSocketCodec::kClose, WebSocketCodec::closePayload(e.closeCode, e.data), freshMask()));
        }
        finish();
        return;
    }
  }
}

void PipeWebSocket::finish() {
  if (ended_) return;
  ended_ = true;
  auto self = shared_from_this();
  auto waiters = std::move(closeWaiters_);
  closeWaiters_.clear();
  connection_->close().onComplete([self, waiters]() mutable {
    for (auto& w : waiters) w.complete();
    if (self->listening_ && !self->cancelled_ && self->onDone_) {
      auto done = std::move(self->onDone_);
      self->onMessage_ = nullptr;
      done();
    }
  });
}

void PipeWebSocket::listen(std::function<void(WsMessage)> onMessage, std::function<void()> onDone) {
  listening_ = true;
  onMessage_ = std::move(onMessage);
  onDone_ = std::move(onDone);
  auto early = std::move(early_);
  early_.clear();
  for (auto& m : early) {
    if (cancelled_) return;
    onMessage_(std::move(m));
  }
}

void PipeWebSocket::cancelListen() {
  cancelled_ = true;
  onMessage_ = nullptr;
  onDone_ = nullptr;
}

void PipeWebSocket::send(WsMessage message) {
  if (ended_ || closeSent_) throw std::logic_error("WS is not connected");
  connection_->add(WebSocketCodec::encode(message.binary ? WebSocketCodec::kBinary : WebSocketCodec::kText,
                                          message.data, freshMask()));
}

Future<void> PipeWebSocket::close(int code, std::string reason) {
  if (ended_) return readyVoid();
  Completer<void> c;
  closeWaiters_.push_back(c);
  if (!closeSent_) {
    closeSent_ = true;
    connection_->add(WebSocketCodec::encode(WebSocketCodec::kClose, WebSocketCodec::closePayload(code, reason), freshMask()));
  }
  // The daemon answers with its close frame, which ends the socket; a
  // daemon that does not is cut off.
  std::weak_ptr<PipeWebSocket> weak = weak_from_this();
  closeTimer_ = Loop::current().startTimer(2s, [weak] {
    if (auto s = weak.lock()) s->finish();
  });
  return c.future();
}

}  // namespace corvane
