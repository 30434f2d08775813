// The presets a tab's panes are laid out by (two side by side, a main pane
// with a stack, column lattices, balanced rows…), the tiles each gives for
// a pane count, the layout menu's choices per count and the recognition of
// a shape as one of them.
//
//   std::vector<PaneRect> tiles = tilesFor(PanePreset::quad, 4);
//   const std::vector<PanePreset>& menu = panePresetsForCount(5);
//   std::optional<PanePreset> shown = matchingPanePreset(5, tiles);
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/pane_arrangement.h"

namespace corvane {

// Declaration order matters: ids are the names, saved in this order.
enum class PanePreset {
  splitLong,
  columns,
  rows,
  twoOverOne,
  oneOverTwo,
  mainLeft,
  automatic,  // id "auto"
  cols2,
  cols3,
  cols4,
  cols5,
  middleMain,
  quad,
  mainAndStack,
  mainRight,
  twoOverThree,
  balanced2,
  balanced3,
  balanced4,
  balanced5,
  mainAndGrid,
  mainOverGrid,
};

// The saved id of a preset (its name; "auto" for the automatic one).
std::string_view panePresetId(PanePreset preset);
// The preset of `id`, or of the older ids "threeColumns" and "fourColumns".
std::optional<PanePreset> panePresetById(std::string_view id);
// Whether the preset is a valid choice for `n` panes.
bool supportsCount(PanePreset preset, int n);
// The preset's tiles for `n` panes; `columns` matters only to `automatic`.
// Fixed shapes give their own tiles whatever `n` is.
std::vector<PaneRect> tilesFor(PanePreset preset, int n, std::optional<int> columns = std::nullopt);
// The layout menu's presets for `n` panes, first of each shape; kept for
// the process's life. Empty below 2.
const std::vector<PanePreset>& panePresetsForCount(int n);
// The first menu choice for `n` whose tiles have the shape of `tiles`.
std::optional<PanePreset> matchingPanePreset(int n, const std::vector<PaneRect>& tiles);
// Tiles as text regardless of their order: each tile's coordinates times
// 10^8 rounded, sorted.
std::string paneShapeKey(const std::vector<PaneRect>& tiles);
// The preset a tab uses for `n` panes when it chose none; none below 2.
std::optional<PanePreset> defaultPanePreset(int n);

}  // namespace corvane
