#include "app/screens/workspace_tab_chip.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"

namespace corvane {
namespace {

using namespace ui;

TEST(WorkspaceTabChip, LabelCentresAndShrinksBeforeTheIndicatorMoves) {
  struct Case {
    const char* name;
    TabChipLayoutInput in;
    double right, labelWidth, labelLeft;
  };
  const std::vector<Case> cases = {
      {"centred", {.width = 200, .label = 60, .enabled = true}, 14, 60, 70},
      {"hovered", {.width = 200, .label = 60, .enabled = true, .hovered = true}, 42, 60, 70},
      {"hover pushes left", {.width = 120, .label = 60, .enabled = true, .hovered = true}, 42, 60, 18},
      {"disabled hover", {.width = 120, .label = 60, .enabled = false, .hovered = true}, 14, 60, 30},
      {"with indicator", {.width = 200, .label = 60, .indicator = 16, .indicatorUsed = true, .enabled = true}, 14, 60, 59},
      {"too narrow", {.width = 40, .label = 60, .indicator = 16, .indicatorUsed = true, .enabled = true}, 14, 0, 14},
  };
  for (const Case& c : cases) {
    TabChipLayout l = tabChipLayout(c.in);
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(l.right, c.right);
    EXPECT_DOUBLE_EQ(l.labelWidth, c.labelWidth);
    EXPECT_DOUBLE_EQ(l.labelLeft, c.labelLeft);
  }
}

TEST(WorkspaceTabChip, IndicatorSharedLabelAndTooltip) {
  EXPECT_DOUBLE_EQ(tabIndicatorWidth(0, true), 16);
  EXPECT_DOUBLE_EQ(tabIndicatorWidth(40, true), 40);
  EXPECT_DOUBLE_EQ(tabIndicatorWidth(100, false), 72);
  EXPECT_DOUBLE_EQ(tabIndicatorWidth(0, false), 0);
  EXPECT_EQ(tabSharedLabel(0), "shared tab, 0 corvanes");
  EXPECT_EQ(tabSharedLabel(1), "shared tab, 1 corvane");
  EXPECT_EQ(workspaceTabTooltip("Build", "Build", false), std::nullopt);
  EXPECT_EQ(workspaceTabTooltip("Build app", "Build", true), "Build app\nBuild");
  EXPECT_EQ(workspaceTabTooltip("app · main", " ", true), "app · main");
}

TEST(WorkspaceTabChip, TheHintShowsOnlyWhileRevealedAndTheCloseOnlyOnHover) {
  ViewTester t({400, 100});
  ValueNotifier<bool> hints{false};
  int closed = 0;
  t.mount(make<Center>({.child = make<SizedBox>(
                            {.width = 200,
                             .height = 36,
                             .child = make<DesktopWorkspaceTab>({.tabId = "t1",
                                                                 .label = "Build",
                                                                 .hintsVisible = &hints,
                                                                 .onSelect = [] {},
                                                                 .onClose = [&] { ++closed; },
                                                                 .shortcutHint = "Ctrl+1"})})}));
  t.pump();
  EXPECT_TRUE(t.byKey(Key("tab-shortcut:t1")).empty());
  hints.setValue(true);
  t.pump();
  EXPECT_EQ(t.byKey(Key("tab-shortcut:t1")).size(), 1u);
  // Hidden, the close button takes no tap.
  t.tap(t.one(t.byKey(Key("tab-close:t1"))));
  EXPECT_EQ(closed, 0);
  t.hover(t.rectOf(t.one(t.byKey(Key("tab-label:t1")))).center());
  t.pump();
  t.tap(t.one(t.byKey(Key("tab-close:t1"))));
  EXPECT_EQ(closed, 1);
  t.mount(make<SizedBox>({}));
  t.pump();
}

}  // namespace
}  // namespace corvane
