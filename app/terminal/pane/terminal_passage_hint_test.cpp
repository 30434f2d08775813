#include "app/terminal/pane/terminal_passage_hint.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

TEST(TerminalPassageHint, ShowsTheLineAndEndsTheSelection) {
  ui::ViewTester t{{400, 60}};
  int ended = 0;
  t.mount(ui::make<TerminalPassageHint>(
      {.text = "3 lines attached to voice", .action = "Hide", .onAction = [&] { ++ended; }}));
  t.pump();
  auto texts = t.texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "3 lines attached to voice"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Hide"), texts.end());
  t.tap(t.one(t.byKey(ui::Key("terminal-passage-hint-action"))));
  EXPECT_EQ(ended, 1);
  // A long line keeps to one row, and the action stays in view.
  t.mount(ui::make<TerminalPassageHint>({.text = std::string(300, 'x')}));
  t.pump();
  const ui::Rect text = t.rectOf(t.one(t.byKey(ui::Key("terminal-passage-hint-text"))));
  const ui::Rect action = t.rectOf(t.one(t.byKey(ui::Key("terminal-passage-hint-action"))));
  EXPECT_LE(action.right, 400);
  EXPECT_LE(text.right, action.left);
  EXPECT_LT(text.height(), 30);
}

}  // namespace
}  // namespace corvane
