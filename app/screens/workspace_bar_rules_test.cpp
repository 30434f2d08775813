#include <gtest/gtest.h>

#include <numeric>

#include "app/screens/pane_menu_position.h"
#include "app/screens/shortcuts_sheet.h"
#include "app/screens/status_line_fit.h"
#include "app/screens/tab_strip_layout.h"

namespace corvane {
namespace {

TEST(StatusLineFit, WidestSegmentsShrinkToACommonCap) {
  struct Case {
    std::vector<double> widths;
    double available;
    std::vector<double> expected;
  } cases[] = {
      {{50, 100, 200}, 250, {50, 100, 100}},
      {{50, 100, 200}, 400, {50, 100, 200}},
      {{50, 100, 200}, 0, {0, 0, 0}},
      {{}, 10, {}},
  };
  for (const Case& c : cases) {
    std::vector<double> out = fitStatusLineWidths(c.widths, c.available);
    ASSERT_EQ(out.size(), c.expected.size());
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-4) << c.available << i;
    EXPECT_LE(std::accumulate(out.begin(), out.end(), 0.0), std::max(c.available, 0.0) + 1e-9);
  }
}

TEST(StatusLineFit, MiddleEllipsisKeepsOneMoreClusterAtTheFront) {
  // Every cluster is 10 wide; "…" counts as one cluster.
  auto measure = [](std::string_view s) {
    std::size_t clusters = 0;
    for (unsigned char ch : s)
      if ((ch & 0xC0) != 0x80) ++clusters;
    return 10.0 * static_cast<double>(clusters);
  };
  struct Case {
    const char* text;
    double max;
    const char* expected;
  } cases[] = {
      {"abcdef", 60, "abcdef"},
      {"abcdef", 59.995, "abcdef"},  // within 0.01
      {"abcdefgh", 60, "abc…gh"},
      {"a", 5, "…"},
      {"äbcdéf", 40, "äb…f"},
  };
  for (const Case& c : cases) EXPECT_EQ(middleEllipsis(c.text, measure, c.max), c.expected) << c.text;
}

TEST(TabStripLayout, EqualWidthsOverflowAndViewport) {
  const double cell = 8;
  struct Case {
    const char* name;
    std::size_t count;
    double room;
    double width;
    bool overflows;
    double viewport;
  } cases[] = {
      {"twenty tabs overflow", 20, 1200, 128, true, 1200 - 6 * cell},
      {"two tabs clamp down", 2, 1200, 256, false, 512},
      {"less than a minimum tab", 3, 100, 100, true, 100 - 6 * cell},
      {"exactly fitting", 4, 800, 200, false, 800},
      {"no tabs", 0, 800, 0, false, 0},
  };
  for (const Case& c : cases) {
    TabStripLayout l = tabStripLayout(c.count, c.room, cell);
    ASSERT_EQ(l.widths.size(), c.count) << c.name;
    if (c.count) {
      EXPECT_EQ(l.widths[0], c.width) << c.name;
    }
    EXPECT_EQ(l.overflows, c.overflows) << c.name;
    EXPECT_EQ(l.viewport, c.viewport) << c.name;
  }
}

TEST(TabStripLayout, RoomLeftAfterTheFixedControls) {
  struct Case {
    TabStripRoomInput in;
    double room;
  } cases[] = {
      // 1400 − 40 − 138 − (32 + 36) − 32
      {{.barWidth = 1400, .cell = 8, .account = 36}, 1122},
      {{.barWidth = 1400, .cell = 8, .account = 36, .daemonSlotShown = true}, 1078},
      // the menu slot is two cells once they exceed 32
      {{.barWidth = 1400, .cell = 20, .account = 36}, 1400 - 100 - 138 - 116 - 40},
      {{.barWidth = 100, .cell = 8, .account = 36}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(tabStripRoom(c.in), c.room) << c.in.barWidth;
  EXPECT_EQ(tabBarHeight(1), 40);
  EXPECT_EQ(tabBarHeight(2), 52.5);
}

TEST(TabStripLayout, VisibilityAndReveal) {
  const std::vector<double> widths(5, 100);
  EXPECT_TRUE(tabInView(widths, 0, 0, 250));
  EXPECT_TRUE(tabInView(widths, 2, 0, 250));
  EXPECT_FALSE(tabInView(widths, 3, 0, 250));
  EXPECT_FALSE(tabInView(widths, 0, 100, 250));
  struct Case {
    double start, width, offset, viewport, maxExtent, target;
  } cases[] = {
      {0, 100, 150, 250, 250, 0},     // left of the view: flush left
      {400, 100, 0, 250, 250, 250},   // right of it: flush right
      {100, 100, 0, 250, 250, 0},     // in view: stays
      {100, 300, 0, 250, 250, 100},   // wider than the view: its start
  };
  for (const Case& c : cases)
    EXPECT_EQ(tabRevealOffset(c.start, c.width, c.offset, c.viewport, c.maxExtent), c.target) << c.start;
}

TEST(TabStripLayout, RevealOnlyWhenSomethingThatMattersChanged) {
  const TabRevealRecord base{"b", {"a", "b", "c"}, 200, {100, 100, 100}};
  TabRevealRecord otherTab = base;
  otherTab.activeId = "c";
  TabRevealRecord narrower = base;
  narrower.viewport = 150;
  struct Case {
    const char* name;
    std::optional<TabRevealRecord> previous;
    TabRevealRecord current;
    double offset;
    bool reveal;
  } cases[] = {
      {"first build", std::nullopt, base, 0, true},
      {"nothing changed", base, base, 0, false},
      {"another tab selected", base, otherTab, 300, true},
      {"selected tab in view, viewport changed", base, narrower, 50, true},
      {"selected tab scrolled out of view stays out", base, narrower, 250, false},
  };
  for (const Case& c : cases) EXPECT_EQ(shouldRevealTab(c.previous, c.current, c.offset), c.reveal) << c.name;
  EXPECT_EQ(commandTooltip("New Tab", std::string("Ctrl+T")), "New Tab · Ctrl+T");
  EXPECT_EQ(commandTooltip("New Tab", std::nullopt), "New Tab");
}

TEST(PaneMenuPosition, RightAlignedToTheAnchorAndKeptInside) {
  const ui::Size overlay{1000, 700};
  struct Case {
    const char* name;
    RelativeRect anchor;
    ui::Size menu;
    double left, top;
  } cases[] = {
      {"under a bar button", {900, 46, 8, 600}, {264, 200}, 1000 - 8 - 264, 46},
      {"pushed in from the left", {0, 10, 990, 600}, {264, 200}, 8, 10},
      {"pushed up from the bottom", {600, 650, 100, 20}, {264, 200}, 1000 - 100 - 264, 700 - 200 - 8},
      {"overlay too small", {0, 0, 0, 0}, {2000, 2000}, 8, 8},
  };
  for (const Case& c : cases) {
    const ui::Offset at = paneMenuOffset(c.anchor, c.menu, overlay);
    EXPECT_EQ(at.dx, c.left) << c.name;
    EXPECT_EQ(at.dy, c.top) << c.name;
  }
  const PaneMenuBounds b = paneMenuBounds(230, 360, {300, 100});
  EXPECT_EQ(b.maxWidth, 284);
  EXPECT_EQ(b.minWidth, 230);
  EXPECT_EQ(b.maxHeight, 84);
  EXPECT_EQ(paneMenuBounds(230, 360, {10, 10}).maxWidth, 0);
}

TEST(ShortcutsSheet, KeepsClearOfTheWindowEdgesUpTo800High) {
  EXPECT_DOUBLE_EQ(shortcutsSheetHeight(700), 652);
  EXPECT_DOUBLE_EQ(shortcutsSheetHeight(1000), 800);
  EXPECT_DOUBLE_EQ(shortcutsSheetHeight(30), 0);
}

TEST(TabStripLayout, ADraggedTabLandsInTheSlotUnderItsCentre) {
  const std::vector<double> widths{100, 100, 100};
  EXPECT_EQ(tabDropIndex(widths, 0, 0), 0u);
  EXPECT_EQ(tabDropIndex(widths, 0, 49), 0u);
  EXPECT_EQ(tabDropIndex(widths, 0, 51), 1u);
  EXPECT_EQ(tabDropIndex(widths, 0, 1000), 2u);
  EXPECT_EQ(tabDropIndex(widths, 2, -1000), 0u);
  EXPECT_EQ(tabDropIndex({}, 0, 10), 0u);
  EXPECT_EQ(tabDropIndex({}, 2, -1000), 2u);
  EXPECT_EQ(tabDropIndex(widths, 5, -1000), 5u);
}

}  // namespace
}  // namespace corvane
