#include "app/screens/layout_palette.h"

#include <gtest/gtest.h>

#include "app/screens/screens_test_support.h"
#include "app/shared/app_pressable.h"
#include "app/state/workspace_state.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"

namespace corvane {
namespace {

using namespace ui;
using screens_test::WorkspaceScene;

std::string tabWith(int panes) {
  std::string list;
  for (int i = 0; i < panes; ++i) list += std::string(i ? "," : "") + R"({"machineId":"m","agentId":"a)" + std::to_string(i) + R"("})";
  return R"([{"id":"t1","name":"One","panes":[)" + list + "]}]";
}

struct PaletteScene : WorkspaceScene {
  explicit PaletteScene(int panes, Size size = {1200, 800}) : WorkspaceScene(size) {
    restore(tabWith(panes), "t1");
    tester.mount(make<Navigator>({.home = make<Builder>({.builder = [this](BuildContext& c) -> ViewPtr {
                                    home = &c;
                                    return SizedBox::shrink();
                                  }})}));
    tester.pump();
  }
  ~PaletteScene() { close(); }
  Future<std::any> open() {
    Future<std::any> f = showLayoutPalette(*home, workspace);
    tester.pump();
    tester.pump();
    return f;
  }
  void close() {
    if (tester.openRoutes().size() > 1) Navigator::of(*home).pop();
    tester.pump();
  }
  bool isOpen() { return !tester.byKey(Key("layout-palette")).empty(); }
  // The number of the highlighted tile, 0 when none.
  int highlighted() {
    const std::vector<PanePreset>& choices = panePresetsForCount(static_cast<int>(workspace.activeSwarm().panes.size()));
    for (std::size_t i = 0; i < choices.size(); ++i) {
      Element& e = tester.one(tester.byKey(Key("layout-choice:" + std::to_string(i + 1))));
      const auto* tile = dynamic_cast<const AppPressable*>(&e.view());
      if (tile && tile->args().selected == true) return static_cast<int>(i + 1);
    }
    return 0;
  }
  void press(LogicalKey k) {
    tester.pressKey(k);
    tester.pump();
  }
  BuildContext* home = nullptr;
};

TEST(LayoutPalette, StripWidthsAndTilesPerRow) {
  const std::vector<std::pair<int, double>> widths = {{0, 136}, {1, 136}, {2, 254}, {3, 372}, {4, 490}, {5, 372}, {6, 372}};
  for (auto [count, width] : widths) EXPECT_EQ(layoutStripWidth(count), width) << count;
  struct Case {
    int count;
    double available, tile;
    int perRow;
  };
  for (const Case& c : std::vector<Case>{{6, 372, 108, 3}, {4, 490, 108, 4}, {6, 100, 108, 1}, {2, 2000, 108, 2},
                                         {0, 500, 108, 1}, {6, 490, 216, 2}}) {
    EXPECT_EQ(layoutTilesPerRow(c.count, c.available, c.tile), c.perRow) << c.count << " " << c.available;
  }
}

TEST(LayoutPalette, CursorMovesWrapAcrossAndWithinColumns) {
  struct Case {
    int cursor, count, perRow, dx, dy, after;
  };
  const std::vector<Case> cases = {
      {4, 6, 3, 0, 1, 1},   // down from the second row wraps to the top
      {2, 6, 3, 0, 1, 5},   // down
      {5, 6, 3, 1, 0, 0},   // right from the last wraps to the first
      {0, 6, 3, -1, 0, 5},  // left from the first
      {2, 5, 3, 0, 1, 4},   // down into a short last row is lowered to the last choice
      {1, 3, 3, 0, 1, 1},   // one row: up and down stay
      {0, 1, 1, 1, 0, 0},   // one choice
      {0, 6, 3, 0, -1, 3},  // up from the top wraps to the bottom row
  };
  for (const Case& c : cases)
    EXPECT_EQ(layoutCursorMoved(c.cursor, c.count, c.perRow, c.dx, c.dy), c.after) << c.cursor << " " << c.dx << c.dy;
  EXPECT_EQ(layoutCursorIn(0, 3, 2), 0);
  EXPECT_EQ(layoutCursorIn(4, std::nullopt, 2), 2);
  EXPECT_EQ(layoutCursorIn(4, 1, 2), 1);
  EXPECT_EQ(layoutCursorIn(4, std::nullopt, std::nullopt), 0);
  EXPECT_EQ(layoutCursorIn(4, 9, std::nullopt), 3);
}

TEST(LayoutPalette, OnePaneHasNothingToChooseAndIgnoresKeys) {
  PaletteScene s(1);
  s.open();
  EXPECT_EQ(s.tester.byText("Layout").size(), 1u);
  EXPECT_EQ(s.tester.byText("Add another pane to choose a layout.").size(), 1u);
  EXPECT_FALSE(s.tester.pressKey(LogicalKey::enter()));
  EXPECT_FALSE(s.tester.pressKey(LogicalKey::character(U'1')));
  EXPECT_TRUE(s.isOpen());
}

TEST(LayoutPalette, SixChoicesMoveInThreeColumns) {
  PaletteScene s(3);
  ASSERT_EQ(panePresetsForCount(3).size(), 6u);
  s.open();
  EXPECT_EQ(s.tester.byText("Layout · 3 panes").size(), 1u);
  EXPECT_EQ(s.tester.byText("Arrows to move · Enter or 1–6 to apply.\nChanging layout resets pane sizes.").size(), 1u);
  EXPECT_NEAR(s.tester.rectOf(s.tester.one(s.tester.byKey(Key("layout-panel")))).width(), 372, 0.5);
  EXPECT_EQ(s.highlighted(), 1);  // cols3, the default for three, is in use
  s.press(LogicalKey::arrowDown());
  EXPECT_EQ(s.highlighted(), 4);
  s.press(LogicalKey::character(U'l'));
  s.press(LogicalKey::arrowRight());
  EXPECT_EQ(s.highlighted(), 6);
  s.press(LogicalKey::arrowRight());
  EXPECT_EQ(s.highlighted(), 1);
  s.press(LogicalKey::character(U'k'));
  EXPECT_EQ(s.highlighted(), 4);
  s.press(LogicalKey::character(U'h'));
  EXPECT_EQ(s.highlighted(), 3);
  s.press(LogicalKey::arrowDown());
  EXPECT_EQ(s.highlighted(), 6);
  // Enter applies the highlighted one.
  s.press(LogicalKey::enter());
  EXPECT_FALSE(s.isOpen());
  EXPECT_EQ(s.workspace.presetFor(3), panePresetsForCount(3)[5]);
}

TEST(LayoutPalette, ModifiedArrowsAreIgnored) {
  PaletteScene s(3);
  s.open();
  for (LogicalKey held : {LogicalKey::shiftLeft(), LogicalKey::controlLeft(), LogicalKey::altLeft()}) {
    s.tester.keyDown(held, {});
    EXPECT_FALSE(s.tester.pressKey(LogicalKey::arrowRight()));
    s.tester.keyUp(held, {});
    s.tester.pump();
    EXPECT_EQ(s.highlighted(), 1);
  }
}

TEST(LayoutPalette, DigitsApplyOnlyWithinTheChoices) {
  PaletteScene s(4);
  const std::vector<PanePreset>& choices = panePresetsForCount(4);
  ASSERT_LT(choices.size(), 6u);
  s.open();
  EXPECT_TRUE(s.tester.pressKey(LogicalKey::character(U'6')));
  s.tester.pump();
  EXPECT_TRUE(s.isOpen());
  EXPECT_EQ(s.workspace.presetFor(4), defaultPanePreset(4));
  s.press(LogicalKey::character(U'3'));
  EXPECT_FALSE(s.isOpen());
  EXPECT_EQ(s.workspace.presetFor(4), choices[2]);
}

TEST(LayoutPalette, AskingAgainAdvancesWithoutApplying) {
  PaletteScene s(3);
  Future<std::any> first = s.open();
  EXPECT_FALSE(first.isComplete());
  Future<std::any> again = showLayoutPalette(*s.home, s.workspace);
  EXPECT_TRUE(again.isComplete());
  s.tester.pump();
  EXPECT_TRUE(advanceLayoutPalette());
  s.tester.pump();
  EXPECT_EQ(s.highlighted(), 3);
  EXPECT_EQ(s.tester.openRoutes().size(), 2u);
  EXPECT_EQ(s.workspace.presetFor(3), defaultPanePreset(3));
  s.close();
  EXPECT_TRUE(first.isComplete());
  EXPECT_FALSE(advanceLayoutPalette());
}

TEST(LayoutPalette, MovingDownALowWindowScrollsTheTileIntoView) {
  PaletteScene s(3, {600, 300});
  s.open();
  auto bottomOf = [&](int number) {
    return s.tester.rectOf(s.tester.one(s.tester.byKey(Key("layout-choice:" + std::to_string(number))))).bottom;
  };
  ASSERT_GT(bottomOf(4), 300 - 24);
  s.press(LogicalKey::arrowDown());
  s.tester.pump();
  EXPECT_EQ(s.highlighted(), 4);
  EXPECT_LE(bottomOf(4), 300 - 24 + 0.5);
}

TEST(LayoutPalette, ATileClickApplies) {
  PaletteScene s(2);
  s.open();
  s.tester.tap(s.tester.one(s.tester.byKey(Key("layout-choice:2"))));
  s.tester.pump();
  EXPECT_FALSE(s.isOpen());
  EXPECT_EQ(s.workspace.presetFor(2), PanePreset::rows);
}

// Two panes default to the long split, not a choice: the tile marked is
// the one shaped like what the window shows.
TEST(LayoutPalette, AStoredPresetOutsideTheChoicesMarksTheMatchingShape) {
  for (auto [size, expected] : {std::pair{Size{1200, 800}, 1}, std::pair{Size{600, 900}, 2}}) {
    PaletteScene s(2, size);
    ASSERT_EQ(s.workspace.presetFor(2), PanePreset::splitLong);
    s.open();
    EXPECT_EQ(s.highlighted(), expected) << size.width;
  }
}

}  // namespace
}  // namespace corvane
