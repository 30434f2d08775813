#include "app/terminal/terminal_passage.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using P = TerminalPassage;

// `count` numbered lines ("line 0", "line 1", ...) without a final newline.
std::string numberedLines(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? "\r\n" : "") + std::string("line ") + std::to_string(i);
  return out;
}

// A 20 by 6 terminal that printed 70 numbered lines.
struct NumberedTerminal {
  TerminalEmulator t{20, 6, 100};
  NumberedTerminal() { t.write(numberedLines(70)); }
};

TEST(TerminalPassage, MadeOverRows) {
  struct Case {
    const char* name;
    size_t row;
    std::optional<size_t> lastRow;
    std::optional<std::string> text;
    int rows;
    const char* error = nullptr;
  };
  const Case cases[] = {
      {"one row", 3, {}, "line 3", 1},
      {"a row past the buffer is the last", 500, {}, "line 69", 1},
      {"an end above the row is the row", 5, 2, "line 5", 1},
      {"an end past the buffer is the last", 68, 900, "line 68\nline 69", 2},
      {"sixteen rows", 10, 25, std::nullopt, 16},
      {"seventeen rows", 10, 26, "", 17, P::kTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NumberedTerminal n;
    P p(n.t, c.row, c.lastRow);
    EXPECT_EQ(p.rows(), c.rows);
    if (c.text) {
      EXPECT_EQ(p.text(), *c.text);
    }
    EXPECT_EQ(p.error(), c.error ? std::optional<std::string>(c.error) : std::nullopt);
    EXPECT_EQ(p.validate(), c.error == nullptr);
    EXPECT_EQ(p.canHighlight(), c.error == nullptr);
  }
}

TEST(TerminalPassage, TextOverFourKilobytesIsTooLong) {
  TerminalEmulator t(300, 20, 100);
  t.write(std::string(300 * 14, 'x'));
  EXPECT_EQ(P(t, 0, 12).error(), std::nullopt);
  EXPECT_EQ(P(t, 0, 13).error(), P::kTooLong);
}

TEST(TerminalPassage, SoftWrappedRowsJoinAndTrailingBlanksGo) {
  TerminalEmulator t(10, 6, 100);
  t.write("abcdefghijKLM   \r\nnext  ");
  P p(t, 0, 2);
  EXPECT_EQ(p.text(), "abcdefghijKLM\nnext");
}

TEST(TerminalPassage, Steps) {
  struct Case {
    const char* name;
    size_t row;
    bool extending;
    std::vector<int> deltas;
    std::pair<size_t, size_t> range;
    std::vector<bool> results{};
  };
  const Case cases[] = {
      {"moves as one row", 40, false, {3, -1}, {42, 42}},
      {"a step over eight moves eight", 40, false, {9}, {48, 48}},
      {"a step under minus eight moves eight", 40, false, {-30}, {32, 32}},
      {"stops at the top", 3, false, {-8}, {0, 0}},
      {"stops at the bottom", 66, false, {8}, {69, 69}},
      {"a zero step fails", 40, false, {0}, {40, 40}, {false}},
      {"extends down", 40, true, {3}, {40, 43}},
      {"extends up", 40, true, {-3}, {37, 40}},
      {"extends down at most fifteen rows", 40, true, {8, 8, 8}, {40, 55}},
      {"extends up at most fifteen rows", 40, true, {-8, -8, -8}, {25, 40}},
      {"extending turns back past the anchor", 40, true, {4, -8}, {36, 40}},
      {"extending stops at the buffer's top", 5, true, {-8}, {0, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NumberedTerminal n;
    P p(n.t, c.row);
    ASSERT_TRUE(p.setExtending(c.extending));
    for (size_t i = 0; i < c.deltas.size(); ++i) {
      EXPECT_EQ(p.step(c.deltas[i]), i < c.results.size() ? c.results[i] : true);
    }
    EXPECT_EQ(p.range(), c.range);
    EXPECT_EQ(p.rows(), int(c.range.second - c.range.first) + 1);
    EXPECT_EQ(p.extending(), c.extending);
    EXPECT_TRUE(p.canHighlight());
  }
}

TEST(TerminalPassage, SixteenRowsExtendedStillHighlight) {
  NumberedTerminal n;
  P p(n.t, 40);
  p.setExtending(true);
  p.step(8);
  p.step(7);
  EXPECT_EQ(p.rows(), 16);
  EXPECT_TRUE(p.canHighlight());
  EXPECT_EQ(p.text().substr(0, 16), "line 40\nline 41\n");
}

TEST(TerminalPassage, EndingExtensionLeavesTheEndRow) {
  NumberedTerminal n;
  P p(n.t, 40);
  p.setExtending(true);
  p.step(5);
  EXPECT_TRUE(p.setExtending(false));
  EXPECT_EQ(p.range(), (std::pair<size_t, size_t>{45, 45}));
  EXPECT_EQ(p.text(), "line 45");
  p.step(1);
  EXPECT_EQ(p.text(), "line 46");
}

TEST(TerminalPassage, FollowsScrollingAndDiesOnChanges) {
  struct Case {
    const char* name;
    std::string output;
    bool alive;
  };
  const Case cases[] = {
      {"new output scrolls it up", "\r\nmore\r\nand more\r\n\r\n\r\n\r\n\r\nstill", true},
      {"rewriting its row", "\x1b[2;1Hzz", false},
      {"rewriting another row", "\x1b[3;1Hzz", true},
      {"erasing the screen", "\x1b[2J", false},
      {"the alternate screen", "\x1b[?1049h", false},
      {"its row leaves the scrollback", std::string(40, '\n'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalEmulator t(20, 4, 10);
    t.write("alpha\r\nbeta\r\ngamma");
    P p(t, 1);  // "beta": row 2 of the screen
    ASSERT_EQ(p.text(), "beta");
    t.write(c.output);
    EXPECT_EQ(p.canHighlight(), c.alive);
    EXPECT_EQ(p.validate(), c.alive);
    EXPECT_EQ(p.error(), c.alive ? std::nullopt : std::optional<std::string>(P::kChanged));
    EXPECT_EQ(p.step(1), c.alive);
    // A dead passage stays dead.
    if (!c.alive) {
      EXPECT_FALSE(p.validate());
    }
  }
}

TEST(TerminalPassage, PinnedKeepsItsRowsAfterTheyLeave) {
  TerminalEmulator t(20, 4, 10);
  t.write("alpha\r\nbeta\r\ngamma");
  P p(t, 0, 1);
  EXPECT_EQ(p.pin(), "alpha\nbeta");
  EXPECT_TRUE(p.pinned());
  EXPECT_FALSE(p.step(1));
  EXPECT_FALSE(p.setExtending(true));
  t.write(std::string(40, '\n'));
  EXPECT_FALSE(p.canHighlight());
  EXPECT_TRUE(p.validate());
  EXPECT_EQ(p.rows(), 2);
  EXPECT_EQ(p.error(), std::nullopt);
}

TEST(TerminalPassage, PinningABlankRowFails) {
  TerminalEmulator t(20, 4, 10);
  t.write("alpha\r\n\r\ngamma");
  P p(t, 1);
  EXPECT_EQ(p.pin(), std::nullopt);
  EXPECT_EQ(p.error(), P::kBlank);
  EXPECT_FALSE(p.pinned());
  EXPECT_FALSE(p.validate());
}

TEST(TerminalPassage, DisposedIsDead) {
  TerminalEmulator t(20, 4, 10);
  t.write("alpha");
  P p(t, 0);
  p.dispose();
  EXPECT_FALSE(p.validate());
  EXPECT_FALSE(p.canHighlight());
  EXPECT_EQ(p.pin(), std::nullopt);
}

TEST(TerminalPassage, Excerpts) {
  const std::string accented = [] {
    std::string s;
    for (int i = 0; i < 130; ++i) s += "\xc3\xa9";
    return s;
  }();
  std::string accented120;
  for (int i = 0; i < 120; ++i) accented120 += "\xc3\xa9";
  const std::pair<std::string, std::string> cases[] = {
      {"  one \n\n two\tthree  ", "one two three"},
      {"", ""},
      {" \n ", ""},
      {std::string(130, 'a'), std::string(120, 'a')},
      {std::string(119, 'a') + "   b", std::string(119, 'a') + " "},
      {accented, accented120},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(passageExcerpt(in), out) << in;
}

}  // namespace
}  // namespace corvane
