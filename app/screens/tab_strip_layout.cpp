#include "app/screens/tab_strip_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace corvane {

double compactMenuSlotWidth(double cell) { return std::max(2 * cell, 32.0); }

double tabStripRoom(const TabStripRoomInput& in) {
  const double room = in.barWidth - 5 * in.cell - kCaptionButtonsWidth - (4 * in.cell + in.account) -
                      (in.daemonSlotShown ? kDaemonSlotWidth : 0.0) - compactMenuSlotWidth(in.cell);
  return std::max(0.0, room);
}

double tabWidthForStrip(std::size_t count, double room) {
  if (count == 0) return 0;
  const double w = std::floor(std::clamp(room / static_cast<double>(count), kMinTabWidth, kMaxTabWidth));
  return std::min(w, room);
}

TabStripLayout tabStripLayout(std::size_t count, double room, double cell) {
  TabStripLayout out;
  if (count == 0) return out;
  const double w = tabWidthForStrip(count, room);
  out.widths.assign(count, w);
  const double total = static_cast<double>(count) * w;
  out.overflows = total > room;
  out.viewport = std::max(0.0, std::min(total, room) - (out.overflows ? 6 * cell : 0.0));
  return out;
}

double tabBarHeight(double textScale) { return std::max(40.0, 13 * textScale * 1.25 + 20); }

bool tabInView(const std::vector<double>& widths, std::size_t index, double offset, double viewport) {
  if (index >= widths.size()) return false;
  const double start = std::accumulate(widths.begin(), widths.begin() + static_cast<long>(index), 0.0);
  return start < viewport + offset && start + widths[index] > offset;
}

double tabRevealOffset(double start, double width, double offset, double viewport, double maxExtent) {
  double target = offset;
  if (start < offset || width > viewport) {
    target = start;
  } else if (start + width > offset + viewport) {
    target = start + width - viewport;
  }
  return std::clamp(target, 0.0, std::max(0.0, maxExtent));
}

bool shouldRevealTab(const std::optional<TabRevealRecord>& previous, const TabRevealRecord& current, double offset) {
  if (previous && *previous == current) return false;
  if (!previous || previous->activeId != current.activeId) return true;
  const auto at = std::find(previous->ids.begin(), previous->ids.end(), previous->activeId);
  if (at == previous->ids.end()) return false;
  const auto k = static_cast<std::size_t>(at - previous->ids.begin());
  const bool onScreen = tabInView(previous->widths, k, offset, previous->viewport);
  return onScreen;
}

std::size_t tabDropIndex(const std::vector<double>& widths, std::size_t from, double dx) {
  // Stale or missing widths: the tab stays where it is.
  if (widths.empty() || from >= widths.size()) return from;
  double start = 0;
  for (std::size_t i = 0; i < from; ++i) start += widths[i];
  const double centre = start + widths[from] / 2 + dx;
  double edge = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    edge += widths[i];
    if (centre < edge) return i;
  }
  return widths.size() - 1;
}

std::string commandTooltip(const std::string& label, const std::optional<std::string>& hint) {
  if (!hint || hint->empty()) return label;
  return label + " · " + *hint;
}

}  // namespace corvane
