#include "ui/widgets/selectable_text.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"

namespace corvane::ui {
namespace {

using std::chrono::microseconds;

TEST(SelectableText, CopiesTheSelectionAndAFailingClipboardLosesNothing) {
  enum class Copy { controlC, intentOnFocusedElement };
  struct Case {
    const char* name;
    bool wordOnly;
    Copy copy;
    bool fail;
    std::optional<std::string> clipboard;
  };
  std::vector<Case> cases = {
      {"Control+A then Control+C", false, Copy::controlC, false, "copy me please"},
      {"a double-pressed word", true, Copy::controlC, false, "me"},
      {"the edit menu's copy intent", false, Copy::intentOnFocusedElement, false, "copy me please"},
      {"a refusing clipboard", false, Copy::controlC, true, "before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FocusNode focus("selectable");
    ViewTester t;
    std::vector<std::string> unhandled;
    auto previous = setUnhandledAsyncErrorHandler([&](std::exception_ptr) { unhandled.push_back("failure"); });
    t.mount(make<Align>({.alignment = Alignment::topLeft(),
                         .child = make<SelectableText>({.data = "copy me please", .style = {.fontSize = 10}, .focusNode = &focus})}));
    t.clipboard().content = "before";
    t.clipboard().fail = c.fail;
    Rect r = t.rectOf(t.one(t.byType<EditableText>()));
    EditableTextState& field = t.editableTextOf(t.one(t.byType<SelectableText>()));
    if (c.wordOnly) {
      t.doubleTapAt({r.left + 6 * 5 + 4, r.top + 6});
    } else {
      t.tapAt({r.left + 1, r.top + 6});
      t.keyDown(LogicalKey::controlLeft(), microseconds(1));
      t.pressKey(LogicalKey::character('a'), microseconds(1));
      t.keyUp(LogicalKey::controlLeft(), microseconds(1));
    }
    TextSelection selected = field.controller().selection();
    EXPECT_EQ(selected, (c.wordOnly ? TextSelection{5, 7} : TextSelection{0, 14}));
    if (c.copy == Copy::controlC) {
      t.keyDown(LogicalKey::controlLeft(), microseconds(2));
      EXPECT_TRUE(t.pressKey(LogicalKey::character('c'), microseconds(2)));
      t.keyUp(LogicalKey::controlLeft(), microseconds(2));
    } else {
      EXPECT_TRUE(Actions::invoke(*focus.context(), CopySelectionTextIntent()));
      t.pump();
    }
    EXPECT_EQ(t.clipboard().content, c.clipboard);
    EXPECT_EQ(field.controller().text(), "copy me please");
    EXPECT_EQ(field.controller().selection(), selected) << "the selection survives the copy";
    EXPECT_TRUE(unhandled.empty());
    setUnhandledAsyncErrorHandler(previous);
  }
}

TEST(SelectableText, TakesNoEdits) {
  FocusNode focus;
  ViewTester t;
  t.mount(make<Align>({.alignment = Alignment::topLeft(),
                       .child = make<SelectableText>({.data = "fixed", .style = {.fontSize = 10}, .focusNode = &focus})}));
  EditableTextState& field = t.editableTextOf(t.one(t.byType<SelectableText>()));
  t.tap(t.one(t.byType<EditableText>()));
  ASSERT_TRUE(focus.hasFocus());
  t.typeText("x");
  t.pressKey(LogicalKey::backspace());
  t.clipboard().content = "pasted";
  t.keyDown(LogicalKey::controlLeft(), microseconds(1));
  t.pressKey(LogicalKey::character('v'), microseconds(1));
  t.pressKey(LogicalKey::character('x'), microseconds(1));
  t.keyUp(LogicalKey::controlLeft(), microseconds(1));
  EXPECT_EQ(field.controller().text(), "fixed");
  EXPECT_EQ(t.clipboard().content, "pasted");
  EXPECT_EQ(t.inputMethod().client(), nullptr) << "read-only text is no input method client";
  t.enterText(t.one(t.byType<SelectableText>()), "changed");
  EXPECT_EQ(field.controller().text(), "fixed");
}

}  // namespace
}  // namespace corvane::ui
