// The shape of a workspace tab's pane grid: one rectangle per pane, in
// fractions of the tab's pane area (the unit square, y downwards), and the
// pure geometry on it (saved form, split, remove, dividers, resize,
// balance, beside moves).
//
//   PaneArrangementPtr a = PaneArrangement::make({{0, 0, 0.5, 1}, {0.5, 0, 1, 1}});
//   PaneArrangementPtr b = a->split(0, PaneResizeAxis::x, {0.2, 0.2});   // null when not possible
//   if (a->resize(a->dividers()[0], {0, 0}, 0.5) == a) { /* unchanged */ }
//
// Values are immutable and shared; an operation that changes nothing hands
// back the receiver itself, so callers can test "unchanged" by identity.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/json.hpp>

namespace corvane {

// Geometric comparisons of fractions allow this difference; each rule says
// whether a difference must stay below it or may equal it.
inline constexpr double kPaneEpsilon = 1e-6;
// Saved arrangements hold at most this many rectangles; no split goes past it.
inline constexpr std::size_t kMaxArrangedPanes = 64;

struct PaneRect {
  double left = 0;
  double top = 0;
  double right = 1;
  double bottom = 1;
  double width() const { return right - left; }
  double height() const { return bottom - top; }
  bool operator==(const PaneRect&) const = default;
};

// A width and a height, in fractions or in pixels as the caller says.
struct PaneSize {
  double width = 0;
  double height = 0;
  bool operator==(const PaneSize&) const = default;
};

struct PanePoint {
  double x = 0;
  double y = 0;
};

// x: panes side by side (a vertical divider at an x value); y: stacked.
enum class PaneResizeAxis { x, y };
enum class PaneSide { left, right, top, bottom };

struct PaneDivider {
  PaneResizeAxis axis = PaneResizeAxis::x;
  double at = 0;
  double start = 0;
  double end = 0;
  // Panes whose right (x) or bottom (y) edge lies on the line, ascending.
  std::vector<int> before;
  // Panes whose left (x) or top (y) edge lies on the line, ascending.
  std::vector<int> after;
  // "x:0,2:1": axis, before indices, after indices; resize handles key by it.
  std::string id;
  bool touches(int paneIndex) const;
};

class PaneArrangement;
using PaneArrangementPtr = std::shared_ptr<const PaneArrangement>;

class PaneArrangement : public std::enable_shared_from_this<PaneArrangement> {
 public:
  static PaneArrangementPtr make(std::vector<PaneRect> rects);
  // The first pane on the left 70 %, the second on the right 30 %: the
  // two-pane shape of a viewer beside its terminal. One shared value.
  static const PaneArrangementPtr& viewerBesideTerminal();

  // The arrangement saved in `value`, or null when it is not a valid saved
  // one (2 to 64 rectangles in the unit square, none overlapping).
  static PaneArrangementPtr fromJson(const boost::json::value& value);
  // The saved map of one tab's arrangements, in document order: the first
  // 64 entries, each kept only when its key (at most 80 characters) starts
  // with the pane count of its valid arrangement.
  static std::vector<std::pair<std::string, PaneArrangementPtr>> readSaved(const boost::json::value& value);
  boost::json::array toJson() const;

  const std::vector<PaneRect>& rects() const { return rects_; }
  std::size_t size() const { return rects_.size(); }
  // Element-wise exact equality of the rectangles.
  bool sameRects(const PaneArrangement& other) const { return rects_ == other.rects_; }

  // Pane `index` cut in two along `axis`, widened first (and everything
  // rescaled) so that both halves are at least `minSize`; the split pane
  // keeps the first half. Null when the index is outside or 64 are held.
  PaneArrangementPtr split(int index, PaneResizeAxis axis, PaneSize minSize) const;
  // Without pane `index`, its space given to the panes on its left, right,
  // top or bottom (the first side whose panes cover its edge exactly);
  // null when no side does or only one pane is held.
  PaneArrangementPtr remove(int index) const;
  // Row ends stretched to the right edge; the receiver when none moves.
  PaneArrangementPtr fillRowEnds() const;

  // The lines between panes; computed once per value.
  const std::vector<PaneDivider>& dividers() const;
  // `divider` moved to `position`, clamped so that no pane shrinks below
  // `minSize` (or at all when it is already smaller); the receiver when
  // nothing moves.
  PaneArrangementPtr resize(const PaneDivider& divider, PaneSize minSize, double position) const;
  double balancedPosition(const PaneDivider& divider) const;
  // Every divider moved to its balanced position, up to 32 passes.
  PaneArrangementPtr balanced(PaneSize minSize) const;

  bool isBeside(int index, int otherIndex, PaneSide side) const;
  // Pane `from` taken out and pane `to` split for it on `side`; null when
  // not possible.
  PaneArrangementPtr moveBeside(int from, int to, PaneSide side, PaneSize minSize) const;

  explicit PaneArrangement(std::vector<PaneRect> rects) : rects_(std::move(rects)) {}

 private:
  PaneArrangementPtr self() const { return shared_from_this(); }

  std::vector<PaneRect> rects_;
  mutable std::once_flag dividersOnce_;
  mutable std::vector<PaneDivider> dividers_;
};

// The side of a box of `size` pixels nearest to `point` (relative to its top
// left corner) within a quarter of the box, or none in the middle.
std::optional<PaneSide> paneSideAt(PanePoint point, PaneSize size);

}  // namespace corvane
