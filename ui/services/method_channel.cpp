#include "ui/services/method_channel.h"

namespace corvane::ui {

Future<EncodableValue> MethodChannel::invokeMethod(std::string method, EncodableValue arguments) {
  ByteData bytes = StandardMethodCodec::encodeMethodCall({method, std::move(arguments)});
  std::string channel = name_;
  std::optional<ByteData> reply = co_await messenger().send(channel, std::move(bytes));
  if (!reply) throw MissingPluginException(channel, method);
  MethodResult r = StandardMethodCodec::decodeEnvelope(*reply);
  if (!r.success) throw PlatformException(r.errorCode, r.errorMessage, r.errorDetails);
  co_return r.value;
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
  if (!handler) {
    messenger().setMessageHandler(name_, nullptr);
    return;
  }
  messenger().setMessageHandler(name_, [handler = std::move(handler)](ByteData message) {
    return answerMethodCall(handler, std::move(message));
  });
}

Future<std::optional<ByteData>> answerMethodCall(const MethodCallHandler& handler, ByteData message) {
  MethodCall call;
  try {
    call = StandardMethodCodec::decodeMethodCall(message);
  } catch (const std::exception& e) {
    // Whatever failed while decoding (a malformed call, memory), the caller
    // gets the coded error reply.
    co_return StandardMethodCodec::encodeErrorEnvelope("bad_call", std::string(e.what()), EncodableValue());
  }
  try {
    EncodableValue v = co_await handler(call);
    co_return StandardMethodCodec::encodeSuccessEnvelope(v);
  } catch (const PlatformException& e) {
    co_return StandardMethodCodec::encodeErrorEnvelope(e.code(), e.message(), e.details());
  } catch (const MissingPluginException&) {
    co_return std::nullopt;
  } catch (const std::exception& e) {
    co_return StandardMethodCodec::encodeErrorEnvelope("error", std::string(e.what()), EncodableValue());
  }
}

}  // namespace corvane::ui
