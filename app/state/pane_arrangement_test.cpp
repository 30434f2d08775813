#include "app/state/pane_arrangement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvane {
namespace {

using R = PaneRect;
constexpr double kThird = 1.0 / 3.0;
constexpr double kTwoThirds = 2.0 / 3.0;

PaneArrangementPtr sideBySide() { return PaneArrangement::make({{0, 0, 0.5, 1}, {0.5, 0, 1, 1}}); }
PaneArrangementPtr twoByTwo() {
  return PaneArrangement::make({{0, 0, 0.5, 0.5}, {0.5, 0, 1, 0.5}, {0, 0.5, 0.5, 1}, {0.5, 0.5, 1, 1}});
}

void expectRectsNear(const std::vector<R>& actual, const std::vector<R>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].left, expected[i].left, 1e-12) << i;
    EXPECT_NEAR(actual[i].top, expected[i].top, 1e-12) << i;
    EXPECT_NEAR(actual[i].right, expected[i].right, 1e-12) << i;
    EXPECT_NEAR(actual[i].bottom, expected[i].bottom, 1e-12) << i;
  }
}

TEST(PaneArrangementTest, ReadsOnlyWholeValidSavedValues) {
  struct Case {
    const char* json;
    bool valid;
  };
  const Case cases[] = {
      {"[[0,0,0.5,1],[0.5,0,1,1]]", true},
      {"[[0,0,1,1]]", false},                             // one item
      {"[[0,0,0.6,1],[0.5,0,1,1]]", false},               // overlap wider than the tolerance
      {"[[0,0,0.5000005,1],[0.5,0,1,1]]", true},          // overlap within the tolerance
      {"[[0,0,1.5,1],[0.5,0,1,1]]", false},
      {"[[-0.1,0,0.5,1],[0.5,0,1,1]]", false},
      {"[[0,0,\"a\",1],[0.5,0,1,1]]", false},
      {"[[0,0,0.5],[0.5,0,1,1]]", false},
      {"[[0,0,0.5,1,0],[0.5,0,1,1]]", false},
      {"[[0.5,0,0.5,1],[0,0,0.5,1]]", false},             // no width
      {"[[0,0,0.25,0.5],[0.5,0.5,1,1]]", true},           // need not cover the square
      {"{\"a\":1}", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PaneArrangement::fromJson(boost::json::parse(c.json)) != nullptr, c.valid) << c.json;
  }
}

TEST(PaneArrangementTest, ReadsSixtyFourRectanglesButNotSixtyFive) {
  for (std::size_t n : {64u, 65u}) {
    boost::json::array items;
    for (std::size_t i = 0; i < n; ++i) {
      double l = static_cast<double>(i) / 65.0;
      items.push_back(boost::json::array{l, 0.0, l + 1.0 / 65.0, 1.0});
    }
    EXPECT_EQ(PaneArrangement::fromJson(items) != nullptr, n == 64) << n;
  }
}

TEST(PaneArrangementTest, SavedFormRoundTrips) {
  auto a = PaneArrangement::make({{0, 0, kThird, 1}, {kThird, 0, 1, 0.5}, {kThird, 0.5, 1, 1}});
  auto back = PaneArrangement::fromJson(boost::json::parse(boost::json::serialize(a->toJson())));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->sameRects(*a));
}

TEST(PaneArrangementTest, SavedMapKeepsMatchingShortKeysOfTheFirstSixtyFour) {
  boost::json::object map;
  map["2:manual"] = boost::json::parse("[[0,0,0.5,1],[0.5,0,1,1]]");
  map["3:manual"] = boost::json::parse("[[0,0,0.5,1],[0.5,0,1,1]]");  // count differs
  map["2:" + std::string(79, 'k')] = boost::json::parse("[[0,0,0.5,1],[0.5,0,1,1]]");  // 81 characters
  map["x:manual"] = boost::json::parse("[[0,0,0.5,1],[0.5,0,1,1]]");
  map["2"] = boost::json::parse("[[0,0,1,0.5],[0,0.5,1,1]]");
  auto read = PaneArrangement::readSaved(map);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].first, "2:manual");
  EXPECT_EQ(read[1].first, "2");

  boost::json::object many;
  for (int i = 0; i < 70; ++i) many["2:k" + std::to_string(i)] = boost::json::parse("[[0,0,0.5,1],[0.5,0,1,1]]");
  auto first = PaneArrangement::readSaved(many);
  ASSERT_EQ(first.size(), 64u);
  EXPECT_EQ(first.back().first, "2:k63");
  EXPECT_TRUE(PaneArrangement::readSaved(boost::json::array{}).empty());
}

