#include "app/terminal/terminal_search.h"

#include <gtest/gtest.h>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using Range = TerminalMatchRange;
using Cell = TerminalCellOffset;

class TerminalSearchTest : public ::testing::Test {
 protected:
  FakeLoop loop;

  std::vector<Range> allMatches(TerminalSearch& s) {
    std::vector<Range> out;
    for (int i = 0; i < s.matchCount(); ++i) {
      if (auto m = s.match()) out.push_back(*m);
      s.step(1);
    }
    return out;
  }
};

// Matches over synthetic screens (10 columns, 4 rows).
TEST_F(TerminalSearchTest, MatchTable) {
  struct Case {
    const char* name;
    std::string output;
    std::string query;
    bool caseSensitive;
    std::vector<Range> matches;
  };
  const Case cases[] = {
      {"plain", "ab ab", "ab", false, {{{0, 0}, {2, 0}}, {{3, 0}, {5, 0}}}},
      {"case folded", "Err eRR", "err", false, {{{0, 0}, {3, 0}}, {{4, 0}, {7, 0}}}},
      {"case sensitive", "Ab ab", "ab", true, {{{3, 0}, {5, 0}}}},
      {"spaces between words, not at the end", "a  b", "  ", false, {{{1, 0}, {3, 0}}}},
      {"trailing blanks are not text", "ab", "b ", false, {}},
      {"across a soft wrap", "0123456789ab", "9a", false, {{{9, 0}, {1, 1}}}},
      {"not across a hard line end", "a\r\nb", "ab", false, {}},
      {"ends at the end of a wrapped row", "0123456789ab", "89", false, {{{8, 0}, {10, 0}}}},
      {"begins at the start of a wrapped row", "0123456789ab", "ab", false, {{{0, 1}, {2, 1}}}},
      {"wide character: one unit, two columns", "\xe4\xb8\xad" "x", "\xe4\xb8\xad" "x", false, {{{0, 0}, {3, 0}}}},
      {"above U+FFFF: two units", "\xf0\x9f\x98\x80" "y", "y", false, {{{2, 0}, {3, 0}}}},
      {"metacharacters are literal", "a.b axb", "a.b", false, {{{0, 0}, {3, 0}}}},
      {"non-overlapping", "aaaa", "aa", false, {{{0, 0}, {2, 0}}, {{2, 0}, {4, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalEmulator t(10, 4);
    t.write(c.output);
    TerminalSearch s(t, Cell{0, 0});
    s.setQuery(c.query, c.caseSensitive);
    loop.runUntilIdle();
    ASSERT_EQ(s.matchCount(), static_cast<int>(c.matches.size()));
    EXPECT_EQ(allMatches(s), c.matches);
    s.dispose();
  }
}

TEST_F(TerminalSearchTest, StepsWrapAtBothEnds) {
  TerminalEmulator t(20, 4);
  t.write("x x x x x");
  TerminalSearch s(t);
  s.setQuery("x", false);
  loop.runUntilIdle();
  ASSERT_EQ(s.matchCount(), 5);
  EXPECT_EQ(s.currentIndex(), 0);
  s.step(-1);
  EXPECT_EQ(s.currentIndex(), 4);
  s.step(1);
  EXPECT_EQ(s.currentIndex(), 0);
}

TEST_F(TerminalSearchTest, StepsBeforeTheFirstCommitApplyToIt) {
  TerminalEmulator t(20, 4);
  t.write("x x x x x");
  TerminalSearch s(t, Cell{3, 0});  // the first match at or after is number 2
  s.setQuery("x", false);
  s.step(1);
  s.step(1);
  loop.runUntilIdle();
  EXPECT_EQ(s.currentIndex(), 4);
  EXPECT_EQ(s.match(), (Range{{8, 0}, {9, 0}}));
}

TEST_F(TerminalSearchTest, NoMatchAfterTheStartWrapsToTheFirst) {
  TerminalEmulator t(20, 4);
  t.write("x x\r\n\r\nend");
  TerminalSearch s(t, Cell{0, 2});
  s.setQuery("x", false);
  loop.runUntilIdle();
  EXPECT_EQ(s.currentIndex(), 0);
}

TEST_F(TerminalSearchTest, CurrentMatchFollowsItsTextAsOutputScrolls) {
  TerminalEmulator t(20, 3, 4);
  t.write("one\r\nmark\r\nmark");
  TerminalSearch s(t);
  s.setQuery("mark", false);
  loop.runUntilIdle();
  s.step(1);
  ASSERT_EQ(s.match(), (Range{{0, 2}, {4, 2}}));
  t.write("\r\nmore\r\nlines");
  loop.runUntilIdle();
  EXPECT_EQ(s.currentIndex(), 1);
  EXPECT_EQ(s.match(), (Range{{0, 2}, {4, 2}}));  // lines keep their numbers until the scrollback is full
  EXPECT_EQ(t.buffer().lineText(2), "mark");
  // The row leaves the scrollback: the remembered offset picks the next match.
  for (int i = 0; i < 6; ++i) t.write("\r\nfill");
  loop.runUntilIdle();
  EXPECT_EQ(s.matchCount(), 0);
  EXPECT_EQ(s.currentIndex(), -1);
}

TEST_F(TerminalSearchTest, RewrittenLineHidesItsMatchUntilTheNextCommit) {
  TerminalEmulator t(20, 3);
  t.write("find me");
  TerminalSearch s(t);
  s.setQuery("me", false);
  loop.runUntilIdle();
  ASSERT_TRUE(s.match());
  t.write("\x1b[1;1Hfind ME");
  EXPECT_FALSE(s.match());
  loop.runUntilIdle();
  EXPECT_EQ(s.match(), (Range{{5, 0}, {7, 0}}));
}

TEST_F(TerminalSearchTest, AlternateScreenHidesMatchesUntilItIsSearched) {
  TerminalEmulator t(20, 3);
  t.write("main text");
  TerminalSearch s(t);
  s.setQuery("text", false);
  loop.runUntilIdle();
  ASSERT_TRUE(s.hasSnapshot());
  t.write("\x1b[?1049h");
  EXPECT_FALSE(s.hasSnapshot());
  EXPECT_FALSE(s.match());
  t.write("\x1b[Halt text here");
  loop.runUntilIdle();
  EXPECT_TRUE(s.hasSnapshot());
  EXPECT_EQ(s.match(), (Range{{4, 0}, {8, 0}}));
}

TEST_F(TerminalSearchTest, CheckpointsEvery64Matches) {
  TerminalEmulator t(200, 3);
  t.write(std::string(200, 'z'));
  TerminalSearch s(t);
  s.setQuery("z", false);
  loop.runUntilIdle();
  ASSERT_EQ(s.matchCount(), 200);
  s.step(150);
  EXPECT_EQ(s.currentIndex(), 150);
  EXPECT_EQ(s.match(), (Range{{150, 0}, {151, 0}}));
}

TEST_F(TerminalSearchTest, EmptyQueryAndDisablingReleaseTheIndex) {
  TerminalEmulator t(20, 3);
  t.write("abc");
  TerminalSearch s(t);
  s.setQuery("b", false);
  loop.runUntilIdle();
  EXPECT_EQ(s.matchCount(), 1);
  s.setEnabled(false);
  EXPECT_EQ(s.matchCount(), 0);
  s.setEnabled(true);
  EXPECT_TRUE(s.busy());
  auto settled = s.settled();
  loop.runUntilIdle();
  EXPECT_TRUE(settled.isComplete());
  EXPECT_EQ(s.matchCount(), 1);
  s.setQuery("", false);
  EXPECT_EQ(s.matchCount(), 0);
  EXPECT_FALSE(s.busy());
}

}  // namespace
}  // namespace corvane
