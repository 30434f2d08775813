#include "app/shortcuts/readline_keys.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/text_field.h"

namespace corvane {
namespace {

using RK = ReadlineKey;

ui::TextEditingValue caretAt(std::string text, int caret) {
  return {.text = std::move(text), .selection = ui::TextSelection::collapsed(caret)};
}

TEST(ReadlineEditor, Keys) {
  struct Case {
    const char* name;
    ui::TextEditingValue value;
    std::vector<RK> keys;
    std::optional<std::string> text;  // none: the last key changed nothing
    std::string killed{};
    int caret = -1;
  };
  const std::string emoji = "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb";  // woman technologist: 5 units
  const Case cases[] = {
      {"a path loses its last part", caretAt("cd /usr/local/bin", 17), {RK::killWord}, "cd /usr/local/", "bin", 14},
      {"then the part before with its slash", caretAt("cd /usr/local/bin", 17), {RK::killWord, RK::killWord}, "cd /usr/",
       "local/", 8},
      {"yank puts the last kill back", caretAt("cd /usr/local/bin", 17), {RK::killWord, RK::killWord, RK::yank},
       "cd /usr/local/", "local/", 14},
      {"a word and trailing spaces", caretAt("word  ", 6), {RK::killWord}, "", "word  ", 0},
      {"no caret acts at the end", ui::TextEditingValue{.text = "a b"}, {RK::killWord}, "a ", "b", 2},
      {"a selection is killed whole", {.text = "hello world", .selection = {6, 2}}, {RK::killWord}, "heworld", "llo ", 2},
      {"kill to the line start", caretAt("one\ntwo", 6), {RK::killLine}, "one\no", "tw", 4},
      {"kill line at the start does nothing", caretAt("one", 0), {RK::killLine}, std::nullopt},
      {"kill line at a line start kills nothing", caretAt("one\ntwo", 4), {RK::killLine}, std::nullopt},
      {"delete back", caretAt("abc", 2), {RK::deleteBack}, "ac", "", 1},
      {"delete back at the start", caretAt("abc", 0), {RK::deleteBack}, std::nullopt},
      {"delete forward", caretAt("abc", 1), {RK::deleteForward}, "ac", "", 1},
      {"delete forward at the end", caretAt("abc", 3), {RK::deleteForward}, std::nullopt},
      {"delete back takes a whole emoji", caretAt("a" + emoji, 6), {RK::deleteBack}, "a", "", 1},
      {"delete forward takes an accented letter", caretAt("e\xcc\x81x", 0), {RK::deleteForward}, "x", "", 0},
      {"delete does not fill the kill buffer", caretAt("ab cd", 5), {RK::killWord, RK::deleteBack, RK::yank}, "abcd", "cd",
       4},
      {"yank with nothing killed", caretAt("abc", 1), {RK::yank}, std::nullopt},
      {"yank replaces the selection", caretAt("x ab", 4), {RK::killWord, RK::yank, RK::yank}, "x abab", "ab", 6},
      {"nothing while composing", {.text = "ni", .selection = {2, 2}, .composing = {0, 2}}, {RK::killWord}, std::nullopt},
      {"an out of range caret", caretAt("ab", 9), {RK::deleteBack}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadlineEditor editor;
    ui::TextEditingValue v = c.value;
    std::optional<ui::TextEditingValue> last;
    for (RK key : c.keys) {
      last = editor.apply(key, v);
      if (last) v = *last;
    }
    if (!c.text) {
      EXPECT_FALSE(last);
      continue;
    }
    ASSERT_TRUE(last);
    EXPECT_EQ(last->text, *c.text);
    EXPECT_EQ(editor.killBuffer(), c.killed);
    EXPECT_EQ(last->selection, ui::TextSelection::collapsed(c.caret));
  }
}

TEST(ReadlineEditor, KeysOfLetters) {
  EXPECT_EQ(readlineKeyFor(U'w'), RK::killWord);
  EXPECT_EQ(readlineKeyFor(U'y'), RK::yank);
  EXPECT_EQ(readlineKeyFor(U'a'), std::nullopt);
}

class ReadlineKeysTest : public ::testing::Test {
 protected:
  ui::ViewTester t{{400, 80}};
  ui::TextEditingController text{"cd /usr/local/bin"};
  ui::FocusNode focus;
  std::vector<std::string> changes;

  void TearDown() override {
    t.mount(ui::make<ui::SizedBox>({}));
    t.pump();
    text.dispose();
    focus.dispose();
  }
  void mount(bool enabled) {
    t.mount(ui::make<ReadlineKeys>(
        {.controller = &text,
         .focusNode = &focus,
         .onChanged = [this](const std::string& s) { changes.push_back(s); },
         .enabled = enabled,
         .child = ui::make<ui::TextField>(ui::TextField::Args{.controller = &text, .focusNode = &focus})}));
    t.pump();
    focus.requestFocus();
    t.pump();
    text.setValue(caretAt(text.value().text, 17));
  }
  void ctrl(char32_t letter, bool shift = false) {
    t.keyDown(ui::LogicalKey::controlLeft(), {});
    if (shift) t.keyDown(ui::LogicalKey::shiftLeft(), {});
    t.keyDown(ui::LogicalKey::character(letter), {});
    t.keyUp(ui::LogicalKey::character(letter), {});
    if (shift) t.keyUp(ui::LogicalKey::shiftLeft(), {});
    t.keyUp(ui::LogicalKey::controlLeft(), {});
    t.pump();
  }
};

TEST_F(ReadlineKeysTest, KeysEditTheFocusedField) {
  mount(true);
  ctrl(U'w');
  ctrl(U'w');
  EXPECT_EQ(text.value().text, "cd /usr/");
  ctrl(U'y');
  EXPECT_EQ(text.value().text, "cd /usr/local/");
  EXPECT_EQ(changes, (std::vector<std::string>{"cd /usr/local/", "cd /usr/", "cd /usr/local/"}));
  // With Shift it is not a readline key.
  ctrl(U'w', true);
  EXPECT_EQ(text.value().text, "cd /usr/local/");
  // Ctrl+D at the end changes nothing and tells nobody.
  ctrl(U'd');
  EXPECT_EQ(changes.size(), 3u);
}

TEST_F(ReadlineKeysTest, DisabledChangesNothing) {
  mount(false);
  for (char32_t letter : {U'w', U'u', U'h', U'd', U'y'}) ctrl(letter);
  EXPECT_EQ(text.value().text, "cd /usr/local/bin");
  EXPECT_TRUE(changes.empty());
}

TEST_F(ReadlineKeysTest, UnfocusedFieldIsLeftAlone) {
  mount(true);
  focus.unfocus();
  t.pump();
  ctrl(U'u');
  EXPECT_EQ(text.value().text, "cd /usr/local/bin");
}

}  // namespace
}  // namespace corvane
