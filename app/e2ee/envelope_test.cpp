#include "app/e2ee/envelope.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "app/e2ee/base64.h"
#include "app/e2ee/e2ee_test_util.h"
#include "app/e2ee/primitives.h"

namespace corvane {
namespace {

namespace json = boost::json;

TEST(Base64, RoundTripAndRefusals) {
  struct Case {
    Bytes bytes;
    const char* text;
  };
  const Case cases[] = {{{}, ""}, {{'f'}, "Zg=="}, {{'f', 'o'}, "Zm8="}, {{'f', 'o', 'o'}, "Zm9v"},
                        {{0xfb, 0xff}, "+/8="}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(base64Encode(c.bytes), c.text);
    EXPECT_EQ(base64Decode(c.text), c.bytes);
  }
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zh==", "Zm9=", "Zm 9v", "Zm9v\n", "-_8=", "Zg==Zg==", "=Zg="}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(base64Decode(bad).has_value());
  }
}

// Coding works in blocks with a scalar remainder: every length around the
// block sizes, and every byte value in every position, must give what an
// independent encoder gives, writing exactly the bytes the caller owns.
TEST(Base64, AgreesWithAnIndependentEncoderAtEveryLength) {
  std::vector<size_t> lengths(101);
  std::iota(lengths.begin(), lengths.end(), 0);
  lengths.push_back(3 * 256 + 1);
  for (size_t length : lengths) {
    SCOPED_TRACE(length);
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 167 + i / 256 + 13);
    std::string expected(base64EncodedSize(length) + 1, '\0');
    expected.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(expected.data()),
                                                        bytes.data(), static_cast<int>(length))));
    EXPECT_EQ(base64Encode(bytes), expected);
    std::string text(expected.size() + 1, '#');
    base64EncodeInto(bytes, text.data());
    EXPECT_EQ(text, expected + '#');

    ASSERT_EQ(base64DecodedSize(expected), length);
    Bytes decoded(length + 1, 0x5a);
    ASSERT_TRUE(base64DecodeInto(expected, decoded.data()));
    EXPECT_EQ(Bytes(decoded.begin(), decoded.end() - 1), bytes);
    EXPECT_EQ(decoded.back(), 0x5a);
    EXPECT_EQ(base64Decode(expected), bytes);
  }
  EXPECT_FALSE(base64DecodedSize("Zg=").has_value());
}

TEST(Base64, RefusesEveryForeignByteAnywhere) {
  const std::string good = base64Encode(Bytes(48, 0xc3));
  ASSERT_EQ(good.size(), 64u);
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Bytes out(48);
  // Inside the blocks, in the scalar groups after them, and in the last group.
  for (size_t at : {0u, 17u, 47u, 50u, 58u, 61u}) {
    for (int c = 0; c < 256; ++c) {
      if (kAlphabet.find(static_cast<char>(c)) != std::string_view::npos) continue;
      std::string bad = good;
      bad[at] = static_cast<char>(c);
      SCOPED_TRACE(::testing::Message() << "byte " << c << " at " << at);
      EXPECT_FALSE(base64DecodeInto(bad, out.data()));
      EXPECT_FALSE(base64Decode(bad).has_value());
    }
  }
}

TEST(Envelope, JsonObjectOf) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool object;
  };
  const Case cases[] = {
      {"object", utf8Bytes("{\"a\":1}"), true},
      {"list", utf8Bytes("[1]"), false},
      {"number", utf8Bytes("1"), false},
      {"text", utf8Bytes("\"x\""), false},
      {"malformed", utf8Bytes("{\"a\":"), false},
      {"invalid utf-8", Bytes{'{', '"', 0xc3, 0x28, '"', ':', '1', '}'}, false},
      {"empty", Bytes{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(jsonObjectOf(c.bytes).has_value(), c.object);
  }
}

TEST(Envelope, AadLayout) {
  EXPECT_EQ(envelopeAad(1, "agents_list", "", "p", ""), utf8Bytes("1|agents_list||p|"));
  EXPECT_EQ(envelopeAad(1, "message", "s9", "g", "e2"), utf8Bytes("1|message|s9|g|e2"));
}

class EnvelopeTest : public ::testing::Test {
 protected:
  const Bytes key = secureRandomBytes(32);
  const json::value payload = json::parse(R"({"agents":[1,2,"three"],"note":"é"})");
  const json::object sealed = wrapPayload(key, 7, "agents_list", std::string("s1"), payload);
  const json::object& inner() const { return sealed.at("__e2e").as_object(); }
};

TEST_F(EnvelopeTest, WritesExactlyFourMembers) {
  ASSERT_EQ(sealed.size(), 1u);
  std::vector<std::string> keys;
  for (const auto& kv : inner()) keys.emplace_back(kv.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"v", "k", "n", "ct"}));
  EXPECT_EQ(inner().at("v"), 1);
  EXPECT_EQ(inner().at("k"), "p");
  EXPECT_EQ(inner().at("n"), 7);
  EXPECT_TRUE(isWrapped(sealed));
  EXPECT_FALSE(isWrapped(payload));
  EXPECT_EQ(unwrapPayload(key, inner(), "agents_list", std::string("s1")), payload.as_object());
}

