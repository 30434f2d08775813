// Named method channels with the standard method codec.
//
//   MethodChannel ch("corvane/notifications");
//   EncodableValue r = co_await ch.invokeMethod("show", args);  // PlatformException,
//                                                               // MissingPluginException
//   ch.setMethodCallHandler([](const MethodCall& c) -> Future<EncodableValue> { ... });
//
// A handler answers once: its value is the success reply, a thrown
// PlatformException the error reply, a thrown MissingPluginException (or no
// handler at all) the "not available" reply. Callers treat
// MissingPluginException as "the platform does not offer this", never as an
// error to show.
#pragma once

#include <functional>
#include <string>

#include "ui/services/binary_messenger.h"

namespace corvane::ui {

// No handler for the method or channel on the other side.
class MissingPluginException : public std::runtime_error {
 public:
  MissingPluginException(const std::string& channel, const std::string& method)
      : std::runtime_error("No implementation found for method " + method + " on channel " + channel) {}
};

using MethodCallHandler = std::function<Future<EncodableValue>(const MethodCall& call)>;

class MethodChannel {
 public:
  // `messenger` null: defaultBinaryMessenger() at the time of each call.
  explicit MethodChannel(std::string name, BinaryMessenger* messenger = nullptr)
      : name_(std::move(name)), messenger_(messenger) {}
  const std::string& name() const { return name_; }
  Future<EncodableValue> invokeMethod(std::string method, EncodableValue arguments = EncodableValue());
  // Null removes the handler.
  void setMethodCallHandler(MethodCallHandler handler);

 private:
  BinaryMessenger& messenger() const { return messenger_ ? *messenger_ : defaultBinaryMessenger(); }
  std::string name_;
  BinaryMessenger* messenger_;
};

// Runs `handler` for one encoded call and gives the encoded reply (none for
// "not available"). Shared by channels and test doubles.
Future<std::optional<ByteData>> answerMethodCall(const MethodCallHandler& handler, ByteData message);

}  // namespace corvane::ui
