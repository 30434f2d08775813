#include "app/ws/web_socket_codec.h"

namespace corvane {

std::vector<WebSocketCodec::Event> WebSocketCodec::feed(std::string_view bytes) {
  std::vector<Event> out;
  if (failed_) return out;
  buffer_.append(bytes);
  auto fail = [&](int code, std::string text) {
    failed_ = true;
    buffer_.clear();
    out.push_back({Event::failure, false, std::move(text), code, {}});
  };
  size_t pos = 0;
  while (true) {
    size_t avail = buffer_.size() - pos;
    if (avail < 2) break;
    auto b0 = static_cast<uint8_t>(buffer_[pos]);
    auto b1 = static_cast<uint8_t>(buffer_[pos + 1]);
    bool fin = b0 & 0x80;
    int opcode = b0 & 0x0F;
    if (b0 & 0x70) return fail(1002, "reserved bits set"), out;
    if (b1 & 0x80) return fail(1002, "masked frame from the server"), out;
    uint64_t len = b1 & 0x7F;
    size_t header = 2;
    if (len == 126) {
      if (avail < 4) break;
      len = (static_cast<uint8_t>(buffer_[pos + 2]) << 8) | static_cast<uint8_t>(buffer_[pos + 3]);
      header = 4;
    } else if (len == 127) {
      if (avail < 10) break;
      len = 0;
      for (int i = 0; i < 8; ++i) len = len << 8 | static_cast<uint8_t>(buffer_[pos + 2 + i]);
      header = 10;
    }
    bool control = opcode & 0x8;
    if (control && (len > 125 || !fin)) return fail(1002, "bad control frame"), out;
    // Lengths come from the peer and may near 2^64: compare by subtraction
    // (message_ never exceeds the cap, avail never falls below header).
    if (!control && len > maxMessage_ - message_.size()) {
      return fail(1009, "incoming message exceeds " + std::to_string(maxMessage_ / (1024 * 1024)) + " MiB"), out;
    }
    if (avail - header < len) break;
    std::string payload = buffer_.substr(pos + header, static_cast<size_t>(len));
    pos += header + static_cast<size_t>(len);
    if (opcode == kClose) {
      Event e{Event::close, false, {}, 0, {}};
      if (payload.size() >= 2) {
        e.closeCode = (static_cast<uint8_t>(payload[0]) << 8) | static_cast<uint8_t>(payload[1]);
        e.closeReason = payload.substr(2);
      }
      out.push_back(std::move(e));
      failed_ = true;  // nothing follows a close
      buffer_.clear();
      return out;
    }
    if (opcode == kPing) {
      out.push_back({Event::ping, false, std::move(payload), 0, {}});
      continue;
    }
    if (opcode == kPong) continue;
    if (opcode == kText || opcode == kBinary) {
      if (messageOpcode_ != -1) return fail(1002, "new message inside a fragmented one"), out;
      messageOpcode_ = opcode;
    } else if (opcode != kContinuation || messageOpcode_ == -1) {
      return fail(1002, "unexpected frame"), out;
    }
    message_ += payload;
    if (fin) {
      out.push_back({Event::message, messageOpcode_ == kBinary, std::move(message_), 0, {}});
      message_.clear();
      messageOpcode_ = -1;
    }
  }
  buffer_.erase(0, pos);
  return out;
}

std::string WebSocketCodec::encode(int opcode, std::string_view payload, const std::array<uint8_t, 4>& mask) {
  std::string out;
  out += static_cast<char>(0x80 | opcode);
  size_t n = payload.size();
  if (n < 126) {
    out += static_cast<char>(0x80 | n);
  } else if (n <= 0xFFFF) {
    out += static_cast<char>(0x80 | 126);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n & 0xFF);
  } else {
    out += static_cast<char>(0x80 | 127);
    for (int i = 7; i >= 0; --i) out += static_cast<char>((static_cast<uint64_t>(n) >> (8 * i)) & 0xFF);
  }
  for (uint8_t m : mask) out += static_cast<char>(m);
  size_t start = out.size();
  out.append(payload);
  for (size_t i = 0; i < n; ++i) out[start + i] = static_cast<char>(out[start + i] ^ mask[i & 3]);
  return out;
}

std::string WebSocketCodec::closePayload(int code, std::string_view reason) {
  std::string p;
  p += static_cast<char>((code >> 8) & 0xFF);
  p += static_cast<char>(code & 0xFF);
  p.append(reason.substr(0, 123));
  return p;
}

}  // namespace corvane
