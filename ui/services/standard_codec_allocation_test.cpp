// Memory a hostile message can make the decoder take. Counts what this
// thread allocates through operator new while metering is on, and can make
// large allocations fail the way they do on a machine short of memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <new>

#include "ui/foundation/fake_loop.h"
#include "ui/services/method_channel.h"

namespace {

thread_local bool metering = false;
thread_local size_t meteredBytes = 0;
thread_local size_t failAbove = std::numeric_limits<size_t>::max();

}  // namespace

// Kept out of line: inlined, GCC pairs the free() with operator new and warns.
[[gnu::noinline]] void* operator new(size_t n) {
  if (metering) {
    if (n > failAbove) throw std::bad_alloc();
    meteredBytes += n;
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace corvane::ui {
namespace {

struct Meter {
  explicit Meter(size_t limit = std::numeric_limits<size_t>::max()) {
    meteredBytes = 0;
    failAbove = limit;
    metering = true;
  }
  ~Meter() {
    metering = false;
    failAbove = std::numeric_limits<size_t>::max();
  }
};

TEST(StandardMessageCodecMemory, NestedListsClaimingEveryByteTakeMemoryForWhatIsThere) {
  // 250 nested lists, each claiming as many elements as bytes remain, then
  // nulls to 64 KiB: the message ends before the claims are met.
  const size_t size = 64 * 1024;
  ByteData message;
  for (int level = 0; level < 250; ++level) {
    uint32_t claim = uint32_t(size - message.size() - 6);
    message.push_back(12);
    message.push_back(255);
    for (int i = 0; i < 4; ++i) message.push_back(uint8_t(claim >> (8 * i)));
  }
  message.resize(size, 0);
  size_t used = 0;
  {
    Meter meter;
    EXPECT_THROW(StandardMessageCodec::decode(message), CodecError);
    used = meteredBytes;
  }
  // The nulls that are there cost a few megabytes; reserving every claim
  // costs hundreds.
  EXPECT_LT(used, 200 * size);
}

TEST(StandardMessageCodecMemory, AFailedAllocationWhileDecodingACallGivesTheErrorReply) {
  FakeLoop loop;
  bool handled = false;
  MethodCallHandler handler = [&](const MethodCall&) -> Future<EncodableValue> {
    handled = true;
    co_return EncodableValue();
  };
  ByteData call = StandardMethodCodec::encodeMethodCall({"open", EncodableValue(std::string(1 << 20, 'x'))});
  std::optional<ByteData> reply;
  {
    Meter meter(512 * 1024);
    auto answer = answerMethodCall(handler, std::move(call));
    loop.runUntilIdle();
    reply = answer.value();
  }
  EXPECT_FALSE(handled);
  ASSERT_TRUE(reply);
  MethodResult result = StandardMethodCodec::decodeEnvelope(*reply);
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.errorCode, "bad_call");
}

}  // namespace
}  // namespace corvane::ui
