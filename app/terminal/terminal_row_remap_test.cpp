#include "app/terminal/terminal_row_remap.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Lines = std::vector<std::string>;
using Map = std::map<size_t, size_t>;

TEST(TerminalRowRemap, Table) {
  struct Case {
    const char* name;
    Lines before;
    Lines after;
    std::vector<size_t> rows;
    Map expected;
  };
  const Lines text = {"a", "b", "c", "d", "e"};
  const Case cases[] = {
      {"identical", text, text, {0, 1, 2, 3, 4}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
      {"two lines dropped at the top", text, {"c", "d", "e"}, {2, 3, 4}, {{2, 0}, {3, 1}, {4, 2}}},
      {"prompt with matching neighbours", {"x", "$", "1", "$", "2", "$", "3"}, {"$", "1", "$", "2", "$", "3"},
       {3}, {{3, 2}}},
      {"equal neighbours: nearest copy", {"$", "$", "$", "$", "$"}, {"$", "$", "$", "$", "$", "$", "$"}, {2},
       {{2, 2}}},
      {"rewritten line left out", text, {"a", "b", "C", "d", "e"}, {2}, {}},
      {"rows outside the old buffer", text, text, {5, 9}, {}},
      {"empty new buffer", text, {}, {1}, {}},
      {"duplicates of a row once", text, text, {1, 1}, {{1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(remapTerminalRows(c.before, c.after, c.rows), c.expected);
  }
}

TEST(TerminalRowRemap, OverBuffers) {
  TerminalBuffer before(10, 3, 100);
  TerminalBuffer after(10, 3, 100);
  const char* rows[] = {"one", "two", "three"};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; rows[r][c]; ++c) {
      before.putCell(r, c, TerminalCell{.codePoint = static_cast<char32_t>(rows[r][c])});
      if (r > 0) after.putCell(r - 1, c, TerminalCell{.codePoint = static_cast<char32_t>(rows[r][c])});
    }
  }
  EXPECT_EQ(remapTerminalRows(before, after, {1, 2}), (Map{{1, 0}, {2, 1}}));
}

}  // namespace
}  // namespace corvane
