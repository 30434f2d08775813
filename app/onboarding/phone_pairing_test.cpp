#include "app/onboarding/phone_pairing.h"

#include <gtest/gtest.h>

#include <deque>
#include <system_error>

#include "app/http/http_client.h"
#include "app/state/state_test_support.h"
#include "app/ws/ws_frame.h"

namespace corvane {
namespace {

namespace json = boost::json;

TEST(PhonePairCode, SixteenCharactersOfTheAlphabetDrawnEvenly) {
  const std::string code = newPhonePairCode();
  EXPECT_EQ(code.size(), kPhonePairCodeLength);
  EXPECT_EQ(code.find_first_not_of(kPhonePairAlphabet), std::string::npos) << code;
  EXPECT_EQ(code.find_first_of("ILOU01"), std::string::npos) << code;
  // Bytes of 240 and more are drawn again; the rest fall modulo 30.
  std::deque<unsigned char> bytes{240, 255, 0, 29, 30, 239};
  RandomByte next = [&bytes]() -> unsigned char {
    unsigned char b = bytes.empty() ? 1 : bytes.front();
    if (!bytes.empty()) bytes.pop_front();
    return b;
  };
  EXPECT_EQ(newPhonePairCode(next), "A9A9BBBBBBBBBBBB");
}

TEST(PhonePairLink, EncodesTheEmailAndMachineButNotTheCode) {
  EXPECT_EQ(phonePairLink("ABCD", "ann lee@example.com", "mac-1", std::nullopt, "corvane.test"),
            "https://corvane.test/pair#e=ann+lee%40example.com&m=mac-1&c=ABCD");
  EXPECT_EQ(phonePairLink("ABCD", "a@b.c", "m", std::string("h/1"), "corvane.test"),
            "https://corvane.test/pair#e=a%40b.c&m=m&c=ABCD&h=h%2F1");
}

TEST(PhonePairAnswer, TheLocalDaemonsReplies) {
  struct Case {
    int status;
    const char* body;
    const char* answer;
  } cases[] = {
      {200, R"({"label":"  Pixel 8 "})", "PhonePairAnswer.paired(Pixel 8)"},
      {200, R"({"label":"   "})", "PhonePairAnswer.paired(phone)"},
      {200, R"({"label":7})", "PhonePairAnswer.paired(phone)"},
      {200, R"({})", "PhonePairAnswer.paired(phone)"},
      {200, R"({"error":"NO_INTENT"})", "failed(NO_INTENT)"},
      {404, R"({"error":"BUSY"})", "failed(PAIRING_UNAVAILABLE)"},
      {409, R"({"error":"BUSY"})", "failed(BUSY)"},
      {500, R"({})", "failed(HTTP_500)"},
      {502, R"({"error":{"code":"X"}})", "failed(HTTP_502)"},
      {400, R"({"error":""})", "failed(HTTP_400)"},
  };
  for (const Case& c : cases) {
    PairResult reply{json::parse(c.body).as_object(), c.status};
    EXPECT_EQ(phonePairAnswerOf(reply).text(), c.answer) << c.status << " " << c.body;
  }
}

TEST(PhonePairAnswer, ARemoteDaemonsReplies) {
  struct Case {
    const char* reply;
    const char* answer;
  } cases[] = {
      {R"({"ok":true,"label":" iPhone "})", "PhonePairAnswer.paired(iPhone)"},
      {R"({"ok":true})", "PhonePairAnswer.paired(phone)"},
      {R"({"ok":false,"error":"UNSUPPORTED"})", "failed(PAIRING_UNAVAILABLE)"},
      {R"({"ok":false,"error":"EXPIRED"})", "failed(EXPIRED)"},
      {R"({"ok":false})", "failed(null)"},
      {R"({"error":"BACKEND_DOWN"})", "failed(BACKEND_DOWN)"},
  };
  for (const Case& c : cases) EXPECT_EQ(phonePairAnswerOfRelay(json::parse(c.reply).as_object()).text(), c.answer) << c.reply;
}

TEST(PhonePairAnswer, FailedRequestsBecomeErrorCodes) {
  auto http = [](HttpFailureKind kind, std::exception_ptr cause = nullptr) {
    return std::make_exception_ptr(HttpFailure(kind, "x", HttpRequest{}, std::nullopt, cause));
  };
  const auto socket = std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::connection_refused)));
  struct Case {
    std::exception_ptr failure;
    const char* code;
  } local[] = {
      {http(HttpFailureKind::connectionError), "PAIRING_UNAVAILABLE"},
      {http(HttpFailureKind::unknown, socket), "PAIRING_UNAVAILABLE"},
      {http(HttpFailureKind::unknown), "UNREACHABLE"},
      {http(HttpFailureKind::receiveTimeout), "TIMEOUT"},
      {http(HttpFailureKind::connectTimeout), "TIMEOUT"},
      {http(HttpFailureKind::cancelled), "UNREACHABLE"},
      {http(HttpFailureKind::badCertificate), "UNREACHABLE"},
      {std::make_exception_ptr(std::runtime_error("bad reply")), "UNREACHABLE"},
  };
  for (const Case& c : local) EXPECT_EQ(phonePairErrorOf(c.failure), c.code);
  Case remote[] = {
      {std::make_exception_ptr(WsRequestTimeout("phone_pair")), "PAIRING_UNAVAILABLE"},
      {std::make_exception_ptr(WsRequestFailure("phone_pair", "UNSUPPORTED", std::nullopt, {})), "PAIRING_UNAVAILABLE"},
      {std::make_exception_ptr(WsRequestFailure("phone_pair", "RATE_LIMITED", std::nullopt, {})), "RATE_LIMITED"},
      {std::make_exception_ptr(std::runtime_error("gone")), "BACKEND_DOWN"},
  };
  for (const Case& c : remote) EXPECT_EQ(phonePairRelayErrorOf(c.failure), c.code);
}

TEST(PhonePairOverRelay, AskNothingWhenCancelledOrWhenTheMachineCannotPair) {
  state_test::StateFixture state;
  AppNotifier& app = state.make();
  PhonePairRequest pair = phonePairOverRelay(app, "m-elsewhere");
  auto token = std::make_shared<HttpCancelToken>();
  auto notOwned = pair("CODE", token);
  state.loop.runUntilIdle();
  ASSERT_TRUE(notOwned.isComplete());
  EXPECT_EQ(notOwned.value().text(), "failed(BACKEND_DOWN)");
  token->cancel("closed");
  auto cancelled = pair("CODE", token);
  ASSERT_TRUE(cancelled.isComplete());
  EXPECT_EQ(cancelled.value().text(), "failed(CANCELLED)");
}

}  // namespace
}  // namespace corvane
