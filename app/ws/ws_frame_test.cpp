#include "app/ws/ws_frame.h"

#include <gtest/gtest.h>

#include <set>

#include "app/ws/web_socket_codec.h"

namespace corvane {
namespace {

TEST(RequestId, PrefixAndThirtyTwoLowerHexDigits) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    std::string id = newRequestId();
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id.substr(0, 4), "dsk_");
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 4), std::string::npos);
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(WorthLogging, QuietTypesAndPrefixes) {
  struct Case {
    const char* type;
    bool logged;
  };
  const Case cases[] = {
      {"agents_list", true},         {"terminal_output", false},   {"ping", false},
      {"pair", false},               {"pair_result", false},       {"pairing", true},
      {"phone_pair_start", false},   {"connectors", false},        {"connectors_list", false},
      {"route_open", false},         {"observer_hello", false},    {"corvane_share_list", false},
      {"super_tabs_changed", false}, {"app_selection_result", false}, {"git_project_info_result", false},
      {"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(worthLogging(c.type), c.logged);
  }
}

TEST(RequestFailure, FieldsFromTheReply) {
  struct Case {
    const char* frame;
    std::string type;
    std::string error;
    std::optional<std::string> detail;
    std::string text;
  };
  const Case cases[] = {
      {R"({"type":"x_result","payload":{"error":"NOPE","detail":"why"}})", "x_result", "NOPE", "why", "x_result: NOPE — why"},
      {R"({"payload":{"error":"NOPE","detail":""}})", "unknown_result", "NOPE", std::nullopt, "unknown_result: NOPE"},
      {R"({"type":"x","payload":{"error":{"code":7},"detail":5}})", "x", R"({"code":7})", std::nullopt, R"(x: {"code":7})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    auto frame = decodeOrNull(c.frame)->as_object();
    auto f = WsRequestFailure::fromReply(frame, frame.at("payload").as_object());
    EXPECT_EQ(f.type(), c.type);
    EXPECT_EQ(f.error(), c.error);
    EXPECT_EQ(f.detail(), c.detail);
    EXPECT_EQ(f.what(), c.text);
    EXPECT_TRUE(f.payload().contains("error"));
  }
  EXPECT_TRUE(expectedRefusal(std::make_exception_ptr(WsRequestFailure("t", "GUEST_NOT_ALLOWED", std::nullopt, {}))));
  EXPECT_FALSE(expectedRefusal(std::make_exception_ptr(WsRequestFailure("t", "OTHER", std::nullopt, {}))));
  EXPECT_FALSE(expectedRefusal(std::make_exception_ptr(WsRequestTimeout("t"))));
  EXPECT_STREQ(WsRequestTimeout("agents_list").what(), "WS request timed out: agents_list");
}

TEST(RedactForLog, DroppedFramesShowNoSecrets) {
  std::string line = redactForLog(R"({"name":"a","accessToken":"s3cret","nested":{"password":"p"}})");
  EXPECT_EQ(line.find("s3cret"), std::string::npos);
  EXPECT_EQ(line.find("\"p\""), std::string::npos);
  EXPECT_NE(line.find("name"), std::string::npos);
  std::string many = "{";
  for (int i = 0; i < 500; ++i) many += std::string(i ? "," : "") + "\"k" + std::to_string(i) + "\":\"ab\"";
  std::string cut = redactForLog(many + "}");
  EXPECT_EQ(utf16Length(cut), 1201u);
  EXPECT_EQ(cut.substr(cut.size() - 3), "…");
  EXPECT_EQ(redactForLog("not json at all"), "(15 bytes, not JSON)");
}

TEST(WebSocketCodec, RoundTripsAndLimits) {
  std::array<uint8_t, 4> mask{1, 2, 3, 4};
  // Server frames are unmasked: build them by hand.
  auto serverFrame = [](int opcode, const std::string& payload, bool fin = true) {
    std::string f;
    f += static_cast<char>((fin ? 0x80 : 0) | opcode);
    if (payload.size() < 126) {
      f += static_cast<char>(payload.size());
    } else {
      f += static_cast<char>(126);
      f += static_cast<char>(payload.size() >> 8);
      f += static_cast<char>(payload.size() & 0xFF);
    }
    return f + payload;
  };
  WebSocketCodec codec(1024);
  std::string stream = serverFrame(1, "hel", false) + serverFrame(9, "p") + serverFrame(0, "lo") +
                       serverFrame(2, std::string(300, 'b')) + serverFrame(8, WebSocketCodec::closePayload(4403, "why"));
  std::vector<WebSocketCodec::Event> events;
  for (char c : stream) {
    for (auto& e : codec.feed(std::string(1, c))) events.push_back(e);
  }
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].kind, WebSocketCodec::Event::ping);
  EXPECT_EQ(events[1].data, "hello");
  EXPECT_TRUE(events[2].binary);
  EXPECT_EQ(events[2].data.size(), 300u);
  EXPECT_EQ(events[3].kind, WebSocketCodec::Event::close);
  EXPECT_EQ(events[3].closeCode, 4403);
  EXPECT_EQ(events[3].closeReason, "why");

  WebSocketCodec small(10);
  auto big = small.feed(serverFrame(1, std::string(11, 'x')));
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(big[0].kind, WebSocketCodec::Event::failure);
  EXPECT_EQ(big[0].closeCode, 1009);
  WebSocketCodec masked(10);
  std::string clientFrame = WebSocketCodec::encode(WebSocketCodec::kText, "hi", mask);
  EXPECT_EQ(clientFrame, std::string("\x81\x82\x01\x02\x03\x04") + static_cast<char>('h' ^ 1) + static_cast<char>('i' ^ 2));
  EXPECT_EQ(masked.feed(clientFrame)[0].closeCode, 1002);  // servers never mask
}

// A continuation frame whose 64-bit length nears 2^64 must hit the message
// cap, not wrap past it, whether the stream arrives whole or byte by byte.
TEST(WebSocketCodec, HugeContinuationLengthHitsTheCap) {
  for (uint64_t len : {~uint64_t(0), ~uint64_t(0) - 1, ~uint64_t(0) - 9, uint64_t(1) << 63}) {
    SCOPED_TRACE(len);
    std::string stream = std::string("\x01\x02", 2) + "ab";  // text fragment, not final
    stream += static_cast<char>(0x80);                          // final continuation
    stream += static_cast<char>(127);
    for (int i = 7; i >= 0; --i) stream += static_cast<char>((len >> (8 * i)) & 0xFF);
    stream += "trailing bytes";
    for (bool whole : {true, false}) {
      SCOPED_TRACE(whole ? "whole" : "byte by byte");
      WebSocketCodec codec(1024);
      std::vector<WebSocketCodec::Event> events;
      if (whole) {
        events = codec.feed(stream);
      } else {
        for (char c : stream) {
          for (auto& e : codec.feed(std::string(1, c))) events.push_back(e);
        }
      }
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].kind, WebSocketCodec::Event::failure);
      EXPECT_EQ(events[0].closeCode, 1009);
    }
  }
}

}  // namespace
}  // namespace corvane
