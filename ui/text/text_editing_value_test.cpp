#include "ui/text/text_editing_value.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

// "a", a face outside the BMP (two UTF-16 units), "e" with a combining
// acute accent (two units, one cluster), "b".
const std::string kMixed = "a\xF0\x9F\x98\x80" "e\xCC\x81" "b";

TEST(TextEditingValue, CaretMovesByClusterInUtf16Units) {
  struct Case {
    const char* name;
    std::string text;
    TextSelection from;
    int direction;
    CaretMove how;
    TextSelection expected;
  };
  std::vector<Case> cases = {
      {"over a letter", kMixed, TextSelection::collapsed(0), 1, {}, TextSelection::collapsed(1)},
      {"over a surrogate pair", kMixed, TextSelection::collapsed(1), 1, {}, TextSelection::collapsed(3)},
      {"over a combining cluster", kMixed, TextSelection::collapsed(3), 1, {}, TextSelection::collapsed(5)},
      {"back over the cluster", kMixed, TextSelection::collapsed(5), -1, {}, TextSelection::collapsed(3)},
      {"back over the pair", kMixed, TextSelection::collapsed(3), -1, {}, TextSelection::collapsed(1)},
      {"from inside a pair", kMixed, TextSelection::collapsed(2), 1, {}, TextSelection::collapsed(3)},
      {"at the end stays", kMixed, TextSelection::collapsed(6), 1, {}, TextSelection::collapsed(6)},
      {"extending keeps the base", kMixed, TextSelection::collapsed(0), 1, {.extend = true}, TextSelection{0, 1}},
      {"a plain move collapses to the edge", kMixed, TextSelection{1, 5}, -1, {}, TextSelection::collapsed(1)},
      {"word right", "hello big world", TextSelection::collapsed(0), 1, {.word = true}, TextSelection::collapsed(5)},
      {"word right over the space", "hello big world", TextSelection::collapsed(5), 1, {.word = true}, TextSelection::collapsed(9)},
      {"word left", "hello big world", TextSelection::collapsed(15), -1, {.word = true}, TextSelection::collapsed(10)},
      {"word left over the space", "hello big world", TextSelection::collapsed(10), -1, {.word = true}, TextSelection::collapsed(6)},
      {"home extends", "hello", TextSelection::collapsed(3), -1, {.line = true, .extend = true}, TextSelection{3, 0}},
      {"end", "hello", TextSelection::collapsed(3), 1, {.line = true}, TextSelection::collapsed(5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextEditingValue v{c.text, c.from};
    EXPECT_EQ(v.moveCaret(c.direction, c.how).selection, c.expected);
  }
}

TEST(TextEditingValue, EditsRemoveWholeClusters) {
  struct Case {
    const char* name;
    TextEditingValue v;
    bool backward, word;
    TextEditingValue expected;
  };
  std::vector<Case> cases = {
      {"backspace after a pair", {kMixed, TextSelection::collapsed(3)}, true, false,
       {"ae\xCC\x81" "b", TextSelection::collapsed(1)}},
      {"delete before a cluster", {kMixed, TextSelection::collapsed(3)}, false, false,
       {"a\xF0\x9F\x98\x80" "b", TextSelection::collapsed(3)}},
      {"backspace a word", {"hello big world", TextSelection::collapsed(9)}, true, true,
       {"hello  world", TextSelection::collapsed(6)}},
      {"delete a word", {"hello big world", TextSelection::collapsed(5)}, false, true,
       {"hello world", TextSelection::collapsed(5)}},
      {"a selection goes as a whole", {"hello", TextSelection{1, 4}}, true, true, {"ho", TextSelection::collapsed(1)}},
      {"backspace at the start", {"hello", TextSelection::collapsed(0)}, true, false, {"hello", TextSelection::collapsed(0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.backward ? c.v.deleteBackward(c.word) : c.v.deleteForward(c.word), c.expected);
  }
}

TEST(TextEditingValue, SelectionInUtf16UnitsAndSnapping) {
  TextEditingValue v{kMixed, TextSelection{0, 3}};
  EXPECT_EQ(v.length(), 6);
  EXPECT_EQ(v.selectedText(), "a\xF0\x9F\x98\x80");
  EXPECT_EQ(graphemeCount(kMixed), 4);
  TextEditingValue inside{kMixed, TextSelection{2, 2}, TextRange{2, 2}};
  EXPECT_EQ(inside.normalized().selection, TextSelection::collapsed(1)) << "never inside a surrogate pair";
  EXPECT_FALSE(inside.normalized().composing.isValid());
  EXPECT_EQ((TextEditingValue{"ab", TextSelection{99, 99}}).normalized().selection, TextSelection::collapsed(2));
  EXPECT_EQ((TextEditingValue{"ab", TextSelection{0, 1}}).replaceSelection("\xF0\x9F\x98\x80"),
            (TextEditingValue{"\xF0\x9F\x98\x80" "b", TextSelection::collapsed(2)}));
  EXPECT_EQ(TextEditingValue{"abc"}.selectAll().selection, (TextSelection{0, 3}));
}

}  // namespace
}  // namespace corvane::ui
