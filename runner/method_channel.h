// A named method channel of the runner: the standard method codec over the
// engine's binary messenger. A handler answers each call exactly once
// through its `MethodReply`.
//
//   RunnerMethodChannel channel(messenger, "corvane/fonts");
//   channel.SetHandler([](const ui::MethodCall& call, MethodReply reply) { reply.Success(list); });
//   channel.Invoke("open", ui::EncodableValue(link));      // no reply awaited
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "runner/engine.h"
#include "ui/services/standard_codec.h"

namespace corvane::runner {

// The one reply of a call; copies share it, and only the first answer counts.
class MethodReply {
 public:
  explicit MethodReply(BinaryMessenger::Reply reply);
  void Success(const ui::EncodableValue& value = ui::EncodableValue()) const;
  void Error(const std::string& code, const std::string& message) const;
  void NotImplemented() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

class RunnerMethodChannel {
 public:
  using Handler = std::function<void(const ui::MethodCall& call, MethodReply reply)>;

  // `messenger` must outlive the channel.
  RunnerMethodChannel(BinaryMessenger* messenger, std::string name) : messenger_(messenger), name_(std::move(name)) {}

  // Replaces the handler; an empty one removes it. A message that does not
  // decode is answered as not implemented.
  void SetHandler(Handler handler);
  // Calls the application's handler without waiting for its reply.
  void Invoke(const std::string& method, const ui::EncodableValue& arguments = ui::EncodableValue());
  const std::string& name() const { return name_; }

 private:
  BinaryMessenger* messenger_;
  std::string name_;
};

}  // namespace corvane::runner