TEST(PaneArrangementTest, Splits) {
  struct Case {
    const char* name;
    PaneArrangementPtr from;
    int index;
    PaneResizeAxis axis;
    PaneSize min;
    std::vector<R> expected;  // empty: not possible
  };
  const double w = 0.6 / 1.1;
  const Case cases[] = {
      {"halves", sideBySide(), 0, PaneResizeAxis::x, {0.2, 0.2}, {{0, 0, 0.25, 1}, {0.25, 0, 0.5, 1}, {0.5, 0, 1, 1}}},
      {"widened first",
       sideBySide(),
       0,
       PaneResizeAxis::x,
       {0.3, 0.3},
       {{0, 0, w / 2, 1}, {w / 2, 0, w, 1}, {w, 0, 1, 1}}},
      {"stacked", sideBySide(), 1, PaneResizeAxis::y, {0, 0}, {{0, 0, 0.5, 1}, {0.5, 0, 1, 0.5}, {0.5, 0.5, 1, 1}}},
      {"index past the end", sideBySide(), 2, PaneResizeAxis::x, {0, 0}, {}},
      {"negative index", sideBySide(), -1, PaneResizeAxis::x, {0, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = c.from->split(c.index, c.axis, c.min);
    if (c.expected.empty()) {
      EXPECT_FALSE(result);
      continue;
    }
    ASSERT_TRUE(result);
    expectRectsNear(result->rects(), c.expected);
  }
  std::vector<R> full;
  for (int i = 0; i < 64; ++i) full.push_back({i / 64.0, 0, (i + 1) / 64.0, 1});
  EXPECT_FALSE(PaneArrangement::make(full)->split(0, PaneResizeAxis::y, {0, 0}));
}

TEST(PaneArrangementTest, Removes) {
  struct Case {
    const char* name;
    PaneArrangementPtr from;
    int index;
    std::vector<R> expected;  // empty: not possible
  };
  auto pinwheel = PaneArrangement::make({{kThird, kThird, kTwoThirds, kTwoThirds},
                                         {0, 0, kTwoThirds, kThird},
                                         {kTwoThirds, 0, 1, kTwoThirds},
                                         {kThird, kTwoThirds, 1, 1},
                                         {0, kThird, kThird, 1}});
  const Case cases[] = {
      {"left of a pair", sideBySide(), 0, {{0, 0, 1, 1}}},
      {"top left of a grid goes right first",
       twoByTwo(),
       0,
       {{0, 0, 1, 0.5}, {0, 0.5, 0.5, 1}, {0.5, 0.5, 1, 1}}},
      {"centre of a pinwheel", pinwheel, 0, {}},
      {"the only pane", PaneArrangement::make({{0, 0, 1, 1}}), 0, {}},
      {"outside", sideBySide(), 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = c.from->remove(c.index);
    if (c.expected.empty()) {
      EXPECT_FALSE(result);
      continue;
    }
    ASSERT_TRUE(result);
    expectRectsNear(result->rects(), c.expected);
  }
}

TEST(PaneArrangementTest, FillRowEndsStretchesTheShortRowOnly) {
  auto lattice = PaneArrangement::make({{0, 0, kThird, 0.5},
                                        {kThird, 0, kTwoThirds, 0.5},
                                        {kTwoThirds, 0, 1, 0.5},
                                        {0, 0.5, kThird, 1},
                                        {kThird, 0.5, kTwoThirds, 1}});
  auto filled = lattice->fillRowEnds();
  ASSERT_NE(filled, lattice);
  EXPECT_EQ(filled->rects()[4].right, 1);
  EXPECT_EQ(filled->rects()[3].right, kThird);
  EXPECT_EQ(filled->rects()[2], lattice->rects()[2]);
  EXPECT_EQ(filled->fillRowEnds(), filled);
}

TEST(PaneArrangementTest, GridHasOneDividerPerAxis) {
  auto grid = twoByTwo();
  const auto& dividers = grid->dividers();
  ASSERT_EQ(dividers.size(), 2u);
  EXPECT_EQ(dividers[0].axis, PaneResizeAxis::x);
  EXPECT_EQ(dividers[0].at, 0.5);
  EXPECT_EQ(dividers[0].start, 0);
  EXPECT_EQ(dividers[0].end, 1);
  EXPECT_EQ(dividers[0].before, (std::vector<int>{0, 2}));
  EXPECT_EQ(dividers[0].after, (std::vector<int>{1, 3}));
  EXPECT_EQ(dividers[0].id, "x:0,2:1,3");
  EXPECT_EQ(dividers[1].id, "y:0,1:2,3");
  EXPECT_TRUE(dividers[1].touches(3));
  EXPECT_FALSE(sideBySide()->dividers()[0].touches(2));
}

TEST(PaneArrangementTest, Resizes) {
  auto pair = sideBySide();
  const PaneDivider d = pair->dividers()[0];
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    PaneArrangementPtr from;
    PaneSize min;
    double position;
    std::optional<double> expectedAt;  // none: the receiver itself
  };
  auto narrowLeft = PaneArrangement::make({{0, 0, 0.1, 1}, {0.1, 0, 1, 1}});
  const Case cases[] = {
      {"own position", pair, {0.1, 0.1}, 0.5, std::nullopt},
      {"infinite", pair, {0.1, 0.1}, inf, std::nullopt},
      {"not a number", pair, {0.1, 0.1}, std::nan(""), std::nullopt},
      {"negative minimum", pair, {-0.1, 0.1}, 0.3, std::nullopt},
      {"free move", pair, {0.1, 0.1}, 0.3, 0.3},
      {"stops at the minimum", pair, {0.2, 0.2}, 0.05, 0.2},
      {"stops at the far minimum", pair, {0.2, 0.2}, 0.95, 0.8},
      {"a small pane does not shrink", narrowLeft, {0.2, 0.2}, 0.05, std::nullopt},
      {"a small pane may grow", narrowLeft, {0.2, 0.2}, 0.4, 0.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = c.from->resize(c.from->dividers()[0], c.min, c.position);
    if (!c.expectedAt) {
      EXPECT_EQ(result, c.from);
      continue;
    }
    ASSERT_NE(result, c.from);
    EXPECT_NEAR(result->rects()[0].right, *c.expectedAt, 1e-12);
    EXPECT_NEAR(result->rects()[1].left, *c.expectedAt, 1e-12);
  }
  EXPECT_EQ(d.id, "x:0:1");
}

TEST(PaneArrangementTest, Balances) {
  auto skewed = PaneArrangement::make({{0, 0, 0.2, 1}, {0.2, 0, 1, 1}});
  auto balanced = skewed->balanced({0, 0});
  EXPECT_NEAR(balanced->rects()[0].right, 0.5, 1e-12);
  EXPECT_EQ(balanced->balanced({0, 0}), balanced);
  auto even = sideBySide();
  EXPECT_EQ(even->balanced({0, 0}), even);
}

TEST(PaneArrangementTest, BesideTests) {
  struct Case {
    int index;
    int other;
    PaneSide side;
    bool expected;
  };
  auto grid = twoByTwo();
  const Case cases[] = {
      {0, 1, PaneSide::left, true},  {1, 0, PaneSide::right, true}, {0, 2, PaneSide::top, true},
      {2, 0, PaneSide::bottom, true}, {0, 3, PaneSide::left, false}, {0, 1, PaneSide::top, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grid->isBeside(c.index, c.other, c.side), c.expected) << c.index << " " << c.other;
  }
}

TEST(PaneArrangementTest, MovesBeside) {
  auto grid = twoByTwo();
  // Pane 3 beside pane 0 on its left: 3 goes out (2 takes its space), then 0 is split.
  auto moved = grid->moveBeside(3, 0, PaneSide::left, {0, 0});
  ASSERT_TRUE(moved);
  expectRectsNear(moved->rects(), {{0, 0, 0.25, 0.5}, {0.25, 0, 0.5, 0.5}, {0.5, 0, 1, 0.5}, {0, 0.5, 1, 1}});
  // Moving forwards splits the target at its index after the removal.
  auto forwards = grid->moveBeside(0, 3, PaneSide::top, {0, 0});
  ASSERT_TRUE(forwards);
  expectRectsNear(forwards->rects(), {{0, 0, 1, 0.5}, {0, 0.5, 0.5, 1}, {0.5, 0.5, 1, 0.75}, {0.5, 0.75, 1, 1}});
  EXPECT_FALSE(grid->moveBeside(1, 1, PaneSide::left, {0, 0}));
  EXPECT_FALSE(grid->moveBeside(1, 4, PaneSide::left, {0, 0}));
}

TEST(PaneArrangementTest, SideOfABox) {
  struct Case {
    PanePoint point;
    PaneSize size;
    std::optional<PaneSide> expected;
  };
  const Case cases[] = {
      {{50, 50}, {100, 100}, std::nullopt},    {{0, 0}, {100, 100}, PaneSide::left},
      {{99, 50}, {100, 100}, PaneSide::right}, {{50, 10}, {100, 100}, PaneSide::top},
      {{50, 90}, {100, 100}, PaneSide::bottom}, {{-20, 50}, {100, 100}, PaneSide::left},
      {{10, 10}, {0, 100}, std::nullopt},      {{25, 50}, {100, 100}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paneSideAt(c.point, c.size), c.expected) << c.point.x << "," << c.point.y;
  }
}

}  // namespace
}  // namespace corvane
