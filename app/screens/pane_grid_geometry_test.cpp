#include "app/screens/pane_grid_geometry.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

constexpr double kTol = 1e-6;

void expectRect(const ui::Rect& r, double l, double t, double w, double h, const std::string& what) {
  EXPECT_NEAR(r.left, l, kTol) << what;
  EXPECT_NEAR(r.top, t, kTol) << what;
  EXPECT_NEAR(r.width(), w, kTol) << what;
  EXPECT_NEAR(r.height(), h, kTol) << what;
}

TEST(PaneGridGeometry, MinimumTileFollowsTheTerminalCell) {
  const PaneSize tile = minimumPaneTile({8, 19.2});
  EXPECT_NEAR(tile.width, 336, kTol);
  EXPECT_NEAR(tile.height, 284.4, kTol);
  EXPECT_EQ(paneGapFor(PaneStyle::comfortable), 9.5);
  EXPECT_EQ(paneGapFor(PaneStyle::compact), 0);
}

TEST(PaneGridGeometry, KeysColumnsAndContentByCountPresetAndView) {
  struct Case {
    const char* name;
    int count;
    std::optional<PanePreset> preset;
    PaneSize view;
    PaneSize minTile;
    std::optional<std::string> key;
    std::optional<int> columns;
    double height;
  } cases[] = {
      {"no panes", 0, std::nullopt, {1000, 800}, {336, 284.4}, std::nullopt, std::nullopt, 800},
      {"one pane never grows", 1, std::nullopt, {200, 100}, {336, 284.4}, "1:single", std::nullopt, 100},
      {"two side by side", 2, std::nullopt, {1000, 800}, {336, 284.4}, "2:splitLong:0:splitLong", std::nullopt, 800},
      {"two stacked in a tall view", 2, std::nullopt, {800, 1000}, {336, 284.4}, "2:splitLong:0:rows", std::nullopt,
       1000},
      {"two in a square view", 2, std::nullopt, {900, 900}, {336, 284.4}, "2:splitLong:0:splitLong", std::nullopt, 900},
      {"seven automatic", 7, PanePreset::automatic, {1000, 600}, {300, 250}, "7:auto:3:auto", 3, 769},
      {"automatic narrower than a tile", 6, PanePreset::automatic, {200, 600}, {300, 250}, "6:auto:1:auto", 1,
       6 * 250 + 5 * 9.5},
      {"four columns of three", 3, PanePreset::cols4, {1200, 600}, {300, 250}, "3:cols4:3:cols4", 3, 600},
      {"four default", 4, std::nullopt, {1000, 800}, {336, 284.4}, "4:quad:0:quad", std::nullopt, 800},
  };
  for (const Case& c : cases) {
    SwarmGeometry g = SwarmGeometry::build(c.count, c.minTile, c.preset, {}, c.view, kComfortablePaneGap);
    EXPECT_EQ(g.key, c.key) << c.name;
    EXPECT_EQ(g.columns, c.columns) << c.name;
    EXPECT_NEAR(g.height, c.height, kTol) << c.name;
    EXPECT_EQ(g.rects.size(), static_cast<std::size_t>(c.count)) << c.name;
    EXPECT_NEAR(g.width, c.view.width, kTol) << c.name;
    EXPECT_EQ(g.arrangement == nullptr, c.count == 0) << c.name;
  }
}

