#include "app/core/text_pattern.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace corvane {
namespace {

TEST(TextPatternTest, MatchesTheWholeTextOnly) {
  TextPattern engine("[a-z]+");
  struct Case {
    std::string text;
    bool whole;
  } cases[] = {
      {"claude", true},
      {"", false},
      {"claude ", false},
      // A trailing line end must not slip past the end of the pattern.
      {"claude\n", false},
      {"claude\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(engine.matches(c.text), c.whole);
  }
}

TEST(TextPatternTest, GroupsAreViewsWithByteOffsets) {
  TextPattern pair("(\\w+)=(\\w+)?(;)?");
  std::string text = "\xC3\xA9t\xC3\xA9=";
  auto m = pair.match(text);
  ASSERT_TRUE(m);
  EXPECT_EQ(*m->group(1), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(m->start(1), 0);
  EXPECT_FALSE(m->group(2));
  EXPECT_EQ(m->start(2), -1);
  EXPECT_FALSE(m->group(7));

  TextPattern gap(" {3,}(?=/)");
  std::string path = "model  x   /home";
  auto found = gap.find(path);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->start(0), 8);
  EXPECT_FALSE(gap.find("model  /home"));
}

TEST(TextPatternTest, BadPatternThrows) { EXPECT_THROW(TextPattern("([a-z"), std::invalid_argument); }

TEST(TextPatternTest, RunawayBacktrackingCountsAsNoMatch) {
  TextPattern runaway("(a+)+b", 1);
  EXPECT_FALSE(runaway.matches(std::string(40, 'a')));
  EXPECT_TRUE(runaway.matches("aab"));
}

TEST(TextPatternTest, ReplaceAllKeepsGroupsAndNonAsciiText) {
  TextPattern link("\\[([^\\]]+)\\]\\([^\\)]+\\)");
  EXPECT_EQ(link.replaceAll("see [the fix](https://x/y) and [ü](z)", "$1"), "see the fix and ü");
  EXPECT_EQ(link.replaceAll("nothing here", "$1"), "nothing here");
  TextPattern runaway("(a+)+b", 1);
  EXPECT_EQ(runaway.replaceAll(std::string(40, 'a'), "x"), std::string(40, 'a'));
}

}  // namespace
}  // namespace corvane
