// WebSocket framing for the client role over a plain byte stream (the
// daemon's private pipe after the upgrade): masked frames out, unmasked
// frames in, fragments joined, a cap on incoming messages.
//
//   WebSocketCodec codec;
//   for (auto& e : codec.feed(bytes)) { ... e.kind == WebSocketCodec::Event::message ... }
//   pipe->add(WebSocketCodec::encode(WebSocketCodec::kText, json, mask));
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class WebSocketCodec {
 public:
  static constexpr int kContinuation = 0, kText = 1, kBinary = 2, kClose = 8, kPing = 9, kPong = 10;

  struct Event {
    enum Kind { message, ping, close, failure } kind = message;
    bool binary = false;
    std::string data;     // message or ping payload; failure text
    int closeCode = 0;    // 0: none given; for failure, the code to close with
    std::string closeReason;
  };

  explicit WebSocketCodec(size_t maxMessage) : maxMessage_(maxMessage) {}

  // Parses what it can; a failure event ends the stream (later bytes are
  // ignored).
  std::vector<Event> feed(std::string_view bytes);

  static std::string encode(int opcode, std::string_view payload, const std::array<uint8_t, 4>& mask);
  static std::string closePayload(int code, std::string_view reason);

 private:
  size_t maxMessage_;
  std::string buffer_;
  std::string message_;
  int messageOpcode_ = -1;
  bool failed_ = false;
};

}  // namespace corvane
