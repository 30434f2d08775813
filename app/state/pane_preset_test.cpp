#include "app/state/pane_preset.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using P = PanePreset;

TEST(PanePresetTest, IdsReadBackAndOldIdsAlias) {
  for (int i = 0; i <= static_cast<int>(P::mainOverGrid); ++i) {
    auto p = static_cast<P>(i);
    EXPECT_EQ(panePresetById(panePresetId(p)), p) << panePresetId(p);
  }
  EXPECT_EQ(panePresetId(P::automatic), "auto");
  EXPECT_EQ(panePresetById("threeColumns"), P::cols3);
  EXPECT_EQ(panePresetById("fourColumns"), P::cols4);
  EXPECT_EQ(panePresetById("hexagons"), std::nullopt);
}

TEST(PanePresetTest, SupportedCounts) {
  struct Case {
    P preset;
    int n;
    bool supported;
  };
  const Case cases[] = {
      {P::cols2, 2, false},       {P::cols2, 4, false},  {P::automatic, 3, false}, {P::automatic, 5, true},
      {P::rows, 5, false},        {P::rows, 4, true},    {P::mainOverGrid, 4, true}, {P::mainOverGrid, 3, false},
      {P::cols3, 3, true},        {P::cols3, 40, true},  {P::splitLong, 3, false}, {P::twoOverThree, 5, true},
      {P::mainAndGrid, 4, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(supportsCount(c.preset, c.n), c.supported) << panePresetId(c.preset) << " " << c.n;
  }
}

TEST(PanePresetTest, Tiles) {
  constexpr double t = 1.0 / 3.0;
  constexpr double tt = 2.0 / 3.0;
  struct Case {
    const char* name;
    P preset;
    int n;
    std::optional<int> columns;
    std::vector<PaneRect> tiles;
  };
  const Case cases[] = {
      {"rows of 3", P::rows, 3, std::nullopt, {{0, 0, 1, t}, {0, t, 1, tt}, {0, tt, 1, 1}}},
      {"cols3 of 5 leaves a gap",
       P::cols3,
       5,
       std::nullopt,
       {{0, 0, t, 0.5}, {t, 0, tt, 0.5}, {tt, 0, 1, 0.5}, {0, 0.5, t, 1}, {t, 0.5, tt, 1}}},
      {"balanced3 of 5",
       P::balanced3,
       5,
       std::nullopt,
       {{0, 0, t, 0.5}, {t, 0, tt, 0.5}, {tt, 0, 1, 0.5}, {0, 0.5, 0.5, 1}, {0.5, 0.5, 1, 1}}},
      {"twoOverThree",
       P::twoOverThree,
       5,
       std::nullopt,
       {{0, 0, 0.5, 0.5}, {0.5, 0, 1, 0.5}, {0, 0.5, t, 1}, {t, 0.5, tt, 1}, {tt, 0.5, 1, 1}}},
      {"auto of 7 takes 4 columns",
       P::automatic,
       7,
       std::nullopt,
       {{0, 0, 0.25, 0.5},
        {0.25, 0, 0.5, 0.5},
        {0.5, 0, 0.75, 0.5},
        {0.75, 0, 1, 0.5},
        {0, 0.5, 0.25, 1},
        {0.25, 0.5, 0.5, 1},
        {0.5, 0.5, 0.75, 1}}},
      {"auto of 5 with 2 columns",
       P::automatic,
       5,
       2,
       {{0, 0, 0.5, t}, {0.5, 0, 1, t}, {0, t, 0.5, tt}, {0.5, t, 1, tt}, {0, tt, 0.5, 1}}},
      {"mainOverGrid of 4", P::mainOverGrid, 4, std::nullopt, {{0, 0, 1, 0.5}, {0, 0.5, t, 1}, {t, 0.5, tt, 1}, {tt, 0.5, 1, 1}}},
      {"mainOverGrid of 7",
       P::mainOverGrid,
       7,
       std::nullopt,
       {{0, 0, 1, 0.5},
        {0, 0.5, t, 0.75},
        {t, 0.5, tt, 0.75},
        {tt, 0.5, 1, 0.75},
        {0, 0.75, t, 1},
        {t, 0.75, tt, 1},
        {tt, 0.75, 1, 1}}},
      {"mainAndGrid of 5",
       P::mainAndGrid,
       5,
       std::nullopt,
       {{0, 0, 0.5, 1}, {0.5, 0, 0.75, 0.5}, {0.75, 0, 1, 0.5}, {0.5, 0.5, 0.75, 1}, {0.75, 0.5, 1, 1}}},
      {"fixed shapes ignore the count", P::quad, 7, std::nullopt, tilesFor(P::quad, 4)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paneShapeKey(tilesFor(c.preset, c.n, c.columns)), paneShapeKey(c.tiles)) << c.name;
    EXPECT_EQ(tilesFor(c.preset, c.n, c.columns).size(), c.tiles.size()) << c.name;
  }
}

TEST(PanePresetTest, MenuChoicesPerCount) {
  struct Case {
    int n;
    std::vector<P> choices;
  };
  const Case cases[] = {
      {1, {}},
      {2, {P::columns, P::rows}},
      {3, {P::cols3, P::twoOverOne, P::oneOverTwo, P::mainLeft, P::mainRight, P::rows}},
      {4, {P::quad, P::mainAndStack, P::mainOverGrid, P::cols4, P::rows}},
      {5, {P::middleMain, P::balanced3, P::twoOverThree, P::mainAndGrid, P::mainOverGrid, P::cols5}},
      {6, {P::balanced2, P::balanced3, P::mainAndGrid, P::mainOverGrid}},
      {10, {P::balanced2, P::balanced3, P::balanced4, P::balanced5}},
  };
  for (const Case& c : cases) EXPECT_EQ(panePresetsForCount(c.n), c.choices) << c.n;
  EXPECT_EQ(&panePresetsForCount(6), &panePresetsForCount(6));
}

TEST(PanePresetTest, RecognisesShapesRegardlessOfOrder) {
  EXPECT_EQ(matchingPanePreset(2, tilesFor(P::splitLong, 2)), P::columns);
  std::vector<PaneRect> quad = tilesFor(P::quad, 4);
  std::swap(quad[0], quad[3]);
  EXPECT_EQ(matchingPanePreset(4, quad), P::quad);
  EXPECT_EQ(matchingPanePreset(2, {{0, 0, 0.3, 1}, {0.3, 0, 1, 1}}), std::nullopt);
}

TEST(PanePresetTest, DefaultsPerCount) {
  struct Case {
    int n;
    std::optional<P> preset;
  };
  const Case cases[] = {{0, std::nullopt}, {1, std::nullopt}, {2, P::splitLong}, {3, P::cols3},
                        {4, P::quad},      {5, P::middleMain}, {6, P::automatic}, {30, P::automatic}};
  for (const Case& c : cases) EXPECT_EQ(defaultPanePreset(c.n), c.preset) << c.n;
}

}  // namespace
}  // namespace corvane
