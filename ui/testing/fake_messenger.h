// A scripted platform side for method channels in tests: replies, errors
// and "no handler" per channel and method, a record of every call the
// application made, and calls from the platform into the application.
//
//   tester.messenger().reply("corvane/fonts", "list", EncodableList{"Mono"});
//   tester.messenger().replyError("corvane/notifications", "show", "denied", "no permission");
//   auto r = tester.drive(tester.messenger().invokeFromPlatform("corvane/app_menu", "settings"));
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/services/method_channel.h"

namespace corvane::ui {

struct RecordedCall {
  std::string channel{};
  std::string method{};
  EncodableValue arguments{};
};

class FakeMessenger {
 public:
  // Answers what `app` sends (its outgoing hook) from the scripts below.
  explicit FakeMessenger(PlatformMessenger& app);
  ~FakeMessenger();

  // `method` empty: any method of the channel. Later scripts win.
  void reply(const std::string& channel, const std::string& method, EncodableValue value);
  void replyError(const std::string& channel, const std::string& method, std::string code,
                  std::optional<std::string> message = std::nullopt, EncodableValue details = {});
  void replyWith(const std::string& channel, const std::string& method, MethodCallHandler handler);
  // Answers as a platform without a handler (the default for unscripted calls).
  void noHandler(const std::string& channel, const std::string& method = "");

  const std::vector<RecordedCall>& calls() const { return calls_; }
  std::vector<RecordedCall> callsOn(const std::string& channel) const;
  void clearCalls() { calls_.clear(); }

  // Calls the application's handler of `channel`; none when it has none.
  Future<std::optional<MethodResult>> invokeFromPlatform(const std::string& channel, const std::string& method,
                                                         EncodableValue arguments = {});

 private:
  Future<std::optional<ByteData>> answer(const std::string& channel, ByteData message);
  PlatformMessenger& app_;
  std::map<std::pair<std::string, std::string>, MethodCallHandler> scripts_;
  std::vector<RecordedCall> calls_;
};

}  // namespace corvane::ui
