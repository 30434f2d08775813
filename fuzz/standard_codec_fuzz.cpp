// The standard message and method codecs on hostile bytes: decoding either
// fails with CodecError or gives a value whose encoding decodes and encodes
// to the same bytes (bytes, not values: NaN differs from itself);
// a method call that does not decode is answered with the error reply.
#include "fuzz/fuzz_check.h"
#include "ui/foundation/fake_loop.h"
#include "ui/services/method_channel.h"

using namespace corvane;
using namespace corvane::ui;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ByteData bytes(data, data + size);
  try {
    EncodableValue v = StandardMessageCodec::decode(bytes);
    ByteData again = StandardMessageCodec::encode(v);
    FUZZ_CHECK(StandardMessageCodec::encode(StandardMessageCodec::decode(again)) == again);
  } catch (const CodecError&) {
  }
  try {
    MethodResult r = StandardMethodCodec::decodeEnvelope(bytes);
    ByteData again = r.success ? StandardMethodCodec::encodeSuccessEnvelope(r.value)
                               : StandardMethodCodec::encodeErrorEnvelope(r.errorCode, r.errorMessage, r.errorDetails);
    MethodResult back = StandardMethodCodec::decodeEnvelope(again);
    ByteData twice = back.success
                         ? StandardMethodCodec::encodeSuccessEnvelope(back.value)
                         : StandardMethodCodec::encodeErrorEnvelope(back.errorCode, back.errorMessage, back.errorDetails);
    FUZZ_CHECK(twice == again);
  } catch (const CodecError&) {
  }
  // Every call is answered: a decoded one by the handler, any other by the
  // coded error reply.
  FakeLoop loop;
  std::optional<MethodCall> handled;
  MethodCallHandler echo = [&](const MethodCall& call) -> Future<EncodableValue> {
    handled = call;
    co_return call.arguments;
  };
  auto answer = answerMethodCall(echo, bytes);
  loop.runUntilIdle();
  FUZZ_CHECK(answer.isComplete());
  std::optional<ByteData> reply = answer.value();
  FUZZ_CHECK(reply.has_value());
  MethodResult r = StandardMethodCodec::decodeEnvelope(*reply);
  if (handled) {
    FUZZ_CHECK(r.success);
    FUZZ_CHECK(StandardMessageCodec::encode(r.value) == StandardMessageCodec::encode(handled->arguments));
  } else {
    FUZZ_CHECK(!r.success && r.errorCode == "bad_call");
  }
  return 0;
}
