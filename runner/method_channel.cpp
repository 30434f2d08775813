#include "runner/method_channel.h"

namespace corvane::runner {

struct MethodReply::State {
  BinaryMessenger::Reply reply;
  bool answered = false;
  void Answer(const std::vector<uint8_t>& bytes) {
    if (answered) return;
    answered = true;
    if (reply) reply(bytes);
  }
};

MethodReply::MethodReply(BinaryMessenger::Reply reply) : state_(std::make_shared<State>()) {
  state_->reply = std::move(reply);
}

void MethodReply::Success(const ui::EncodableValue& value) const {
  state_->Answer(ui::StandardMethodCodec::encodeSuccessEnvelope(value));
}

void MethodReply::Error(const std::string& code, const std::string& message) const {
  state_->Answer(ui::StandardMethodCodec::encodeErrorEnvelope(code, message, ui::EncodableValue()));
}

// The empty reply is the codec's "not implemented".
void MethodReply::NotImplemented() const { state_->Answer({}); }

void RunnerMethodChannel::SetHandler(Handler handler) {
  if (!handler) {
    messenger_->SetMessageHandler(name_, nullptr);
    return;
  }
  messenger_->SetMessageHandler(name_, [handler = std::move(handler)](const std::vector<uint8_t>& message,
                                                                      BinaryMessenger::Reply reply) {
    MethodReply answer(std::move(reply));
    ui::MethodCall call;
    try {
      call = ui::StandardMethodCodec::decodeMethodCall(message);
    } catch (const std::exception&) {
      answer.NotImplemented();
      return;
    }
    handler(call, answer);
  });
}

void RunnerMethodChannel::Invoke(const std::string& method, const ui::EncodableValue& arguments) {
  messenger_->Send(name_, ui::StandardMethodCodec::encodeMethodCall({method, arguments}), nullptr);
}

}  // namespace corvane::runner
