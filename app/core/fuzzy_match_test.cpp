#include "app/core/fuzzy_match.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane {
namespace {

TEST(FuzzyMatchTest, WordStarts) {
  struct Case {
    std::u16string text;  // the character before index 1 is text[0]
    bool starts;
  } cases[] = {
      {u" a", true},  {u"-a", true}, {u"/a", true},  {u"\u00A0a", true}, {u"\u00B7a", true},
      {u"\u2014a", true}, {u"aa", false}, {u"1a", false}, {u"\u00E9a", false}, {u"\u4E2Da", false},
      {u"\u00BFa", true},
  };
  for (const Case& c : cases) EXPECT_EQ(startsWord(c.text, 1), c.starts) << int(c.text[0]);
  EXPECT_TRUE(startsWord(u"abc", 0));
  // After a character outside the basic plane (its trail surrogate).
  EXPECT_TRUE(startsWord(u"\U0001F600a", 2));
}

TEST(FuzzyMatchTest, WordStartIndexes) {
  struct Case {
    std::u16string text;
    std::u16string query;
    int start;
    int index;
  } cases[] = {
      {u"foobar bar", u"bar", 0, 7}, {u"foobar", u"bar", 0, -1}, {u"bar bar", u"bar", 1, 4},
      {u"abc", u"", 7, 3},           {u"abc", u"", -2, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(wordStartIndexOf(c.text, c.query, c.start), c.index);
}

TEST(FuzzyMatchTest, SubsequenceSpreads) {
  struct Case {
    std::u16string text;
    std::u16string query;
    int from;
    std::optional<int> spread;
    std::vector<std::pair<int, int>> ranges;
  } cases[] = {
      {u"abcde", u"ace", 0, 4, {{0, 1}, {2, 3}, {4, 5}}},
      {u"abcde", u"aec", 0, std::nullopt, {}},
      {u"abcde", u"", 0, 0, {}},
      {u"abab", u"ab", 1, 1, {{2, 3}, {3, 4}}},
      {u"x\U0001F600y", u"\U0001F600y", 0, 2, {{1, 3}, {3, 4}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, int>> ranges;
    auto spread =
        subsequenceSpread(c.text, c.query, {.from = c.from, .onMatch = [&](int s, int e) { ranges.emplace_back(s, e); }});
    EXPECT_EQ(spread, c.spread);
    EXPECT_EQ(ranges, c.ranges);
  }
}

TEST(FuzzyMatchTest, WordSubsequenceSpreads) {
  struct Case {
    std::u16string text;
    std::u16string query;
    std::optional<int> spread;
    std::vector<std::pair<int, int>> ranges;
  } cases[] = {
      {u"x abc", u"abc", 2, {{2, 3}, {3, 4}, {4, 5}}},
      {u"xabc", u"abc", std::nullopt, {}},
      {u"a b c", u"abc", 4, {{0, 1}, {2, 3}, {4, 5}}},
      {u"a          bc", u"abc", std::nullopt, {}},
      // The later, tighter start wins.
      {u"a b c abc", u"abc", 2, {{6, 7}, {7, 8}, {8, 9}}},
      {u"abc b", u"b", 0, {{4, 5}}},
      {u"foo bar", u"fb", 4, {{0, 1}, {4, 5}}},
      {u"foobar", u"fb", std::nullopt, {}},
      {u"anything", u"", 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, int>> ranges;
    auto spread = wordSubsequenceSpread(c.text, c.query, [&](int s, int e) { ranges.emplace_back(s, e); });
    EXPECT_EQ(spread, c.spread);
    EXPECT_EQ(ranges, c.ranges);
  }
}

}  // namespace
}  // namespace corvane
