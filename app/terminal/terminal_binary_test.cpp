#include "app/terminal/terminal_binary.h"

#include <gtest/gtest.h>

#include "app/terminal/terminal_test_support.h"

namespace corvane {
namespace {

namespace json = boost::json;

TerminalBinaryFrame frameOf(TerminalBinaryKind kind, Bytes payload = {}) {
  TerminalBinaryFrame f{.kind = kind, .streamId = kTestStreamId, .seq = 5, .payload = std::move(payload)};
  if (kind == TerminalBinaryKind::keyframe) {
    f.cols = 80;
    f.rows = 24;
  }
  return f;
}

TEST(TerminalBinary, StreamIdForms) {
  struct Case {
    std::string text;
    bool encodes;
  };
  const Case cases[] = {
      {kTestStreamId, true},
      {"0123ABCD-4567-89EF-0123-456789ABCDEF", true},
      {"0123abcd456789ef0123456789abcdef", true},
      {"0123abcd456789ef0123456789abcde", false},    // 31 digits
      {"0123abcd456789ef0123456789abcdef0", false},  // 33 digits
      {"0123abcd456789ef0123456789abcdeg", false},
      {"", false},
  };
  const Bytes expected = *terminalStreamIdBytes(kTestStreamId);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto bytes = terminalStreamIdBytes(c.text);
    EXPECT_EQ(bytes.has_value(), c.encodes);
    if (bytes) {
      EXPECT_EQ(*bytes, expected);
      EXPECT_EQ(terminalStreamIdText(*bytes), kTestStreamId);
    }
  }
}

// Frames the encoder accepts or refuses, each accepted one decoding to itself.
TEST(TerminalBinary, EncodeAcceptsAndRefuses) {
  struct Case {
    const char* name;
    TerminalBinaryFrame frame;
    bool encodes;
  };
  auto with = [](TerminalBinaryFrame f, auto change) {
    change(f);
    return f;
  };
  using K = TerminalBinaryKind;
  const Case cases[] = {
      {"output", frameOf(K::output, utf8Bytes("hi")), true},
      {"seq 2^53-1", with(frameOf(K::output), [](auto& f) { f.seq = kTerminalMaxSeq; }), true},
      {"seq 2^53", with(frameOf(K::output), [](auto& f) { f.seq = kTerminalMaxSeq + 1; }), false},
      {"seq -1", with(frameOf(K::output), [](auto& f) { f.seq = -1; }), false},
      {"bad stream id", with(frameOf(K::output), [](auto& f) { f.streamId = "abc"; }), false},
      {"keyframe", frameOf(K::keyframe, utf8Bytes("x")), true},
      {"keyframe 0 cols", with(frameOf(K::keyframe), [](auto& f) { f.cols = 0; }), false},
      {"keyframe without rows", with(frameOf(K::keyframe), [](auto& f) { f.rows.reset(); }), false},
      {"keyframe 65536 rows", with(frameOf(K::keyframe), [](auto& f) { f.rows = 65536; }), false},
      {"keyframe 65535 cols", with(frameOf(K::keyframe), [](auto& f) { f.cols = 65535; }), true},
      {"compressed keyframe", with(frameOf(K::keyframe), [](auto& f) { f.compressed = true; }), true},
      {"sync empty", frameOf(K::sync), true},
      {"sync with a byte", frameOf(K::sync, Bytes{1}), false},
      {"compressed input", with(frameOf(K::input), [](auto& f) { f.compressed = true; }), false},
      {"compressed paste", with(frameOf(K::paste), [](auto& f) { f.compressed = true; }), false},
      {"compressed sync", with(frameOf(K::sync), [](auto& f) { f.compressed = true; }), false},
      {"compressed image", with(frameOf(K::imagePaste), [](auto& f) { f.compressed = true; }), false},
      {"compressed file", with(frameOf(K::pasteFile), [](auto& f) { f.compressed = true; }), false},
      {"input id 128", with(frameOf(K::input, utf8Bytes("ls")), [](auto& f) { f.requestId = std::string(128, 'a'); }),
       true},
      {"input id 129", with(frameOf(K::input), [](auto& f) { f.requestId = std::string(129, 'a'); }), false},
      {"input id with space", with(frameOf(K::input), [](auto& f) { f.requestId = "a b"; }), false},
      {"input id empty", with(frameOf(K::input), [](auto& f) { f.requestId = ""; }), false},
      {"paste id", with(frameOf(K::paste, utf8Bytes("p")), [](auto& f) { f.requestId = "r_1-x"; }), true},
      {"output id", with(frameOf(K::output), [](auto& f) { f.requestId = "r1"; }), false},
      {"image id", with(frameOf(K::imagePaste), [](auto& f) { f.requestId = "r1"; }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto local = encodeTerminalLocal(c.frame);
    EXPECT_EQ(encodeTerminalPlain(c.frame).has_value(), c.encodes);
    ASSERT_EQ(local.has_value(), c.encodes);
    if (local) {
      EXPECT_EQ(decodeTerminalLocal(*local), c.frame);
    }
  }
}

TEST(TerminalBinary, PlainLayout) {
  TerminalBinaryFrame key = frameOf(TerminalBinaryKind::keyframe, utf8Bytes("AB"));
  key.seq = (int64_t{1} << 32) + 2;
  key.cols = 0x0102;
  key.rows = 0x0304;
  EXPECT_EQ(hexOf(*encodeTerminalLocal(key)),
            "4356544c" "01" "03" "00" "00" "0000001e"
            "0123abcd456789ef0123456789abcdef" "0000000100000002" "0102" "0304" "4142");
  TerminalBinaryFrame in = frameOf(TerminalBinaryKind::input, utf8Bytes("x"));
  in.requestId = "ab";
  EXPECT_EQ(hexOf(*encodeTerminalLocal(in)),
            "4356544c" "01" "01" "02" "00" "0000001c"
            "0123abcd456789ef0123456789abcdef" "0000000000000005" "02" "6162" "78");
}

TEST(TerminalBinary, PlainLimitsPerKind) {
  struct Case {
    TerminalBinaryKind kind;
    size_t limit;
  };
  const Case cases[] = {
      {TerminalBinaryKind::input, 524288},    {TerminalBinaryKind::output, 524288},
      {TerminalBinaryKind::keyframe, 524288}, {TerminalBinaryKind::paste, 6291456},
      {TerminalBinaryKind::imagePaste, 8388608}, {TerminalBinaryKind::pasteFile, 20971520},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(terminalPlainLimit(c.kind), c.limit);
    const size_t header = c.kind == TerminalBinaryKind::keyframe ? 28 : 24;
    TerminalBinaryFrame f = frameOf(c.kind, Bytes(c.limit - header, 'x'));
    const auto atLimit = encodeTerminalLocal(f);
    ASSERT_TRUE(atLimit);
    EXPECT_TRUE(decodeTerminalLocal(*atLimit));
    f.payload.push_back('x');
    EXPECT_FALSE(encodeTerminalLocal(f));
    // A message claiming one byte over the limit is refused by its header.
    Bytes over = *atLimit;
    over.push_back('x');
    const uint32_t length = static_cast<uint32_t>(c.limit + 1);
    over[8] = static_cast<uint8_t>(length >> 24);
    over[9] = static_cast<uint8_t>(length >> 16);
    over[10] = static_cast<uint8_t>(length >> 8);
    over[11] = static_cast<uint8_t>(length);
    EXPECT_FALSE(decodeTerminalLocal(over));
  }
}

TEST(TerminalBinary, DecodeRefuses) {
  const Bytes good = *encodeTerminalLocal(frameOf(TerminalBinaryKind::output, utf8Bytes("hello")));
  auto withByte = [&](size_t at, uint8_t v) {
    Bytes m = good;
    m[at] = v;
    return m;
  };
  auto sync = [](Bytes extra, uint8_t flags = 0) {
    Bytes m = *encodeTerminalLocal(frameOf(TerminalBinaryKind::sync));
    m.insert(m.end(), extra.begin(), extra.end());
    m[6] = flags;
    m[11] = static_cast<uint8_t>(m.size() - 12);
    return m;
  };
  auto input = [](uint8_t flags, Bytes tail) {
    Bytes m = {'C', 'V', 'T', 'L', 1, 1, flags, 0, 0, 0, 0, 0};
    const Bytes plain = *encodeTerminalPlain(frameOf(TerminalBinaryKind::input));
    m.insert(m.end(), plain.begin(), plain.end());
    m.insert(m.end(), tail.begin(), tail.end());
    m[11] = static_cast<uint8_t>(m.size() - 12);
    return m;
  };
  const Bytes shortBy1(good.begin(), good.end() - 1);
  Bytes seqTooBig = good;
  seqTooBig[12 + 16] = 0x00;
  seqTooBig[12 + 17] = 0x20;  // high word 2^21: sequence 2^53
  struct Case {
    const char* name;
    Bytes message;
  };
  const Case cases[] = {
      {"11 bytes", Bytes(good.begin(), good.begin() + 11)},
      {"declared length one more than follows", shortBy1},
      {"trailing byte", [&] {
         Bytes m = good;
         m.push_back(0);
         return m;
       }()},
      {"bad magic", withByte(0, 'X')},
      {"version 2", withByte(4, 2)},
      {"kind 0", withByte(5, 0)},
      {"kind 8", withByte(5, 8)},
      {"reserved 1", withByte(7, 1)},
      {"flags 4", withByte(6, 4)},
      {"request id on output", withByte(6, 2)},
      {"compressed input", input(1, {})},
      {"sequence 2^53", seqTooBig},
      {"sync with a byte", sync({1})},
      {"compressed sync", sync({}, 1)},
      {"plain shorter than header", [] {
         Bytes m = {'C', 'V', 'T', 'L', 1, 2, 0, 0, 0, 0, 0, 23};
         m.resize(12 + 23);
         return m;
       }()},
      {"request id length 0", input(2, {})},  // byte 24 holds nothing
      {"request id length 0 byte", input(2, {0})},
      {"request id length 129", input(2, [] {
         Bytes b{129};
         b.resize(130, 'a');
         return b;
       }())},
      {"request id longer than frame", input(2, {5, 'a', 'b'})},
      {"request id with space", input(2, {2, 'a', ' '})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decodeTerminalLocal(c.message).has_value());
  }
  const auto back = decodeTerminalLocal(input(2, {2, 'a', 'b', 'z'}));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->requestId, "ab");
  EXPECT_EQ(back->payload, utf8Bytes("z"));
}

TEST(TerminalBinary, ClientDescriptorFromJson) {
  struct Case {
    const char* name;
    json::value value;
    std::optional<TerminalClientDescriptor> expected;
  };
  const std::string name129(129, 'n');
  const Case cases[] = {
      {"plain", json::object{{"kind", "desktop"}, {"name", "Laptop"}},
       TerminalClientDescriptor{"desktop", "Laptop", std::nullopt}},
      {"cleaned and trimmed", json::object{{"kind", "web"}, {"name", "  a\tb\x7f "}},
       TerminalClientDescriptor{"web", "a b", std::nullopt}},
      {"129 characters", json::object{{"kind", "web"}, {"name", " " + name129 + "\n"}},
       TerminalClientDescriptor{"web", name129, std::nullopt}},
      {"130 characters", json::object{{"kind", "web"}, {"name", name129 + "n"}}, std::nullopt},
      {"blank name", json::object{{"kind", "web"}, {"name", "\x01 "}}, std::nullopt},
      {"upper-case kind", json::object{{"kind", "Desktop"}, {"name", "x"}}, std::nullopt},
      {"kind of 17", json::object{{"kind", std::string(17, 'a')}, {"name", "x"}}, std::nullopt},
      {"machine id", json::object{{"kind", "cli"}, {"name", "x"}, {"machineId", "0123456789abcdef"}},
       TerminalClientDescriptor{"cli", "x", std::string("0123456789abcdef")}},
      {"null machine id", json::object{{"kind", "cli"}, {"name", "x"}, {"machineId", nullptr}},
       TerminalClientDescriptor{"cli", "x", std::nullopt}},
      {"upper-case machine id", json::object{{"kind", "cli"}, {"name", "x"}, {"machineId", "0123456789ABCDEF"}},
       std::nullopt},
      {"short machine id", json::object{{"kind", "cli"}, {"name", "x"}, {"machineId", "0123"}}, std::nullopt},
      {"not an object", json::value("desktop"), std::nullopt},
      {"name not text", json::object{{"kind", "cli"}, {"name", 5}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TerminalClientDescriptor::fromJson(c.value), c.expected);
  }
}

TEST(TerminalBinary, ClientDescriptorLabelAndJson) {
  const TerminalClientDescriptor d{"desktop", "Office", std::string("0123456789abcdef")};
  EXPECT_EQ(json::serialize(d.toJson()), R"({"kind":"desktop","name":"Office","machineId":"0123456789abcdef"})");
  EXPECT_EQ(TerminalClientDescriptor::fromJson(d.toJson()), d);
  EXPECT_EQ(d.label([](const std::string&) { return std::optional<std::string>(" Studio "); }), "Studio");
  EXPECT_EQ(d.label([](const std::string&) { return std::optional<std::string>("  "); }), "Office");
  EXPECT_EQ(d.label([](const std::string&) { return std::nullopt; }), "Office");
}

TEST(TerminalBinary, CodecServesTheSealedEnvelope) {
  const TerminalBinaryCodec codec;
  const TerminalBinaryFrame f = frameOf(TerminalBinaryKind::keyframe, utf8Bytes("screen"));
  const Bytes plain = *codec.encodeTerminalPlain(f);
  EXPECT_EQ(codec.decodeTerminalPlain(f.kind, terminalFrameFlags(f), plain), f);
}

}  // namespace
}  // namespace corvane
