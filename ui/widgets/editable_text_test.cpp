#include "ui/widgets/editable_text.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/scroll_view.h"
#include "ui/widgets/text_field.h"

namespace corvane::ui {
namespace {

using std::chrono::microseconds;

// The test shaper: size 10 gives 6 px per cluster and 12 px lines.
const TextStyle kStyle{.fontSize = 10};

ViewPtr place(ViewPtr child, double width = 200) {
  return make<Align>({.alignment = Alignment::topLeft(), .child = make<SizedBox>({.width = width, .child = std::move(child)})});
}

struct Field {
  TextEditingController controller;
  FocusNode focus{"field"};
  std::vector<std::string> changes, submits;
  EditableText::Args args() {
    return {.controller = &controller,
            .focusNode = &focus,
            .style = kStyle,
            .onChanged = [this](const std::string& s) { changes.push_back(s); },
            .onSubmitted = [this](const std::string& s) { submits.push_back(s); }};
  }
};

RenderEditable& boxOf(ViewTester& t) { return *t.editableTextOf(t.one(t.byType<EditableText>())).renderEditable(); }

void withKeys(ViewTester& t, const std::vector<LogicalKey>& held, LogicalKey k) {
  for (LogicalKey h : held) t.keyDown(h, microseconds(1));
  t.pressKey(k, microseconds(1));
  for (LogicalKey h : held) t.keyUp(h, microseconds(1));
}

TEST(EditableText, TypedKeysReachTheTextNotTheShortcutsAbove) {
  Field f;
  ViewTester t;
  int activations = 0;
  t.mount(make<Shortcuts>(
      {.shortcuts = defaultShortcuts(),
       .child = make<Actions>({.actions = {onIntent<ActivateIntent>([&](const ActivateIntent&) { ++activations; })},
                               .child = place(make<EditableText>(f.args()))})}));
  f.focus.requestFocus();
  t.typeText("h\xC3\xA9 \xF0\x9F\x98\x80");  // "hé 😀"
  EXPECT_EQ(f.controller.text(), "h\xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_EQ(f.controller.selection(), TextSelection::collapsed(5)) << "the emoji is two UTF-16 units";
  EXPECT_EQ(activations, 0) << "Space typed a space";
  EXPECT_EQ(f.changes, (std::vector<std::string>{"h", "h\xC3\xA9", "h\xC3\xA9 ", "h\xC3\xA9 \xF0\x9F\x98\x80"}));
  f.controller.setText("code");
  EXPECT_EQ(f.changes.size(), 4u) << "programmatic writes are not user edits";
  EXPECT_EQ(EditableText::maybeOf(*f.focus.context()), &t.editableTextOf(t.one(t.byType<EditableText>())))
      << "the focus node leads to its editable text";
}

TEST(EditableText, CaretMovesAndDeletesByClusterInUtf16) {
  // "a😀" + family (7 units) + "é" (e + combining accent) = 1 + 2 + 8 + 2 = 13 units.
  const std::string text = "a\xF0\x9F\x98\x80\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"
                           "e\xCC\x81";
  struct Case {
    const char* name;
    TextSelection start;
    std::vector<LogicalKey> held;
    LogicalKey key;
    TextEditingValue expected;
  };
  std::vector<Case> cases = {
      {"left over the accent", TextSelection::collapsed(13), {}, LogicalKey::arrowLeft(), {text, TextSelection::collapsed(11)}},
      {"left over the family", TextSelection::collapsed(11), {}, LogicalKey::arrowLeft(), {text, TextSelection::collapsed(3)}},
      {"right over the pair", TextSelection::collapsed(1), {}, LogicalKey::arrowRight(), {text, TextSelection::collapsed(3)}},
      {"shift left selects whole clusters", TextSelection::collapsed(11), {LogicalKey::shiftLeft()},
       LogicalKey::arrowLeft(), {text, TextSelection{11, 3}}},
      {"backspace takes the family", TextSelection::collapsed(11), {}, LogicalKey::backspace(),
       {"a\xF0\x9F\x98\x80" "e\xCC\x81", TextSelection::collapsed(3)}},
      {"delete takes the pair", TextSelection::collapsed(1), {}, LogicalKey::deleteKey(),
       {"a\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7" "e\xCC\x81", TextSelection::collapsed(1)}},
      {"a caret inside a pair snaps off it", TextSelection::collapsed(2), {}, LogicalKey::arrowRight(),
       {text, TextSelection::collapsed(3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Field f;
    ViewTester t;
    t.mount(place(make<EditableText>(f.args())));
    f.focus.requestFocus();
    f.controller.setValue({text, c.start});
    t.pump();
    withKeys(t, c.held, c.key);
    EXPECT_EQ(f.controller.value(), c.expected);
  }
}

TEST(EditableText, CompositionKeepsKeysAndHoldsProgrammaticWrites) {
  struct Case {
    const char* name;
    bool writeWhileComposing;
    enum { commit, loseFocus, press } end;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"commit lands at the caret", false, Case::commit, "ab\xE4\xBD\xA0"},
      {"a write made meanwhile lands after the commit", true, Case::commit, "later"},
      {"losing the focus keeps the preedit as text", false, Case::loseFocus, "abni"},
      {"losing the focus also lands the held write", true, Case::loseFocus, "later"},
      {"a press in the field keeps the preedit as text", false, Case::press, "abni"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Field f;
    FocusNode other("other");
    ViewTester t;
    int dismissed = 0;
    t.mount(make<Actions>({.actions = {onIntent<DismissIntent>([&](const DismissIntent&) { ++dismissed; })},
                           .child = make<Shortcuts>({.shortcuts = defaultShortcuts(),
                                                     .child = make<Column>({.children = {
                                                                                place(make<EditableText>(f.args())),
                                                                                make<Focus>({.focusNode = &other, .child = SizedBox::shrink()}),
                                                                            }})})}));
    f.controller.setText("ab");
    f.focus.requestFocus();
    t.pump();
    t.setComposingText("ni", 2);
    EXPECT_EQ(f.controller.text(), "abni");
    EXPECT_EQ(f.controller.value().composing, (TextRange{2, 4}));
    EXPECT_TRUE(t.pressKey(LogicalKey::backspace())) << "the input method takes it";
    EXPECT_TRUE(t.pressKey(LogicalKey::escape()));
    EXPECT_EQ(dismissed, 0) << "Escape ends the preedit, not the screen";
    EXPECT_EQ(f.controller.text(), "abni");
    EXPECT_EQ(t.inputMethod().keptKeys().size(), 4u) << "downs and ups of both keys";
    if (c.writeWhileComposing) {
      f.controller.setText("later");
      EXPECT_EQ(f.controller.text(), "abni") << "held until the composition ends";
    }
    if (c.end == Case::loseFocus) {
      other.requestFocus();
      t.pump();
    } else if (c.end == Case::press) {
      t.tap(t.one(t.byType<EditableText>()));
    } else {
      t.commitComposingText("\xE4\xBD\xA0");
    }
    EXPECT_FALSE(t.inputMethod().composing());
    EXPECT_EQ(f.controller.text(), c.expected);
    EXPECT_FALSE(f.controller.isComposing());
    f.focus.requestFocus();
    t.pump();
    EXPECT_TRUE(t.pressKey(LogicalKey::backspace())) << "keys are the field's again";
  }
}

TEST(TextField, MaxLengthLimitsUserEditsOnly) {
  TextEditingController ctl;
  FocusNode focus;
  ViewTester t;
  t.mount(place(make<TextField>({.controller = &ctl, .focusNode = &focus, .style = kStyle, .maxLength = 5})));
  focus.requestFocus();
  t.typeText("abcdefg");
  EXPECT_EQ(ctl.text(), "abcde");
  t.pressKey(LogicalKey::backspace());
  t.typeText("\xF0\x9F\x98\x80x");
  EXPECT_EQ(ctl.text(), "abcd\xF0\x9F\x98\x80") << "clusters count, not units";
  t.clipboard().content = "pasted";
  withKeys(t, {LogicalKey::controlLeft()}, LogicalKey::character('v'));
  EXPECT_EQ(ctl.text(), "abcd\xF0\x9F\x98\x80") << "a paste past the limit is refused whole";
  t.enterText(t.one(t.byType<TextField>()), "xyz");
  EXPECT_EQ(ctl.text(), "xyz") << "a shorter replacement passes";
  ctl.setText("longer than five");
  t.pump();
  EXPECT_EQ(ctl.text(), "longer than five") << "code is not limited";
}

TEST(EditableText, OneLineDropsPastedLineBreaks) {
  Field f;
  ViewTester t;
  t.mount(place(make<EditableText>(f.args())));
  f.controller.setText("ab");
  f.focus.requestFocus();
  t.pressKey(LogicalKey::arrowLeft());
  t.clipboard().content = "1\r\n\xF0\x9F\x98\x80\n2";
  withKeys(t, {LogicalKey::controlLeft()}, LogicalKey::character('v'));
  EXPECT_EQ(f.controller.value(), (TextEditingValue{"a1\xF0\x9F\x98\x80" "2b", TextSelection::collapsed(5)}));
}

TEST(EditableText, EnterSubmitsOneLineAndBreaksSeveral) {
  struct Case {
    const char* name;
    std::optional<int> maxLines;
    bool ancestorTakesEnter;
    std::string text;
    std::vector<std::string> submits;
  };
  std::vector<Case> cases = {
      {"single line submits", 1, false, "go", {"go"}},
      {"multi-line breaks the line", 3, false, "go\n", {}},
      {"a handler above sees Enter first", 3, true, "go", {}},
      {"also on a single line", 1, true, "go", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Field f;
    ViewTester t;
    int taken = 0;
    EditableText::Args a = f.args();
    a.maxLines = c.maxLines;
    auto handler = [&](FocusNode&, const KeyEvent& e) {
      if (!c.ancestorTakesEnter || e.logical != LogicalKey::enter() || e.kind != KeyEventKind::down)
        return KeyEventResult::ignored;
      ++taken;
      return KeyEventResult::handled;
    };
    t.mount(place(make<Focus>({.onKeyEvent = handler, .canRequestFocus = false, .child = make<EditableText>(std::move(a))})));
    f.focus.requestFocus();
    t.typeText("go");
    t.pressKey(LogicalKey::enter());
    EXPECT_EQ(f.controller.text(), c.text);
    EXPECT_EQ(f.submits, c.submits);
    EXPECT_EQ(taken, c.ancestorTakesEnter ? 1 : 0);
  }
}

TEST(EditableText, GrowsFromMinToMaxLinesThenScrolls) {
  struct Case {
    const char* name;
    std::string text;
    double height, scroll;
  };
  std::vector<Case> cases = {
      {"empty keeps the minimum", "", 24, 0},
      {"three lines grow it", "1\n2\n3", 36, 0},
      {"six lines scroll to the caret", "1\n2\n3\n4\n5\n6", 48, 24},
      {"long lines wrap at the width", "aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee", 48, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Field f;
    ViewTester t;
    EditableText::Args a = f.args();
    a.minLines = 2;
    a.maxLines = 4;
    t.mount(place(make<EditableText>(std::move(a)), 62));
    f.controller.setText(c.text);
    t.pump();
    EXPECT_EQ(boxOf(t).size().height, c.height);
    EXPECT_EQ(boxOf(t).scrollOffset(), c.scroll);
  }
}

TEST(EditableText, WheelScrollsTheFieldBeforeThePage) {
  Field f;
  ScrollController page;
  ViewTester t({400, 300});
  EditableText::Args a = f.args();
  a.maxLines = 2;
  t.mount(make<SingleChildScrollView>(
      {.scroll = {.controller = &page},
       .child = make<Column>({.children = {place(make<EditableText>(std::move(a))), make<SizedBox>({.height = 1000})}})}));
  f.controller.setText("1\n2\n3\n4");
  t.pump();
  Offset at = t.rectOf(t.one(t.byType<EditableText>())).center();
  EXPECT_EQ(boxOf(t).scrollOffset(), 24);
  t.wheel(at, {0, -100});
  EXPECT_EQ(boxOf(t).scrollOffset(), 0);
  EXPECT_EQ(page.offset(), 0);
  t.wheel(at, {0, -100});
  EXPECT_EQ(page.offset(), 0) << "nothing moves up from the top";
  t.wheel(at, {0, 10});
  EXPECT_EQ(boxOf(t).scrollOffset(), 10);
  EXPECT_EQ(page.offset(), 0);
  t.wheel(at, {0, 100});
  t.wheel(at, {0, 100});
  EXPECT_EQ(boxOf(t).scrollOffset(), 24);
  EXPECT_EQ(page.offset(), 100) << "the page moves once the field is at its end";
}

TEST(EditableText, OneLineScrollsSidewaysToTheCaret) {
  Field f;
  ViewTester t;
  t.mount(place(make<EditableText>(f.args()), 62));
  f.focus.requestFocus();
  t.typeText("abcdefghijklmnopqrst");
  EXPECT_EQ(boxOf(t).size().height, 12);
  EXPECT_EQ(boxOf(t).scrollOffset(), 20 * 6 + RenderEditable::kCaretWidth - 62);
  t.pressKey(LogicalKey::home());
  EXPECT_EQ(boxOf(t).scrollOffset(), 0);
}

TEST(EditableText, PointerPlacesTheCaretSelectsWordsAndRanges) {
  enum class Gesture { tap, doubleTap, drag };
  struct Case {
    const char* name;
    Gesture gesture;
    double x;
    TextSelection expected;
  };
  std::vector<Case> cases = {
      {"tap before the first letter", Gesture::tap, 1, TextSelection::collapsed(0)},
      {"tap nearer the fourth edge", Gesture::tap, 19, TextSelection::collapsed(3)},
      {"tap past the end", Gesture::tap, 150, TextSelection::collapsed(11)},
      {"double tap selects the word", Gesture::doubleTap, 40, TextSelection{6, 11}},
      {"drag selects from the press", Gesture::drag, 1, TextSelection{0, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Field f;
    f.controller.setText("hello world");
    ViewTester t;
    t.mount(make<Column>({.children = {place(make<EditableText>(f.args())), make<SizedBox>({.height = 100})}}));
    Rect r = t.rectOf(t.one(t.byType<EditableText>()));
    Offset at{r.left + c.x, r.top + 6};
    if (c.gesture == Gesture::tap) t.tapAt(at);
    if (c.gesture == Gesture::doubleTap) t.doubleTapAt(at);
    if (c.gesture == Gesture::drag) t.drag(at, {30, 0});
    EXPECT_TRUE(f.focus.hasFocus());
    EXPECT_EQ(f.controller.selection(), c.expected);
    if (c.expected.isCollapsed()) {
      double x = c.expected.extentOffset * 6;
      EXPECT_EQ(t.caretRect(), Rect::fromLTWH(r.left + x, r.top, RenderEditable::kCaretWidth, 12))
          << "the input method knows where the caret is";
    }
    t.tapAt({300, 80});
    EXPECT_FALSE(f.focus.hasFocus()) << "a press outside gives the focus up";
  }
}

TEST(TextField, BorderFollowsTheStateAndHintTheText) {
  struct Case {
    const char* name;
    bool enabled, focused;
    std::optional<std::string> error;
    Color expected;
  };
  const Color enabled(0xFF000001), focused(0xFF000002), disabled(0xFF000003), error(0xFF000004);
  std::vector<Case> cases = {
      {"enabled", true, false, {}, enabled},
      {"focused", true, true, {}, focused},
      {"disabled", false, false, {}, disabled},
      {"error wins over focus", true, true, "Too long", error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextEditingController ctl;
    FocusNode focus;
    ViewTester t;
    InputDecoration d{.hintText = "Search",
                      .errorText = c.error,
                      .enabledBorder = {enabled},
                      .focusedBorder = {focused},
                      .disabledBorder = {disabled},
                      .errorBorder = {error}};
    t.mount(place(make<TextField>(
        {.controller = &ctl, .focusNode = &focus, .decoration = d, .style = kStyle, .enabled = c.enabled})));
    if (c.focused) t.tap(t.one(t.byType<EditableText>()));
    EXPECT_EQ(focus.hasFocus(), c.focused) << "a disabled field takes no focus";
    bool found = false;
    for (const PaintOp& op : t.drawOps()) found = found || (op.paint.style == PaintStyle::stroke && op.paint.color == c.expected);
    EXPECT_TRUE(found);
    EXPECT_EQ(t.byText("Search").size(), 1u);
    EXPECT_EQ(t.byText("Too long").size(), c.error ? 1u : 0u);
    t.typeText("q");
    EXPECT_EQ(ctl.text(), c.focused ? "q" : "");
    EXPECT_EQ(t.byText("Search").size(), c.focused ? 0u : 1u) << "the hint shows only over an empty text";
  }
}

}  // namespace
}  // namespace corvane::ui