TEST(PaneGridGeometry, TilesComeFromThePresetOrTheSavedSizes) {
  const PaneSize view{1000, 800};
  SwarmGeometry two = SwarmGeometry::build(2, {336, 284.4}, std::nullopt, {}, view, 9.5);
  expectRect(two.rects[0], 0, 0, 495.25, 800, "left");
  expectRect(two.rects[1], 504.75, 0, 495.25, 800, "right");

  SwarmGeometry tall = SwarmGeometry::build(2, {336, 284.4}, std::nullopt, {}, {800, 1000}, 9.5);
  expectRect(tall.rects[0], 0, 0, 800, 495.25, "top");
  expectRect(tall.rects[1], 0, 504.75, 800, 495.25, "bottom");

  // Five panes in three columns leave the lower right empty: the real preset's tiles.
  SwarmGeometry five = SwarmGeometry::build(5, {100, 100}, PanePreset::cols3, {}, view, 9.5);
  EXPECT_EQ(five.arrangement->rects(), tilesFor(PanePreset::cols3, 5, 3));

  PaneArrangementPtr saved = PaneArrangement::make({{0, 0, 0.3, 1}, {0.3, 0, 1, 1}});
  SwarmGeometry stored =
      SwarmGeometry::build(2, {100, 100}, std::nullopt, {{"2:splitLong:0:splitLong", saved}}, view, 9.5);
  EXPECT_EQ(stored.arrangement, saved);

  // Compact: tiles touch.
  SwarmGeometry compact = SwarmGeometry::build(2, {100, 100}, std::nullopt, {{"2:splitLong:0:splitLong", saved}}, view, 0);
  EXPECT_NEAR(compact.rects[0].width(), 300, kTol);
  EXPECT_NEAR(compact.rects[1].left, 300, kTol);
}

TEST(PaneGridGeometry, ManualShapeWinsAndGrowsBothWays) {
  PaneArrangementPtr manual = PaneArrangement::make({{0, 0, 0.2, 1}, {0.2, 0, 1, 0.25}, {0.2, 0.25, 1, 1}});
  const PaneSize minTile{300, 250};
  SwarmGeometry g =
      SwarmGeometry::build(3, minTile, PanePreset::cols3, {{"3:manual", manual}}, {1000, 600}, kComfortablePaneGap);
  EXPECT_EQ(g.key, "3:manual");
  EXPECT_EQ(g.columns, std::nullopt);
  EXPECT_EQ(g.arrangement, manual);
  for (const ui::Rect& r : g.rects) {
    EXPECT_GE(r.width(), minTile.width - kTol);
    EXPECT_GE(r.height(), minTile.height - kTol);
  }
  EXPECT_GT(g.width, 1000);
  EXPECT_GT(g.height, 600);
}

TEST(PaneGridGeometry, NeighboursAreExactlyOneGapApart) {
  for (double gap : {9.5, 0.0}) {
    SwarmGeometry g = SwarmGeometry::build(4, {100, 100}, std::nullopt, {}, {1000, 800}, gap);
    for (const PaneDivider& d : g.arrangement->dividers()) {
      for (int b : d.before)
        for (int a : d.after) {
          const ui::Rect& rb = g.rects[b];
          const ui::Rect& ra = g.rects[a];
          const double space = d.axis == PaneResizeAxis::x ? ra.left - rb.right : ra.top - rb.bottom;
          EXPECT_NEAR(space, gap, kTol) << d.id;
        }
    }
  }
}

TEST(PaneGridGeometry, ColumnLimitRebalancesOnlyWhenExceeded) {
  SwarmGeometry three = SwarmGeometry::build(3, {100, 100}, std::nullopt, {}, {1000, 800}, 9.5);
  EXPECT_FALSE(three.within(std::nullopt, {100, 100}, {1000, 800}, 9.5));
  EXPECT_FALSE(three.within(3, {100, 100}, {1000, 800}, 9.5));
  std::optional<SwarmGeometry> two = three.within(2, {100, 100}, {1000, 800}, 9.5);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->key, std::nullopt);
  EXPECT_EQ(two->columns, std::nullopt);
  EXPECT_EQ(two->arrangement->rects(), tilesFor(PanePreset::balanced2, 3));
}

TEST(PaneGridGeometry, MinimumFractionOfTheContent) {
  SwarmGeometry g = SwarmGeometry::build(2, {336, 284.4}, std::nullopt, {}, {1000, 800}, 9.5);
  const PaneSize f = g.minimumFraction({336, 284.4}, 9.5);
  EXPECT_NEAR(f.width, 345.5 / 1009.5, kTol);
  EXPECT_NEAR(f.height, 293.9 / 809.5, kTol);
}

