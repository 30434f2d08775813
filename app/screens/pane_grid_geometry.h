// Where the panes of a workspace tab go: the minimum tile, the geometry of
// a tab's panes on the canvas (arrangement key, fractional arrangement,
// pixel rectangles, content size, column count), the column limit, the
// fixed-width column, the reveal of a pane and the resize handles on the
// gaps. Pure functions: the gap and the measures are passed in.
//
//   SwarmGeometry g = SwarmGeometry::build(n, minTile, tab.presets[n], tab.arrangements, view, gap);
//   if (auto pinned = pinFixedColumn(g.rects, widths, {g.width, g.height}, gap, minTile.width)) ...
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shared/appearance_prefs.h"
#include "app/state/pane_arrangement.h"
#include "app/state/pane_preset.h"
#include "ui/painting/geometry.h"

namespace corvane {

inline constexpr double kComfortablePaneGap = 9.5;

// 9.5 px between panes in the comfortable style, none in the compact one.
double paneGapFor(PaneStyle style);

// Room for 40 cells by 12 lines plus the pane's frame, from the terminal's
// cell width and line height (at line height 1.2).
PaneSize minimumPaneTile(ui::Size cell);

using PaneSizes = std::vector<std::pair<std::string, PaneArrangementPtr>>;

struct SwarmGeometry {
  // None when there are no panes.
  std::optional<std::string> key;
  PaneArrangementPtr arrangement;
  // The content's size: the view's, grown so that tiles meet the minimum.
  double width = 0;
  double height = 0;
  // The column count of a column preset.
  std::optional<int> columns;
  // One per pane, in the tab's pane order.
  std::vector<ui::Rect> rects;

  // `preset` none: the default for the count. `paneSizes` is the tab's map
  // of arrangement key to arrangement; nothing is stored into it.
  static SwarmGeometry build(int count, PaneSize minTile, std::optional<PanePreset> preset,
                             const PaneSizes& paneSizes, PaneSize view, double gap);
  // Ready tiles balanced into the view: no key, no column count.
  static SwarmGeometry balanced(const std::vector<PaneRect>& tiles, PaneSize minTile, PaneSize view, double gap);
  // Fractions to pixels: neighbours exactly `gap` apart, outer tiles on the edges.
  static std::vector<ui::Rect> pixels(const std::vector<PaneRect>& tiles, double width, double height, double gap);

  // A balanced geometry using at most `limit` columns; none when this one
  // already does (or there is no limit).
  std::optional<SwarmGeometry> within(std::optional<int> limit, PaneSize minTile, PaneSize view, double gap) const;

  // The smallest fraction of the content a tile may take on each axis.
  PaneSize minimumFraction(PaneSize minTile, double gap) const;
};

// The rectangles with one full-height edge pane (left edge tried first)
// exactly as wide as it asks (clamped to leave one minimum tile), the
// others mapped onto the rest; none when no pane qualifies.
std::optional<std::vector<ui::Rect>> pinFixedColumn(const std::vector<ui::Rect>& rects,
                                                    const std::vector<std::optional<double>>& fixedWidths,
                                                    PaneSize content, double gap, double minTileWidth);

// The scroll offset on one axis that brings [start, end] into a viewport
// of `viewport` at `offset` over content of `content`.
double paneRevealOffset(double start, double end, double offset, double viewport, double content);

// A resize handle is at least 8 px thick, centred on the gap.
double resizeHandleThickness(double gap);
// The handle of `divider` on content of `content`.
ui::Rect resizeHandleRect(const PaneDivider& divider, PaneSize content, double gap);
// One keyboard step of a handle: 0.02, 0.1 with Shift.
double resizeKeyStep(bool shift);
// "42 percent".
std::string resizeValueText(double edge);

}  // namespace corvane
