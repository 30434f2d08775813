#include "ui/testing/fake_messenger.h"

namespace corvane::ui {

FakeMessenger::FakeMessenger(PlatformMessenger& app) : app_(app) {
  app_.outgoing = [this](const std::string& channel, ByteData message) { return answer(channel, std::move(message)); };
}

FakeMessenger::~FakeMessenger() { app_.outgoing = nullptr; }

void FakeMessenger::reply(const std::string& channel, const std::string& method, EncodableValue value) {
  scripts_[{channel, method}] = [value](const MethodCall&) { return Future<EncodableValue>::ready(value); };
}

void FakeMessenger::replyError(const std::string& channel, const std::string& method, std::string code,
                               std::optional<std::string> message, EncodableValue details) {
  scripts_[{channel, method}] = [code, message, details](const MethodCall&) {
    return Future<EncodableValue>::failed(PlatformException(code, message, details));
  };
}

void FakeMessenger::replyWith(const std::string& channel, const std::string& method, MethodCallHandler handler) {
  scripts_[{channel, method}] = std::move(handler);
}

void FakeMessenger::noHandler(const std::string& channel, const std::string& method) {
  scripts_.erase({channel, method});
  scripts_[{channel, method}] = nullptr;
}

std::vector<RecordedCall> FakeMessenger::callsOn(const std::string& channel) const {
  std::vector<RecordedCall> out;
  for (const RecordedCall& c : calls_) {
    if (c.channel == channel) out.push_back(c);
  }
  return out;
}

Future<std::optional<ByteData>> FakeMessenger::answer(const std::string& channel, ByteData message) {
  MethodCall call = StandardMethodCodec::decodeMethodCall(message);
  calls_.push_back({channel, call.method, call.arguments});
  auto it = scripts_.find({channel, call.method});
  if (it == scripts_.end()) it = scripts_.find({channel, ""});
  if (it == scripts_.end() || !it->second) return Future<std::optional<ByteData>>::ready(std::nullopt);
  return answerMethodCall(it->second, std::move(message));
}

Future<std::optional<MethodResult>> FakeMessenger::invokeFromPlatform(const std::string& channel,
                                                                      const std::string& method,
                                                                      EncodableValue arguments) {
  ByteData bytes = StandardMethodCodec::encodeMethodCall({method, std::move(arguments)});
  std::optional<ByteData> reply = co_await app_.handleIncoming(channel, std::move(bytes));
  if (!reply) co_return std::nullopt;
  co_return StandardMethodCodec::decodeEnvelope(*reply);
}

}  // namespace corvane::ui
