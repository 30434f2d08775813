#include "app/screens/pane_grid_geometry.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace corvane {

namespace {

constexpr double kEdgeTolerance = 0.5;

PaneArrangementPtr findSizes(const PaneSizes& sizes, const std::string& key) {
  for (const auto& [k, a] : sizes)
    if (k == key) return a;
  return nullptr;
}

bool isColumnPreset(PanePreset p) {
  return p == PanePreset::automatic || p == PanePreset::cols2 || p == PanePreset::cols3 || p == PanePreset::cols4 ||
         p == PanePreset::cols5;
}

int wantedColumns(PanePreset p, double viewWidth, double minWidth) {
  switch (p) {
    case PanePreset::cols2: return 2;
    case PanePreset::cols3: return 3;
    case PanePreset::cols4: return 4;
    case PanePreset::cols5: return 5;
    default: return minWidth > 0 ? static_cast<int>(std::floor(viewWidth / minWidth)) : 1;
  }
}

double grownSpan(double rows, double minSpan, double gap) { return rows * minSpan + gap * (rows - 1); }

template <typename Edge>
std::size_t distinctEdges(const std::vector<PaneRect>& tiles, Edge edge) {
  std::set<double> seen;
  for (const PaneRect& t : tiles) seen.insert(edge(t));
  return seen.size();
}

}  // namespace

double paneGapFor(PaneStyle style) { return style == PaneStyle::compact ? 0.0 : kComfortablePaneGap; }

PaneSize minimumPaneTile(ui::Size cell) { return {cell.width * 40 + 16, cell.height * 12 + 46 + 8}; }

std::vector<ui::Rect> SwarmGeometry::pixels(const std::vector<PaneRect>& tiles, double width, double height,
                                            double gap) {
  std::vector<ui::Rect> out;
  out.reserve(tiles.size());
  for (const PaneRect& t : tiles) {
    out.push_back(ui::Rect::fromLTWH(t.left * (width + gap), t.top * (height + gap),
                                     std::max(0.0, t.width() * (width + gap) - gap),
                                     std::max(0.0, t.height() * (height + gap) - gap)));
  }
  return out;
}

SwarmGeometry SwarmGeometry::build(int count, PaneSize minTile, std::optional<PanePreset> preset,
                                   const PaneSizes& paneSizes, PaneSize view, double gap) {
  SwarmGeometry g;
  g.width = view.width;
  g.height = view.height;
  if (count <= 0) return g;
  if (count == 1) {
    g.rects = {ui::Rect::fromLTWH(0, 0, view.width, view.height)};
    g.arrangement = PaneArrangement::make({{0, 0, 1, 1}});
    g.key = "1:single";
    return g;
  }
  const PanePreset chosen = preset ? *preset : defaultPanePreset(count).value_or(PanePreset::automatic);
  const PanePreset resolved =
      chosen == PanePreset::splitLong && view.height > view.width ? PanePreset::rows : chosen;
  const std::string manualKey = std::to_string(count) + ":manual";
  const PaneArrangementPtr manual = findSizes(paneSizes, manualKey);
  if (!manual && isColumnPreset(resolved)) {
    const int columns = std::clamp(wantedColumns(resolved, view.width, minTile.width), 1, count);
    g.columns = columns;
    const int rows = (count + columns - 1) / columns;
    g.height = std::max(g.height, grownSpan(rows, minTile.height, gap));
  }
  if (manual) {
    g.key = manualKey;
  } else {
    g.key = std::to_string(count) + ":" + std::string(panePresetId(chosen)) + ":" +
            std::to_string(g.columns.value_or(0)) + ":" + std::string(panePresetId(resolved));
  }
  g.arrangement = findSizes(paneSizes, *g.key);
  if (!g.arrangement) g.arrangement = PaneArrangement::make(tilesFor(resolved, count, g.columns));
  for (const PaneRect& t : g.arrangement->rects()) {
    if (manual && t.width() > 0) g.width = std::max(g.width, (minTile.width + gap) / t.width() - gap);
    if (t.height() > 0) g.height = std::max(g.height, (minTile.height + gap) / t.height() - gap);
  }
  g.rects = pixels(g.arrangement->rects(), g.width, g.height, gap);
  return g;
}

SwarmGeometry SwarmGeometry::balanced(const std::vector<PaneRect>& tiles, PaneSize minTile, PaneSize view,
                                      double gap) {
  SwarmGeometry g;
  g.width = view.width;
  const double rows = static_cast<double>(distinctEdges(tiles, [](const PaneRect& t) { return t.top; }));
  g.height = std::max(view.height, grownSpan(rows, minTile.height, gap));
  g.arrangement = PaneArrangement::make(tiles);
  g.rects = pixels(tiles, g.width, g.height, gap);
  return g;
}

