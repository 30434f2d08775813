#include "app/e2ee/terminal_cipher.h"

#include <gtest/gtest.h>

#include "app/core/wire_counter.h"
#include "app/e2ee/e2ee_labels.h"
#include "app/e2ee/e2ee_test_util.h"
#include "app/e2ee/primitives.h"

namespace corvane {
namespace {

class TerminalCipherTest : public ::testing::Test {
 protected:
  testing::TestTerminalCodec codec;
  const Bytes key = secureRandomBytes(32);
  TerminalBinaryFrame frame{.kind = TerminalBinaryKind::output, .payload = utf8Bytes("hello"), .compressed = true,
                            .requestId = std::string("r1")};
  Bytes sealed = *sealTerminalBinary(key, 42, frame, codec);
};

TEST_F(TerminalCipherTest, HeaderLayoutAndRoundTrip) {
  const Bytes plain = *codec.encodeTerminalPlain(frame);
  ASSERT_EQ(sealed.size(), plain.size() + 36);
  EXPECT_EQ(hexOf(ByteView(sealed).first(20)),
            "4356544d" "03" + hexOf(Bytes{terminalKindCode(frame.kind)}) + "03" "00" "000000000000002a" +
                hexOf(Bytes{0, 0, 0, static_cast<uint8_t>(plain.size() + 16)}));
  const auto opened = openTerminalBinary(key, sealed, codec);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->counter, 42);
  EXPECT_EQ(opened->frame, frame);

  TerminalBinaryFrame bare{.kind = TerminalBinaryKind::input};
  const Bytes s = *sealTerminalBinary(key, 0, bare, codec);
  EXPECT_EQ(s[6], 0);
  EXPECT_EQ(openTerminalBinary(key, s, codec)->frame, bare);
}

TEST_F(TerminalCipherTest, EveryHeaderByteIsBound) {
  for (size_t i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    Bytes m = sealed;
    m[i] ^= 0x01;
    EXPECT_FALSE(openTerminalBinary(key, m, codec).has_value());
  }
}

TEST_F(TerminalCipherTest, RefusesBadMessages) {
  auto setCounterHigh = [&](uint32_t high) {
    Bytes m = sealed;
    m[8] = static_cast<uint8_t>(high >> 24);
    m[9] = static_cast<uint8_t>(high >> 16);
    m[10] = static_cast<uint8_t>(high >> 8);
    m[11] = static_cast<uint8_t>(high);
    return m;
  };
  auto withByte = [&](size_t at, uint8_t v) {
    Bytes m = sealed;
    m[at] = v;
    return m;
  };
  Bytes longer = sealed;
  longer.push_back(0);
  struct Case {
    const char* name;
    Bytes message;
  };
  const Case cases[] = {
      {"35 bytes", Bytes(sealed.begin(), sealed.begin() + 35)},
      {"unknown kind", withByte(5, 0)},
      {"kind 8", withByte(5, 8)},
      {"counter 2^53", setCounterHigh(0x200000)},
      {"trailing byte", longer},
      {"length below tag", [&] {
         Bytes m(36, 0);
         std::copy(sealed.begin(), sealed.begin() + 16, m.begin());
         m[19] = 15;
         return m;
       }()},
      {"other key", sealed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes& k = std::string_view(c.name) == "other key" ? secureRandomBytes(32) : key;
    EXPECT_FALSE(openTerminalBinary(k, c.message, codec).has_value());
  }
}

TEST_F(TerminalCipherTest, SizeLimitsPerKind) {
  struct Case {
    TerminalBinaryKind kind;
    size_t limit;
  };
  const Case cases[] = {
      {TerminalBinaryKind::pasteFile, 20971520}, {TerminalBinaryKind::imagePaste, 8388608},
      {TerminalBinaryKind::paste, 6291456},      {TerminalBinaryKind::input, 524288},
      {TerminalBinaryKind::output, 524288},      {TerminalBinaryKind::keyframe, 524288},
      {TerminalBinaryKind::sync, 524288},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(terminalSealedLimit(c.kind), c.limit);
    // The test codec adds one byte before the body; the tag adds 16.
    TerminalBinaryFrame f{.kind = c.kind, .payload = Bytes(c.limit - 16 - 1, 'x')};
    const auto atLimit = sealTerminalBinary(key, 1, f, codec);
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(atLimit->size(), 20 + c.limit);
    EXPECT_TRUE(openTerminalBinary(key, *atLimit, codec));
    f.payload.push_back('x');
    EXPECT_FALSE(sealTerminalBinary(key, 1, f, codec));
  }
  // A peer's length field over the kind's limit is refused before opening.
  Bytes forged(20 + 524288 + 1, 0);
  std::copy(sealed.begin(), sealed.begin() + 16, forged.begin());
  const uint32_t len = 524288 + 1;
  forged[16] = static_cast<uint8_t>(len >> 24);
  forged[17] = static_cast<uint8_t>(len >> 16);
  forged[18] = static_cast<uint8_t>(len >> 8);
  forged[19] = static_cast<uint8_t>(len);
  EXPECT_FALSE(openTerminalBinary(key, forged, codec));
}

TEST_F(TerminalCipherTest, CounterRangeAndInvalidFrames) {
  EXPECT_TRUE(sealTerminalBinary(key, kMaxWireCounter, frame, codec));
  EXPECT_EQ(openTerminalBinary(key, *sealTerminalBinary(key, kMaxWireCounter, frame, codec), codec)->counter,
            kMaxWireCounter);
  EXPECT_FALSE(sealTerminalBinary(key, kMaxWireCounter + 1, frame, codec));
  EXPECT_FALSE(sealTerminalBinary(key, -1, frame, codec));
  TerminalBinaryFrame invalid{.kind = TerminalBinaryKind::input, .payload = Bytes{0xff}};
  EXPECT_FALSE(sealTerminalBinary(key, 1, invalid, codec));
}

TEST(TerminalKey, DerivedWithLabel) {
  const Bytes k(32, 9);
  EXPECT_EQ(deriveTerminalBinaryKey(k), hkdfSha256(k, bytesOf(e2ee_labels::kTerminalKeyLabel), 32));
  EXPECT_NE(deriveTerminalBinaryKey(k), k);
}

}  // namespace
}  // namespace corvane
