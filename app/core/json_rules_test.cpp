#include "app/core/json_rules.h"

#include <gtest/gtest.h>

#include "app/core/text_test_support.h"

#include <boost/json.hpp>

#include <cmath>
#include <limits>
#include <string>

namespace corvane {
namespace {

using namespace json_rules;
namespace json = boost::json;

using corvane::testing::kFace;

json::value parse(const std::string& text) { return json::parse(text); }

TEST(JsonRulesTest, FieldChainsThroughMissingMembers) {
  json::value doc = parse(R"({"a":{"b":1},"n":null,"s":"x"})");
  EXPECT_EQ(field(field(doc, "a"), "b"), json::value(1));
  EXPECT_TRUE(field(field(doc, "missing"), "b").is_null());
  EXPECT_TRUE(field(field(doc, "s"), "b").is_null());
  EXPECT_TRUE(field(doc, "n").is_null());
  EXPECT_TRUE(field(json::value(5), "a").is_null());
}

TEST(JsonRulesTest, TextRulesAtTheirLimits) {
  struct Case {
    const char* rule;
    json::value input;
    std::optional<std::string> expected;
  } cases[] = {
      {"cut", "abcdef", "abc"},
      {"cut", "", std::nullopt},
      {"cut", 7, std::nullopt},
      {"cut", "  a  ", "  a"},
      {"cut", json::value("ab" + kFace), "ab"},
      {"cut", json::value("a" + kFace), "a" + kFace},
      {"plain", "abc", "abc"},
      {"plain", "abcd", std::nullopt},
      {"plain", json::value("a" + kFace), "a" + kFace},
      {"plain", json::value("ab" + kFace), std::nullopt},
      {"plain", "a\tb", std::nullopt},
      {"plain", "a\x7F", std::nullopt},
      {"plain", "", std::nullopt},
      {"plain", nullptr, std::nullopt},
      {"shown", " \ta\nb c ", "a b"},
      {"shown", "\n\t ", std::nullopt},
      {"shown", "", std::nullopt},
      {"shown", "abcdef", "abc"},
      {"shown", json::value(" " + kFace + kFace), kFace},
      {"shown", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " " + json::serialize(c.input));
    std::string rule = c.rule;
    auto got = rule == "cut" ? cutText(c.input, 3) : rule == "plain" ? plainText(c.input, 3) : shownText(c.input, 3);
    EXPECT_EQ(got, c.expected);
  }
}

TEST(JsonRulesTest, PatternSetAndAddressRules) {
  TextPattern word("[a-z]+");
  EXPECT_EQ(matchingText("abc", word, 1, 3), "abc");
  EXPECT_EQ(matchingText("abcd", word, 1, 3), std::nullopt);
  EXPECT_EQ(matchingText("", TextPattern("[a-z]*"), 1, 3), std::nullopt);
  EXPECT_EQ(matchingText("ab\n", word, 1, 3), std::nullopt);
  EXPECT_EQ(matchingText(3, word, 1, 3), std::nullopt);

  EXPECT_EQ(oneOf("fresh", {"shell", "fresh"}), "fresh");
  EXPECT_EQ(oneOf("Fresh", {"shell", "fresh"}), std::nullopt);
  EXPECT_EQ(oneOf(1, {"1"}), std::nullopt);

  struct Case {
    std::string url;
    bool accepted;
  } addresses[] = {
      {"https://example.com/v1", true},
      {"HTTP://example.com", true},
      {"https:/relative-looking", true},
      {"ftp://example.com", false},
      {"example.com", false},
      {"https://exa mple.com", false},
      {"https://example.com/" + std::string(2028, 'a'), true},
      {"https://example.com/" + std::string(2029, 'a'), false},
  };
  for (const Case& c : addresses) {
    SCOPED_TRACE(c.url.substr(0, 40));
    EXPECT_EQ(webAddress(json::value(c.url), 2048).has_value(), c.accepted);
  }
}

TEST(JsonRulesTest, IntegersAreToldFromDoubles) {
  const int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case {
    std::string json;
    int64_t min, max;
    std::optional<int64_t> expected;
  } cases[] = {
      {"5", 0, 10, 5},
      {"0", 0, 10, 0},
      {"10", 0, 10, 10},
      {"11", 0, 10, std::nullopt},
      {"-1", 0, 10, std::nullopt},
      {"5.0", 0, 10, std::nullopt},
      {"5e0", 0, 10, std::nullopt},
      {"12.5", 0, 100, std::nullopt},
      {"\"5\"", 0, 10, std::nullopt},
      {"true", 0, 10, std::nullopt},
      {"9007199254740991", 0, kMaxSafeInteger - 1, 9007199254740991},
      {"9007199254740992", 0, kMaxSafeInteger - 1, std::nullopt},
      {"9223372036854775807", 0, kMax, kMax},
      // Stored unsigned by the parser, beyond any int64 range.
      {"18446744073709551615", 0, kMax, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(integerIn(parse(c.json), c.min, c.max), c.expected);
  }
}

TEST(JsonRulesTest, CountsAreClampedAndTruncated) {
  struct Case {
    json::value input;
    int64_t expected;
  } cases[] = {
      {7, 7},        {7.9, 7},     {-3, 0},         {-0.5, 0},      {1e9, 9999},
      {10000, 9999}, {9999, 9999}, {"5", 0},        {nullptr, 0},   {std::nan(""), 0},
      {std::numeric_limits<double>::infinity(), 9999}, {json::value(std::numeric_limits<uint64_t>::max()), 9999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json::serialize(c.input));
    EXPECT_EQ(clampedCount(c.input, 9999), c.expected);
  }
  EXPECT_EQ(finiteNumber(1.5), 1.5);
  EXPECT_EQ(finiteNumber(3), 3.0);
  EXPECT_EQ(finiteNumber(std::numeric_limits<double>::infinity()), std::nullopt);
  EXPECT_EQ(finiteNumber("1"), std::nullopt);
}

TEST(JsonRulesTest, FlagsTimesAndLists) {
  EXPECT_EQ(flag(true), true);
  EXPECT_EQ(flag(false), false);
  EXPECT_EQ(flag("true"), std::nullopt);
  EXPECT_EQ(flag(1), std::nullopt);
  EXPECT_TRUE(isTrue(true));
  EXPECT_FALSE(isTrue("true"));
  EXPECT_FALSE(isTrue(nullptr));

  EXPECT_TRUE(dateTime("2026-03-01T09:30:00Z"));
  EXPECT_FALSE(dateTime("soon"));
  EXPECT_FALSE(dateTime(1772357400));

  json::value list = parse(R"(["a", 1, "b", null, "c"])");
  EXPECT_EQ(listOf(list, 10, anyString), (std::vector<std::string>{"a", "b", "c"}));
  // The cap counts elements read, kept or not.
  EXPECT_EQ(listOf(list, 3, anyString), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(listOf(json::value("a"), 10, anyString).empty());
}

}  // namespace
}  // namespace corvane