std::optional<SwarmGeometry> SwarmGeometry::within(std::optional<int> limit, PaneSize minTile, PaneSize view,
                                                   double gap) const {
  if (!limit || !arrangement) return std::nullopt;
  const auto& tiles = arrangement->rects();
  if (static_cast<int>(distinctEdges(tiles, [](const PaneRect& t) { return t.left; })) <= *limit) return std::nullopt;
  const PanePreset preset = *limit <= 2   ? PanePreset::balanced2
                            : *limit == 3 ? PanePreset::balanced3
                            : *limit == 4 ? PanePreset::balanced4
                                          : PanePreset::balanced5;
  return balanced(tilesFor(preset, static_cast<int>(tiles.size())), minTile, view, gap);
}

PaneSize SwarmGeometry::minimumFraction(PaneSize minTile, double gap) const {
  return {(minTile.width + gap) / (width + gap), (minTile.height + gap) / (height + gap)};
}

std::optional<std::vector<ui::Rect>> pinFixedColumn(const std::vector<ui::Rect>& rects,
                                                    const std::vector<std::optional<double>>& fixedWidths,
                                                    PaneSize content, double gap, double minTileWidth) {
  if (rects.size() < 2) return std::nullopt;
  std::optional<std::size_t> pinned;
  bool atLeft = false;
  for (std::size_t i = 0; i < rects.size() && i < fixedWidths.size(); ++i) {
    if (!fixedWidths[i]) continue;
    const ui::Rect& r = rects[i];
    if (r.top > kEdgeTolerance || std::abs(r.bottom - content.height) > kEdgeTolerance) continue;
    if (r.left < kEdgeTolerance) {
      pinned = i;
      atLeft = true;
      break;
    }
    if (std::abs(r.right - content.width) <= kEdgeTolerance) {
      pinned = i;
      break;
    }
  }
  if (!pinned) return std::nullopt;
  const double room = content.width - gap - minTileWidth;
  if (room <= 0) return std::nullopt;
  const double w = std::clamp(*fixedWidths[*pinned], 0.0, room);
  const ui::Rect old = rects[*pinned];
  // Maps [from0, from1] linearly onto [to0, to1].
  const double from0 = atLeft ? old.right + gap : 0.0;
  const double from1 = atLeft ? content.width : old.left - gap;
  const double to0 = atLeft ? w + gap : 0.0;
  const double to1 = atLeft ? content.width : content.width - w - gap;
  const double scale = from1 > from0 ? (to1 - to0) / (from1 - from0) : 0.0;
  auto map = [&](double x) { return to0 + (x - from0) * scale; };
  std::vector<ui::Rect> out;
  out.reserve(rects.size());
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const ui::Rect& r = rects[i];
    if (i == *pinned) {
      out.push_back(atLeft ? ui::Rect{0, r.top, w, r.bottom} : ui::Rect{content.width - w, r.top, content.width, r.bottom});
    } else {
      out.push_back({map(r.left), r.top, map(r.right), r.bottom});
    }
  }
  return out;
}

double paneRevealOffset(double start, double end, double offset, double viewport, double content) {
  double target;
  if (start < offset) {
    target = start;
  } else if (end - start <= viewport && end > offset + viewport) {
    target = end - viewport;
  } else if (end - start <= viewport) {
    target = offset;
  } else {
    target = start;
  }
  return std::clamp(target, 0.0, std::max(0.0, content - viewport));
}

double resizeHandleThickness(double gap) { return std::max(gap, 8.0); }

ui::Rect resizeHandleRect(const PaneDivider& divider, PaneSize content, double gap) {
  const double d = resizeHandleThickness(gap);
  const double ew = content.width + gap;
  const double eh = content.height + gap;
  if (divider.axis == PaneResizeAxis::x) {
    return ui::Rect::fromLTWH(divider.at * ew - (gap + d) / 2, divider.start * eh, d,
                              (divider.end - divider.start) * eh - gap);
  }
  return ui::Rect::fromLTWH(divider.start * ew, divider.at * eh - (gap + d) / 2,
                            (divider.end - divider.start) * ew - gap, d);
}

double resizeKeyStep(bool shift) { return shift ? 0.1 : 0.02; }

std::string resizeValueText(double edge) {
  return std::to_string(static_cast<long>(std::lround(edge * 100))) + " percent";
}

}  // namespace corvane
