#include <gtest/gtest.h>

#include "ui/foundation/fake_loop.h"
#include "ui/services/method_channel.h"

namespace corvane::ui {
namespace {

ByteData bytes(std::initializer_list<int> v) {
  ByteData out;
  for (int b : v) out.push_back(uint8_t(b));
  return out;
}

TEST(StandardMessageCodec, FixedBytesPerType) {
  struct Case {
    const char* name;
    EncodableValue value;
    ByteData expected;
  };
  std::vector<Case> cases = {
      {"null", EncodableValue(), bytes({0})},
      {"true", EncodableValue(true), bytes({1})},
      {"false", EncodableValue(false), bytes({2})},
      {"int32", EncodableValue(int32_t(-2)), bytes({3, 0xfe, 0xff, 0xff, 0xff})},
      {"int64", EncodableValue(int64_t(1) << 40), bytes({4, 0, 0, 0, 0, 0, 1, 0, 0})},
      {"float64 padded to 8", EncodableValue(1.5), bytes({6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf8, 0x3f})},
      {"string", EncodableValue("hé"), bytes({7, 3, 'h', 0xc3, 0xa9})},
      {"uint8 list", EncodableValue(std::vector<uint8_t>{1, 2}), bytes({8, 2, 1, 2})},
      {"int32 list padded to 4", EncodableValue(std::vector<int32_t>{7}), bytes({9, 1, 0, 0, 7, 0, 0, 0})},
      {"int64 list padded to 8", EncodableValue(std::vector<int64_t>{1}),
       bytes({10, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0})},
      {"float64 list padded to 8", EncodableValue(std::vector<double>{2.0}),
       bytes({11, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40})},
      {"float32 list padded to 4", EncodableValue(std::vector<float>{1.0f}), bytes({14, 1, 0, 0, 0, 0, 0x80, 0x3f})},
      {"list", EncodableValue(EncodableList{int32_t(1), EncodableValue()}), bytes({12, 2, 3, 1, 0, 0, 0, 0})},
      {"map keeps order", EncodableValue(EncodableMap{{"b", true}, {"a", false}}), bytes({13, 2, 7, 1, 'b', 1, 7, 1, 'a', 2})},
      {"nested float aligns from the message start", EncodableValue(EncodableList{1.0}),
       bytes({12, 1, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StandardMessageCodec::encode(c.value), c.expected);
    EXPECT_EQ(StandardMessageCodec::decode(c.expected), c.value);
  }
}

TEST(StandardMessageCodec, SizesUseOneThreeOrFiveBytes) {
  struct Case {
    size_t length;
    ByteData prefix;
  };
  for (const Case& c : std::vector<Case>{{253, bytes({7, 253})},
                                         {254, bytes({7, 254, 254, 0})},
                                         {65535, bytes({7, 254, 0xff, 0xff})},
                                         {65536, bytes({7, 255, 0, 0, 1, 0})}}) {
    SCOPED_TRACE(c.length);
    ByteData b = StandardMessageCodec::encode(EncodableValue(std::string(c.length, 'x')));
    EXPECT_EQ(ByteData(b.begin(), b.begin() + long(c.prefix.size())), c.prefix);
    EXPECT_EQ(b.size(), c.prefix.size() + c.length);
    EXPECT_EQ(StandardMessageCodec::decode(b).asString()->size(), c.length);
  }
}

TEST(StandardMessageCodec, RoundTripsEveryKind) {
  EncodableValue all = EncodableMap{
      {"null", EncodableValue()}, {"t", true}, {"f", false}, {int32_t(3), int32_t(-7)},
      {"i64", int64_t(-1) << 50}, {"d", -0.25}, {"s", "corvane://x"},
      {"u8", std::vector<uint8_t>{0, 255}}, {"i32", std::vector<int32_t>{-1, 2, 3}},
      {"i64s", std::vector<int64_t>{5}}, {"ds", std::vector<double>{1e300, -2}}, {"fs", std::vector<float>{0.5f}},
      {"list", EncodableList{EncodableList{}, EncodableMap{}, "x"}},
  };
  EXPECT_EQ(StandardMessageCodec::decode(StandardMessageCodec::encode(all)), all);
}

TEST(StandardMessageCodec, MalformedInputIsACodecError) {
  struct Case {
    const char* name;
    ByteData input;
  };
  for (const Case& c : std::vector<Case>{{"unknown type", bytes({5, 0})},
                                         {"truncated int32", bytes({3, 1, 2})},
                                         {"string longer than message", bytes({7, 10, 'a'})},
                                         {"huge list count", bytes({12, 255, 0xff, 0xff, 0xff, 0x7f})},
                                         {"typed list past the end", bytes({9, 200, 0, 0})},
                                         {"trailing bytes", bytes({0, 0})},
                                         {"nesting too deep", [] {
                                            ByteData b(100000, 12);
                                            for (size_t i = 1; i < b.size(); i += 2) b[i] = 1;
                                            return b;
                                          }()}}) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(StandardMessageCodec::decode(c.input), CodecError);
  }
}

TEST(StandardMethodCodec, CallsAndEnvelopes) {
  ByteData call = StandardMethodCodec::encodeMethodCall({"open", EncodableValue(int32_t(1))});
  EXPECT_EQ(call, bytes({7, 4, 'o', 'p', 'e', 'n', 3, 1, 0, 0, 0}));
  EXPECT_EQ(StandardMethodCodec::decodeMethodCall(call), (MethodCall{"open", int32_t(1)}));
  EXPECT_EQ(StandardMethodCodec::encodeSuccessEnvelope(true), bytes({0, 1}));
  ByteData err = StandardMethodCodec::encodeErrorEnvelope("denied", std::nullopt, int32_t(2));
  EXPECT_EQ(err, bytes({1, 7, 6, 'd', 'e', 'n', 'i', 'e', 'd', 0, 3, 2, 0, 0, 0}));
  MethodResult r = StandardMethodCodec::decodeEnvelope(err);
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.errorCode, "denied");
  EXPECT_FALSE(r.errorMessage.has_value());
  EXPECT_EQ(r.errorDetails, EncodableValue(int32_t(2)));
  EXPECT_THROW(StandardMethodCodec::decodeEnvelope(bytes({2})), CodecError);
}

// Two messengers wired back to back: the app side and a platform side.
struct Wire {
  PlatformMessenger app, platform;
  Wire() {
    app.outgoing = [this](const std::string& ch, ByteData m) { return platform.handleIncoming(ch, std::move(m)); };
  }
};

template <class T>
T run(FakeLoop& loop, Future<T> f) {
  loop.runUntilIdle();
  return f.value();
}

TEST(MethodChannels, RepliesErrorsAndMissingHandlers) {
  FakeLoop loop;
  Wire w;
  MethodChannel appSide("corvane/fonts", &w.app);
  MethodChannel platformSide("corvane/fonts", &w.platform);
  platformSide.setMethodCallHandler([](const MethodCall& c) -> Future<EncodableValue> {
    if (c.method == "list") co_return EncodableValue(EncodableList{"Mono"});
    if (c.method == "fail") throw PlatformException("bad", std::string("no fonts"), int32_t(1));
    throw MissingPluginException("corvane/fonts", c.method);
  });
  EXPECT_EQ(run(loop, appSide.invokeMethod("list")), EncodableValue(EncodableList{"Mono"}));
  try {
    run(loop, appSide.invokeMethod("fail"));
    FAIL();
  } catch (const PlatformException& e) {
    EXPECT_EQ(e.code(), "bad");
    EXPECT_EQ(e.message(), std::optional<std::string>("no fonts"));
    EXPECT_EQ(e.details(), EncodableValue(int32_t(1)));
  }
  EXPECT_THROW(run(loop, appSide.invokeMethod("other")), MissingPluginException);
  EXPECT_THROW(run(loop, MethodChannel("corvane/none", &w.app).invokeMethod("x")), MissingPluginException);
  platformSide.setMethodCallHandler(nullptr);
  EXPECT_THROW(run(loop, appSide.invokeMethod("list")), MissingPluginException);
}

TEST(MethodChannels, AnAsyncHandlerRepliesOnceWhenDone) {
  FakeLoop loop;
  Wire w;
  Completer<EncodableValue> later;
  MethodChannel("corvane/status_menu", &w.platform).setMethodCallHandler([&](const MethodCall&) { return later.future(); });
  Future<EncodableValue> r = MethodChannel("corvane/status_menu", &w.app).invokeMethod("set");
  loop.runUntilIdle();
  EXPECT_FALSE(r.isComplete());
  later.complete(EncodableValue("done"));
  loop.runUntilIdle();
  EXPECT_EQ(r.value(), EncodableValue("done"));
}

}  // namespace
}  // namespace corvane::ui