TEST(PaneGridGeometry, PinsOneFullHeightEdgePane) {
  const std::vector<ui::Rect> twoColumns = SwarmGeometry::pixels({{0, 0, 0.5, 1}, {0.5, 0, 1, 1}}, 1000, 800, 9.5);
  const std::vector<ui::Rect> stacked = SwarmGeometry::pixels({{0, 0, 1, 0.5}, {0, 0.5, 1, 1}}, 1000, 800, 9.5);
  struct Case {
    const char* name;
    std::vector<ui::Rect> rects;
    std::vector<std::optional<double>> widths;
    double contentWidth;
    std::optional<std::vector<std::pair<double, double>>> spans;
  } cases[] = {
      {"one pane", {twoColumns[0]}, {300.0}, 1000, std::nullopt},
      {"no fixed width", twoColumns, {std::nullopt, std::nullopt}, 1000, std::nullopt},
      {"not full height", stacked, {300.0, std::nullopt}, 1000, std::nullopt},
      {"right column", twoColumns, {std::nullopt, 300.0}, 1000, {{{0, 690.5}, {700, 1000}}}},
      {"left column", twoColumns, {300.0, std::nullopt}, 1000, {{{0, 300}, {309.5, 1000}}}},
      {"clamped to leave a tile", twoColumns, {std::nullopt, 900.0}, 1000, {{{0, 336}, {345.5, 1000}}}},
      {"too narrow", twoColumns, {300.0, std::nullopt}, 340, std::nullopt},
  };
  for (const Case& c : cases) {
    auto out = pinFixedColumn(c.rects, c.widths, {c.contentWidth, 800}, 9.5, 336);
    ASSERT_EQ(out.has_value(), c.spans.has_value()) << c.name;
    if (!out) continue;
    ASSERT_EQ(out->size(), c.rects.size()) << c.name;
    for (std::size_t i = 0; i < out->size(); ++i) {
      EXPECT_NEAR((*out)[i].left, (*c.spans)[i].first, kTol) << c.name << i;
      EXPECT_NEAR((*out)[i].right, (*c.spans)[i].second, kTol) << c.name << i;
      EXPECT_EQ((*out)[i].top, c.rects[i].top) << c.name;
      EXPECT_EQ((*out)[i].bottom, c.rects[i].bottom) << c.name;
    }
  }
}

TEST(PaneGridGeometry, RevealOffsetPerAxis) {
  struct Case {
    double start, end, offset, viewport, content, target;
  } cases[] = {
      {900, 1200, 0, 600, 1500, 600},     // below: flush with the end
      {100, 300, 400, 600, 1500, 100},    // above: flush with the start
      {100, 300, 0, 600, 1500, 0},        // already shown
      {0, 900, 300, 600, 1500, 0},        // taller than the viewport: its start
      {1400, 1500, 0, 600, 1200, 600},    // clamped to the content
      {100, 200, 0, 600, 300, 0},         // content smaller than the viewport
  };
  for (const Case& c : cases)
    EXPECT_NEAR(paneRevealOffset(c.start, c.end, c.offset, c.viewport, c.content), c.target, kTol) << c.start;
}

TEST(PaneGridGeometry, ResizeHandlesSitOnTheGaps) {
  PaneDivider x;
  x.at = 0.5;
  x.end = 1;
  PaneDivider y;
  y.axis = PaneResizeAxis::y;
  y.at = 0.5;
  y.start = 0.5;
  y.end = 1;
  struct Case {
    const char* name;
    PaneDivider divider;
    double gap;
    double l, t, w, h;
  } cases[] = {
      {"x comfortable", x, 9.5, 495.25, 0, 9.5, 800},
      {"x compact", x, 0, 496, 0, 8, 800},
      {"y comfortable", y, 9.5, 504.75, 395.25, 495.25, 9.5},
  };
  for (const Case& c : cases)
    expectRect(resizeHandleRect(c.divider, {1000, 800}, c.gap), c.l, c.t, c.w, c.h, c.name);
  EXPECT_EQ(resizeKeyStep(false), 0.02);
  EXPECT_EQ(resizeKeyStep(true), 0.1);
  EXPECT_EQ(resizeValueText(0.424), "42 percent");
}

}  // namespace
}  // namespace corvane
