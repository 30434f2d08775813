#include "ui/widgets/text_editing_controller.h"

#include <gtest/gtest.h>

#include "ui/foundation/fake_loop.h"
#include "ui/testing/fake_clipboard.h"

namespace corvane::ui {
namespace {

KeyEvent down(LogicalKey k) { return {KeyEventKind::down, k}; }

TEST(TextEditingController, CompositionHoldsKeysAndProgrammaticWrites) {
  struct Case {
    const char* name;
    bool writeWhileComposing;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"commit lands in place", false, "abX"},
      {"a write made while composing lands after the commit", true, "later"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextEditingController ctl("ab");
    HardwareKeyboard kb;
    ctl.setComposingText("xy", 1);
    EXPECT_EQ(ctl.text(), "abxy");
    EXPECT_EQ(ctl.value().composing, (TextRange{2, 4}));
    EXPECT_EQ(ctl.selection(), TextSelection::collapsed(3)) << "the preedit's own cursor";
    EXPECT_EQ(ctl.handleKey(down(LogicalKey::backspace()), kb), KeyEventResult::ignored) << "keys go to the input method";
    EXPECT_EQ(ctl.text(), "abxy");
    if (c.writeWhileComposing) {
      ctl.setText("later");
      EXPECT_EQ(ctl.text(), "abxy") << "held until the composition ends";
    }
    ctl.commitText("X");
    EXPECT_EQ(ctl.text(), c.expected);
    EXPECT_FALSE(ctl.isComposing());
    EXPECT_EQ(ctl.handleKey(down(LogicalKey::backspace()), kb), KeyEventResult::handled);
  }
}

TEST(TextEditingController, StandardEditingKeys) {
  struct Case {
    const char* name;
    std::vector<LogicalKey> held;
    LogicalKey key;
    TextEditingValue expected;
  };
  const TextSelection caret = TextSelection::collapsed(9);  // "hello big| world"
  std::vector<Case> cases = {
      {"left", {}, LogicalKey::arrowLeft(), {"hello big world", TextSelection::collapsed(8)}},
      {"control left", {LogicalKey::controlLeft()}, LogicalKey::arrowLeft(), {"hello big world", TextSelection::collapsed(6)}},
      {"shift right", {LogicalKey::shiftLeft()}, LogicalKey::arrowRight(), {"hello big world", TextSelection{9, 10}}},
      {"control shift right", {LogicalKey::controlLeft(), LogicalKey::shiftLeft()}, LogicalKey::arrowRight(),
       {"hello big world", TextSelection{9, 15}}},
      {"home", {}, LogicalKey::home(), {"hello big world", TextSelection::collapsed(0)}},
      {"shift end", {LogicalKey::shiftRight()}, LogicalKey::end(), {"hello big world", TextSelection{9, 15}}},
      {"control backspace", {LogicalKey::controlLeft()}, LogicalKey::backspace(), {"hello  world", TextSelection::collapsed(6)}},
      {"delete", {}, LogicalKey::deleteKey(), {"hello bigworld", TextSelection::collapsed(9)}},
      {"control a", {LogicalKey::controlLeft()}, LogicalKey::character('a'), {"hello big world", TextSelection{0, 15}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextEditingController ctl;
    ctl.setValue({"hello big world", caret});
    HardwareKeyboard kb;
    for (LogicalKey k : c.held) kb.handleKeyEvent(down(k));
    EXPECT_EQ(ctl.handleKey(down(c.key), kb), KeyEventResult::handled);
    EXPECT_EQ(ctl.value(), c.expected);
  }
}

TEST(TextEditingController, MaxLengthRefusesLongerCommits) {
  TextEditingController ctl("abc");
  ctl.formatters.push_back(lengthLimitingFormatter(4));
  ctl.commitText("\xF0\x9F\x98\x80");  // one cluster, two units
  EXPECT_EQ(ctl.text(), "abc\xF0\x9F\x98\x80");
  ctl.commitText("d");
  EXPECT_EQ(ctl.text(), "abc\xF0\x9F\x98\x80") << "a fifth cluster is refused";
  ctl.setText("longer than four");
  EXPECT_EQ(ctl.text(), "longer than four") << "code is not limited";
}

TEST(TextEditingController, ClipboardFailuresLoseNothing) {
  enum class Op { copy, cut, paste };
  struct Case {
    const char* name;
    Op op;
    bool fail;
    std::string text, clipboard;
  };
  std::vector<Case> cases = {
      {"copy", Op::copy, false, "hello", "ell"},
      {"cut", Op::cut, false, "ho", "ell"},
      {"paste", Op::paste, false, "hXo", "X"},
      {"failed cut keeps the text", Op::cut, true, "hello", "X"},
      {"failed paste keeps the text", Op::paste, true, "hello", "X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    FakeClipboard clip;
    clip.content = "X";
    TextEditingController ctl;
    ctl.setValue({"hello", TextSelection{1, 4}});
    clip.fail = c.fail;
    Future<void> f = c.op == Op::copy ? ctl.copy(clip) : c.op == Op::cut ? ctl.cut(clip) : ctl.paste(clip);
    loop.runUntilIdle();
    ASSERT_TRUE(f.isComplete());
    EXPECT_EQ(f.hasError(), c.fail);
    f.ignore();  // the failure is the expected answer here
    EXPECT_EQ(ctl.text(), c.text);
    EXPECT_EQ(clip.content, c.clipboard);
  }
}

}  // namespace
}  // namespace corvane::ui
