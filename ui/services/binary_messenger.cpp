#include "ui/services/binary_messenger.h"

namespace corvane::ui {

Future<std::optional<ByteData>> PlatformMessenger::send(const std::string& channel, ByteData message) {
  if (!outgoing) return Future<std::optional<ByteData>>::ready(std::nullopt);
  return outgoing(channel, std::move(message));
}

void PlatformMessenger::setMessageHandler(const std::string& channel, MessageHandler handler) {
  if (handler) {
    handlers_[channel] = std::move(handler);
  } else {
    handlers_.erase(channel);
  }
}

Future<std::optional<ByteData>> PlatformMessenger::handleIncoming(const std::string& channel, ByteData message) {
  auto it = handlers_.find(channel);
  if (it == handlers_.end()) return Future<std::optional<ByteData>>::ready(std::nullopt);
  MessageHandler h = it->second;  // the handler may remove itself
  return h(std::move(message));
}

namespace {

PlatformMessenger& builtInMessenger() {
  static PlatformMessenger m;
  return m;
}

BinaryMessenger*& current() {
  static BinaryMessenger* m = nullptr;
  return m;
}

}  // namespace

BinaryMessenger& defaultBinaryMessenger() {
  BinaryMessenger* m = current();
  return m ? *m : builtInMessenger();
}

BinaryMessenger* setDefaultBinaryMessenger(BinaryMessenger* m) {
  BinaryMessenger* old = current();
  current() = m;
  return old;
}

}  // namespace corvane::ui
