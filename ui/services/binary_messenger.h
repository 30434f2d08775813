// Named byte channels between the application and the platform. A send gets
// exactly one reply; an absent reply (nullopt) means nobody handles that
// channel on the other side.
//
//   Future<std::optional<ByteData>> r = messenger.send("corvane/fonts", bytes);
//   messenger.setMessageHandler("corvane/app_menu", handler);   // null removes
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "ui/foundation/future.h"
#include "ui/services/standard_codec.h"

namespace corvane::ui {

using MessageHandler = std::function<Future<std::optional<ByteData>>(ByteData message)>;

class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;
  virtual Future<std::optional<ByteData>> send(const std::string& channel, ByteData message) = 0;
  virtual void setMessageHandler(const std::string& channel, MessageHandler handler) = 0;
};

// The application's side of the channels: keeps the handlers for incoming
// messages and passes outgoing ones to the embedder's `outgoing` hook (none
// installed: every send gets no reply).
class PlatformMessenger final : public BinaryMessenger {
 public:
  std::function<Future<std::optional<ByteData>>(const std::string& channel, ByteData message)> outgoing;
  Future<std::optional<ByteData>> send(const std::string& channel, ByteData message) override;
  void setMessageHandler(const std::string& channel, MessageHandler handler) override;
  // A message from the platform; no reply when no handler is set.
  Future<std::optional<ByteData>> handleIncoming(const std::string& channel, ByteData message);
  bool hasHandler(const std::string& channel) const { return handlers_.count(channel) != 0; }

 private:
  std::map<std::string, MessageHandler> handlers_;
};

// The messenger channels use when none is given (replaceable for tests).
BinaryMessenger& defaultBinaryMessenger();
// Installs `m` (not owned; null restores the built-in one) and returns the previous.
BinaryMessenger* setDefaultBinaryMessenger(BinaryMessenger* m);

}  // namespace corvane::ui
