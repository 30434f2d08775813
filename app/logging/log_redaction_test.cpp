#include "app/logging/log_redaction.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>

namespace corvane {
namespace {

TEST(RedactSecretsInText, Rules) {
  const std::string token40(40, 'A');
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      // Bearer values of 8+ characters; the word and its space are kept as found.
      {"Authorization: Bearer " + token40, "Authorization: Bearer <redacted>"},
      {"authorization: bearer\tabc.def_gh-1", "authorization: bearer\t<redacted>"},
      {"Authorization: Bearer abc", "Authorization: Bearer abc"},
      {"Bearer", "Bearer"},
      // Provider keys at a word boundary.
      {"key sk-abcdefgh12 used", "key sk-<redacted> used"},
      {"task-abcdefgh12", "task-abcdefgh12"},
      {"sk-short", "sk-short"},
      {"SK-abcdefgh12", "SK-abcdefgh12"},
      // Assignments to secret-looking names: values of 6+ characters.
      {"password=hunter2", "password=<redacted>"},
      {"password=abc", "password=abc"},
      {R"({"accessToken": "eyJhbGciOiJIUzI1NiJ9.payload"})", R"({"accessToken": "<redacted>"})"},
      {"DB_PASSWORD = 's3cr3tvalue', next", "DB_PASSWORD = '<redacted>', next"},
      {"x-api-key: abcdef123456", "x-api-key: <redacted>"},
      {"apiKey:abcdef123456}", "apiKey:<redacted>}"},
      {"client_secret=abcdefgh&x=1 next", "client_secret=<redacted> next"},
      {"tokens_used=123456", "tokens_used=<redacted>"},
      {"tokenizer ok", "tokenizer ok"},
      {"mytoken value", "mytoken value"},
      // Query values whose name holds token, key, secret or sig.
      {"GET https://h/x?sig=abc&page=2", "GET https://h/x?sig=<redacted>&page=2"},
      {"/cb?code=1&access_token=zz", "/cb?code=1&access_token=<redacted>"},
      {"/x?page=2&apiKey=", "/x?page=2&apiKey="},
      {"/x?signature=a%2Fb c", "/x?signature=<redacted> c"},
      // A value too short for the assignment rule, redacted by the query rule:
      // a second pass must not take the next parameter with it.
      {"/cb?access_token=abc,d&page=2", "/cb?access_token=<redacted>&page=2"},
      {"x&accessToken\":=F\"e", "x&accessToken\":=<redacted>"},
      // A secret given after a flag that names one, whatever its length.
      {"corvane login --token abc123", "corvane login --token <redacted>"},
      {"corvane remote-password --password 'two words' --json", "corvane remote-password --password <redacted> --json"},
      {"tool --api-key=k1 -v", "tool --api-key=<redacted> -v"},
      {"tool --client-secret \"x y\"", "tool --client-secret <redacted>"},
      // Quoted pieces glued to each other form one argument, as the shell joins them.
      {"tool --secret \"x\"y next", "tool --secret <redacted> next"},
      {"tool --token 'abc'def next", "tool --token <redacted> next"},
      {"tool --token abc'def ghi'jkl next", "tool --token <redacted> next"},
      {"tool --password=\"a b\"'c d' next", "tool --password=<redacted> next"},
      {"tool --token 'unclosed rest", "tool --token <redacted>"},
      {"tool --token --json", "tool --token --json"},
      {"tool --tokenizer fast", "tool --tokenizer fast"},
      {"corvane auth status", "corvane auth status"},
      // Already redacted text stays as it is.
      {"password=<redacted> Bearer <redacted> --token <redacted>", "password=<redacted> Bearer <redacted> --token <redacted>"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(redactSecretsInText(c.in), c.out);
    EXPECT_EQ(redactSecretsInText(redactSecretsInText(c.in)), c.out);
  }
}

TEST(RedactSecretsInText, LongRepetitiveTextsStayLinear) {
  // Inputs that make backtracking patterns quadratic.
  std::string queries(200000, '?');
  std::string words;
  for (int i = 0; i < 40000; ++i) words += "token";
  EXPECT_EQ(redactSecretsInText(queries), queries);
  EXPECT_EQ(redactSecretsInText(words), words);
}

TEST(RedactSecretsInText, HalfAMebibyteOfARepeatedWordIsRedactedInLinearTime) {
  // Whole tool output is redacted before it is split into lines; a rule
  // that rescans the rest of the text at each match takes tens of seconds.
  auto repeat = [](std::string_view unit) {
    std::string s;
    while (s.size() < 512 * 1024) s += unit;
    return s;
  };
  for (std::string_view unit : {"bearer", "Bearer", "bearer-", "sk-", "token", "token=", "?token", " --token", "bearer "}) {
    SCOPED_TRACE(unit);
    std::string text = repeat(unit);
    auto start = std::chrono::steady_clock::now();
    redactSecretsInText(text);
    // A loose bound: it guards against the quadratic scan (minutes), not speed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  }
}

TEST(RedactValue, Rendering) {
  namespace json = boost::json;
  struct Case {
    json::value in;
    std::string out;
  };
  const Case cases[] = {
      {nullptr, "null"},
      {json::parse(R"({"author":"ann","monkey":"x","name":"n1"})"), "{author: <redacted>, monkey: <redacted>, name: n1}"},
      {json::parse(R"({"Session_ID":1,"userEmail":"a@b","cookieJar":[1],"Bearer":2})"),
       "{Session_ID: <redacted>, userEmail: <redacted>, cookieJar: <redacted>, Bearer: <redacted>}"},
      {json::parse(R"({"a":{"b":[1,2,3],"c":[true]},"d":[]})"), "{a: {b: [3 items], c: [1 item]}, d: [0 items]}"},
      {json::parse(R"({"n":42,"f":1.5,"t":true,"z":null})"), "{n: 42, f: 1.5, t: true, z: null}"},
      {json::parse(R"({"note":"password=hunter22"})"), "{note: password=hunter22}"},
      {json::value(std::string(121, 'x')), std::string(120, 'x') + "…"},
      {json::value(std::string(120, 'x')), std::string(120, 'x')},
      {json::object{}, "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(redactValue(c.in), c.out);
  }
}

TEST(SummariseForLog, CutsAt1200Characters) {
  boost::json::object payload;
  // "{k0: xxxx…, k1: …}" well past 1,200 characters.
  for (int i = 0; i < 20; ++i) payload["k" + std::to_string(i)] = std::string(100, 'x');
  std::string summary = summariseForLog(payload);
  EXPECT_EQ(summary.size(), 1200u + std::string("…").size());
  EXPECT_EQ(summary.substr(0, 9), "{k0: xxxx");
  EXPECT_EQ(summary.substr(1200), "…");

  boost::json::object small{{"id", "m1"}, {"token", "t"}};
  EXPECT_EQ(summariseForLog(small), "{id: m1, token: <redacted>}");
}

}  // namespace
}  // namespace corvane
