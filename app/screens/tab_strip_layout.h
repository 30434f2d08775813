// The title bar's width budget for workspace tabs: how much is left after
// the fixed controls, the one width every tab gets, whether the tabs
// overflow (then arrows are shown), the bar's height, which tabs are in
// view and where to scroll to reveal the selected one.
//
//   TabStripLayout l = tabStripLayout(tabs.size(), tabStripRoom({.barWidth = w, .cell = c.width, .account = 36}));
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

inline constexpr double kMinTabWidth = 128;
inline constexpr double kMaxTabWidth = 256;
// Three caption buttons of 46 each.
inline constexpr double kCaptionButtonsWidth = 138;
// The daemon pet's slot in the status bar, reserved while shown.
inline constexpr double kDaemonSlotWidth = 44;

struct TabStripRoomInput {
  double barWidth = 0;
  // The bar cell's width.
  double cell = 0;
  // The width reserved for the account control.
  double account = 0;
  bool daemonSlotShown = false;
};

// The compact menu slot: max(2 cells, 32).
double compactMenuSlotWidth(double cell);
// The width left for tabs, never below 0.
double tabStripRoom(const TabStripRoomInput& in);

// floor(clamp(room / count, 128, 256)), never more than the room.
double tabWidthForStrip(std::size_t count, double room);

struct TabStripLayout {
  // One per tab.
  std::vector<double> widths;
  bool overflows = false;
  // The width given to the tab list (less the two arrows when overflowing).
  double viewport = 0;
};
TabStripLayout tabStripLayout(std::size_t count, double room, double cell);

// max(40, 13 × textScale × 1.25 + 20).
double tabBarHeight(double textScale);

// Whether the tab at `index` shows in the viewport at `offset`.
bool tabInView(const std::vector<double>& widths, std::size_t index, double offset, double viewport);

// Where to jump to show the selected tab fully (flush left when left of
// the viewport or wider than it, flush right when right of it), clamped
// to [0, maxExtent].
double tabRevealOffset(double start, double width, double offset, double viewport, double maxExtent);

// What a reveal was decided from; the selected tab is revealed again only
// when one of these changed.
struct TabRevealRecord {
  std::string activeId;
  std::vector<std::string> ids;
  double viewport = 0;
  std::vector<double> widths;
  bool operator==(const TabRevealRecord&) const = default;
};
// Whether a reveal should be queued for `current` after `previous`, the
// list being scrolled to `offset`: not when nothing changed, nor when the
// same tab stays selected after the user scrolled it out of view.
bool shouldRevealTab(const std::optional<TabRevealRecord>& previous, const TabRevealRecord& current, double offset);

// Where a tab dragged by `dx` from `from` lands: the slot under its
// centre, clamped to the strip; without widths for it, `from` itself.
std::size_t tabDropIndex(const std::vector<double>& widths, std::size_t from, double dx);

// "New Tab · Ctrl+T", or the label alone without a hint.
std::string commandTooltip(const std::string& label, const std::optional<std::string>& hint);

}  // namespace corvane