TEST_F(EnvelopeTest, AssociatedDataBindsEveryField) {
  auto with = [&](const char* member, json::value v) {
    json::object e = inner();
    e[member] = std::move(v);
    return e;
  };
  struct Case {
    const char* name;
    json::object envelope;
    const char* type;
    std::optional<std::string> session;
  };
  const Case cases[] = {
      {"type changed", inner(), "sessions_list", std::string("s1")},
      {"session moved", inner(), "agents_list", std::string("s2")},
      {"session dropped", inner(), "agents_list", std::nullopt},
      {"kind turned group", with("k", "g"), "agents_list", std::string("s1")},
      {"epoch added", with("epoch", "e1"), "agents_list", std::string("s1")},
      {"version changed", with("v", 2), "agents_list", std::string("s1")},
      {"counter changed", with("n", 8), "agents_list", std::string("s1")},
      {"ct not base64", with("ct", "***"), "agents_list", std::string("s1")},
      {"n not integer", with("n", "7"), "agents_list", std::string("s1")},
      {"n fractional", with("n", 7.0), "agents_list", std::string("s1")},
      {"epoch not text", with("epoch", 3), "agents_list", std::string("s1")},
      {"k missing", [&] { json::object e = inner(); e.erase("k"); return e; }(), "agents_list", std::string("s1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(unwrapPayload(key, c.envelope, c.type, c.session).has_value());
  }
}

// The text is serialised into a buffer that doubles from 512 bytes and is
// sealed in place: around each step (texts of 511 to 513 and 1023 to 1025
// bytes) the sealed bytes must be those of sealing the JSON text on its own.
TEST_F(EnvelopeTest, SealsThePayloadTextExactly) {
  for (size_t length : {0u, 500u, 501u, 502u, 1012u, 1013u, 1014u, 5000u}) {
    SCOPED_TRACE(length);
    const json::value big = json::object{{"text", std::string(length, 'q')}};
    const std::string text = json::serialize(big);
    const json::object wrapped = wrapPayload(key, 3, "agents_list", std::string("s1"), big);
    const Bytes expected = aeadSeal(key, 3, utf8Bytes("1|agents_list|s1|p|"), bytesOf(text));
    EXPECT_EQ(std::string_view(wrapped.at("__e2e").at("ct").as_string()), base64Encode(expected));
  }
}

TEST_F(EnvelopeTest, OpensOnlyObjects) {
  const json::object list = wrapPayload(key, 1, "agents_list", std::nullopt, json::array{1, 2});
  EXPECT_FALSE(unwrapPayload(key, list.at("__e2e").as_object(), "agents_list", std::nullopt).has_value());
}

// JSON has no infinity: a number that parsed to one (1e400) would be written
// as Infinity, which the peer cannot open, so sealing it is refused.
TEST_F(EnvelopeTest, RefusesNumbersJsonCannotWrite) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    json::value payload;
  } cases[] = {
      {"parsed 1e400", json::parse(R"({"size":1e400})")},
      {"negative, deep inside", json::parse(R"({"a":[{"b":[-1e999]}]})")},
      {"infinity at the top", json::value(inf)},
      {"not a number", json::object{{"x", std::numeric_limits<double>::quiet_NaN()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(wrapPayload(key, 1, "agents_list", std::nullopt, c.payload), std::invalid_argument);
  }
  const json::value finite = json::parse(R"({"size":1e300,"list":[1.5,-2]})");
  const json::object ok = wrapPayload(key, 1, "agents_list", std::nullopt, finite);
  EXPECT_EQ(unwrapPayload(key, ok.at("__e2e").as_object(), "agents_list", std::nullopt), finite.as_object());
}

// The sealed frame's text is written directly; it must be exactly what
// serialising the frame with wrapPayload's envelope gives, and open the way
// a peer opens it.
TEST(Envelope, SealedFrameTextIsTheSerialisedSealedFrame) {
  const Bytes key(32, 0x2a);
  struct Case {
    const char* name;
    json::object frame;
    std::optional<std::string> session;
    int64_t n;
  };
  const std::vector<Case> cases = {
      {"payload after type", {{"type", "agents_list"}, {"payload", {{"x", 1}}}}, std::nullopt, 0},
      {"payload first, text to escape",
       {{"payload", {{"text", "quote \" back \\ line \n tab \t \x01 é 😀"}}}, {"type", "agents_list"}, {"id", "r1"}},
       std::nullopt, 9},
      {"no payload", {{"type", "agents_list"}, {"id", 7}}, std::nullopt, 123456789012},
      {"key to escape, session, array payload",
       {{"type", "agents_list"}, {"k\"ey\u0001", true}, {"payload", json::array{1, 2.5, nullptr, -3}}},
       std::string("s1"), 5},
      {"empty payload", {{"type", "agents_list"}, {"payload", json::object{}}}, std::nullopt, 1},
      {"64 KiB payload", {{"type", "agents_list"}, {"payload", {{"text", std::string(65536, 'a')}}}}, std::nullopt, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json::value* payload = c.frame.if_contains("payload");
    json::object sealed = c.frame;
    sealed["payload"] = wrapPayload(key, c.n, "agents_list", c.session, payload ? *payload : json::value());
    const std::string text = sealedFrameText(key, c.n, "agents_list", c.session, c.frame);
    EXPECT_EQ(text, json::serialize(sealed));
    const json::value back = json::parse(text);
    auto opened = unwrapPayload(key, back.at("payload").at("__e2e").as_object(), "agents_list", c.session);
    if (payload && payload->is_object()) {
      EXPECT_EQ(opened, payload->as_object());
    } else {
      EXPECT_FALSE(opened.has_value());
    }
  }
  EXPECT_THROW(sealedFrameText(key, 1, "agents_list", std::nullopt,
                               {{"type", "agents_list"}, {"payload", {{"x", std::numeric_limits<double>::infinity()}}}}),
               std::invalid_argument);
}

// A frame sealed by the earlier way of writing it, as the daemon's peers
// have it on the wire: the text is unchanged and still opens.
TEST(Envelope, SealedFrameTextMatchesTheEarlierWireBytes) {
  const Bytes key(32, 0x2a);
  const json::object frame = {{"type", "agents_list"}, {"payload", {{"agents", json::array{1, "two"}}}}};
  const std::string earlier =
      R"({"type":"agents_list","payload":{"__e2e":{"v":1,"k":"p","n":41,"ct":"P5W2qSCDbk3TpVqz5SYahU1QzZfbOjFlWIO4bTG4CT4ZEeTP"}}})";
  EXPECT_EQ(sealedFrameText(key, 41, "agents_list", std::nullopt, frame), earlier);
  const json::value back = json::parse(earlier);
  EXPECT_EQ(unwrapPayload(key, back.at("payload").at("__e2e").as_object(), "agents_list", std::nullopt),
            frame.at("payload").as_object());
}

TEST(Envelope, SealedSets) {
  struct Case {
    const char* type;
    bool plain;
    bool strict;
  };
  const Case cases[] = {
      {"agents_list", true, true},   {"corvane_devices_list", true, true}, {"pair_plate_get", true, true},
      {"wyl_list", false, true},     {"speaking", false, true},            {"machine_select", false, false},
      {"Agents_list", false, false}, {"", false, false},                   {"e2e_hello", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(sealsDown(c.type, false), c.plain);
    EXPECT_EQ(sealsDown(c.type, true), c.strict);
  }
}

}  // namespace
}  // namespace corvane
