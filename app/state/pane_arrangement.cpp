#include "app/state/pane_arrangement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/text_units.h"

namespace corvane {

namespace {

constexpr double kEps = kPaneEpsilon;
constexpr std::size_t kMaxSavedMapEntries = 64;
constexpr std::size_t kMaxSavedKeyUnits = 80;
// A right edge below this has room to stretch to the square's right edge.
constexpr double kRowEndLimit = 0.999999;
constexpr int kBalancePasses = 32;

double startAlong(const PaneRect& r, PaneResizeAxis axis) { return axis == PaneResizeAxis::x ? r.left : r.top; }
double endAlong(const PaneRect& r, PaneResizeAxis axis) { return axis == PaneResizeAxis::x ? r.right : r.bottom; }
double& startAlong(PaneRect& r, PaneResizeAxis axis) { return axis == PaneResizeAxis::x ? r.left : r.top; }
double& endAlong(PaneRect& r, PaneResizeAxis axis) { return axis == PaneResizeAxis::x ? r.right : r.bottom; }
// The extent across the axis: what runs along a divider of that axis.
double crossStart(const PaneRect& r, PaneResizeAxis axis) { return axis == PaneResizeAxis::x ? r.top : r.left; }
double crossEnd(const PaneRect& r, PaneResizeAxis axis) { return axis == PaneResizeAxis::x ? r.bottom : r.right; }
double alongMin(PaneSize size, PaneResizeAxis axis) { return axis == PaneResizeAxis::x ? size.width : size.height; }

double overlap(double aStart, double aEnd, double bStart, double bEnd) {
  return std::min(aEnd, bEnd) - std::max(aStart, bStart);
}

bool overlaps(const PaneRect& a, const PaneRect& b) {
  return overlap(a.left, a.right, b.left, b.right) > kEps && overlap(a.top, a.bottom, b.top, b.bottom) > kEps;
}

std::optional<double> unitNumber(const boost::json::value& v) {
  if (!v.is_number()) return std::nullopt;
  double d = v.to_number<double>();
  if (!std::isfinite(d) || d < 0 || d > 1) return std::nullopt;
  return d;
}

std::optional<std::size_t> leadingCount(const std::string& key) {
  std::string_view head(key);
  if (auto colon = head.find(':'); colon != std::string_view::npos) head = head.substr(0, colon);
  if (head.empty() || head.size() > 9) return std::nullopt;
  std::size_t n = 0;
  for (char c : head) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

std::string joinIndices(const std::vector<int>& indices) {
  std::string out;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(indices[i]);
  }
  return out;
}

struct DividerSegment {
  PaneResizeAxis axis;
  double at;
  double start;
  double end;
};

std::vector<PaneDivider> findDividers(const std::vector<PaneRect>& rects) {
  std::vector<DividerSegment> segments;
  for (const PaneRect& a : rects) {
    for (const PaneRect& b : rects) {
      if (std::abs(a.right - b.left) < kEps && overlap(a.top, a.bottom, b.top, b.bottom) > kEps) {
        segments.push_back({PaneResizeAxis::x, a.right, std::max(a.top, b.top), std::min(a.bottom, b.bottom)});
      }
      if (std::abs(a.bottom - b.top) < kEps && overlap(a.left, a.right, b.left, b.right) > kEps) {
        segments.push_back({PaneResizeAxis::y, a.bottom, std::max(a.left, b.left), std::min(a.right, b.right)});
      }
    }
  }
  std::sort(segments.begin(), segments.end(), [](const DividerSegment& a, const DividerSegment& b) {
    if (a.axis != b.axis) return a.axis < b.axis;
    if (a.at != b.at) return a.at < b.at;
    return a.start < b.start;
  });
  std::vector<DividerSegment> merged;
  for (const DividerSegment& s : segments) {
    if (!merged.empty()) {
      DividerSegment& last = merged.back();
      if (last.axis == s.axis && std::abs(last.at - s.at) < kEps && s.start <= last.end + kEps) {
        last.end = std::max(last.end, s.end);
        continue;
      }
    }
    merged.push_back(s);
  }
  std::vector<PaneDivider> out;
  out.reserve(merged.size());
  for (const DividerSegment& s : merged) {
    PaneDivider d;
    d.axis = s.axis;
    d.at = s.at;
    d.start = s.start;
    d.end = s.end;
    for (std::size_t i = 0; i < rects.size(); ++i) {
      const PaneRect& r = rects[i];
      bool alongLine = overlap(crossStart(r, s.axis), crossEnd(r, s.axis), s.start, s.end) > kEps;
      if (!alongLine) continue;
      if (std::abs(endAlong(r, s.axis) - s.at) < kEps) d.before.push_back(static_cast<int>(i));
      if (std::abs(startAlong(r, s.axis) - s.at) < kEps) d.after.push_back(static_cast<int>(i));
    }
    d.id = std::string(s.axis == PaneResizeAxis::x ? "x" : "y") + ":" + joinIndices(d.before) + ":" +
           joinIndices(d.after);
    out.push_back(std::move(d));
  }
  return out;
}

// One way of giving rectangle `removed` away: the panes on `side` of it.
std::optional<std::vector<std::size_t>> coveringNeighbours(const std::vector<PaneRect>& rects, std::size_t removed,
                                                           PaneSide side) {
  const PaneRect& r = rects[removed];
  bool vertical = side == PaneSide::left || side == PaneSide::right;
  double edgeStart = vertical ? r.top : r.left;
  double edgeEnd = vertical ? r.bottom : r.right;
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    if (i == removed) continue;
    const PaneRect& o = rects[i];
    double facing = 0, edge = 0;
    switch (side) {
      case PaneSide::left: facing = o.right, edge = r.left; break;
      case PaneSide::right: facing = o.left, edge = r.right; break;
      case PaneSide::top: facing = o.bottom, edge = r.top; break;
      case PaneSide::bottom: facing = o.top, edge = r.bottom; break;
    }
    double oStart = vertical ? o.top : o.left;
    double oEnd = vertical ? o.bottom : o.right;
    if (std::abs(facing - edge) < kEps && overlap(oStart, oEnd, edgeStart, edgeEnd) > kEps) candidates.push_back(i);
  }
  if (candidates.empty()) return std::nullopt;
  auto startOf = [&](std::size_t i) { return vertical ? rects[i].top : rects[i].left; };
  auto endOf = [&](std::size_t i) { return vertical ? rects[i].bottom : rects[i].right; };
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](std::size_t a, std::size_t b) { return startOf(a) < startOf(b); });
  double reached = edgeStart;
  for (std::size_t i : candidates) {
    if (std::abs(startOf(i) - reached) > kEps) return std::nullopt;
    if (endOf(i) > edgeEnd + kEps) return std::nullopt;
    reached = endOf(i);
  }
  if (std::abs(reached - edgeEnd) > kEps) return std::nullopt;
  return candidates;
}

}  // namespace

bool PaneDivider::touches(int paneIndex) const {
  return std::find(before.begin(), before.end(), paneIndex) != before.end() ||
         std::find(after.begin(), after.end(), paneIndex) != after.end();
}

PaneArrangementPtr PaneArrangement::make(std::vector<PaneRect> rects) {
  return std::make_shared<const PaneArrangement>(std::move(rects));
}

const PaneArrangementPtr& PaneArrangement::viewerBesideTerminal() {
  static const PaneArrangementPtr value = make({{0, 0, 0.7, 1}, {0.7, 0, 1, 1}});
  return value;
}

PaneArrangementPtr PaneArrangement::fromJson(const boost::json::value& value) {
  const boost::json::array* items = value.if_array();
  if (!items || items->size() < 2 || items->size() > kMaxArrangedPanes) return nullptr;
  std::vector<PaneRect> rects;
  rects.reserve(items->size());
  for (const boost::json::value& item : *items) {
    const boost::json::array* four = item.if_array();
    if (!four || four->size() != 4) return nullptr;
    double v[4];
    for (std::size_t i = 0; i < 4; ++i) {
      auto n = unitNumber((*four)[i]);
      if (!n) return nullptr;
      v[i] = *n;
    }
    PaneRect r{v[0], v[1], v[2], v[3]};
    if (r.width() < kEps || r.height() < kEps) return nullptr;
    for (const PaneRect& earlier : rects) {
      if (overlaps(r, earlier)) return nullptr;
    }
    rects.push_back(r);
  }
  return make(std::move(rects));
}

std::vector<std::pair<std::string, PaneArrangementPtr>> PaneArrangement::readSaved(const boost::json::value& value) {
  std::vector<std::pair<std::string, PaneArrangementPtr>> out;
  const boost::json::object* map = value.if_object();
  if (!map) return out;
  std::size_t looked = 0;
  for (const auto& entry : *map) {
    if (looked++ == kMaxSavedMapEntries) break;
    std::string key(entry.key());
    if (utf16Length(key) > kMaxSavedKeyUnits) continue;
    auto count = leadingCount(key);
    if (!count) continue;
    PaneArrangementPtr arrangement = fromJson(entry.value());
    if (!arrangement || arrangement->size() != *count) continue;
    out.emplace_back(std::move(key), std::move(arrangement));
  }
  return out;
}

boost::json::array PaneArrangement::toJson() const {
  boost::json::array out;
  out.reserve(rects_.size());
  for (const PaneRect& r : rects_) out.push_back(boost::json::array{r.left, r.top, r.right, r.bottom});
  return out;
}

PaneArrangementPtr PaneArrangement::split(int index, PaneResizeAxis axis, PaneSize minSize) const {
  if (index < 0 || static_cast<std::size_t>(index) >= rects_.size() || rects_.size() >= kMaxArrangedPanes) {
    return nullptr;
  }
  std::vector<PaneRect> rects = rects_;
  const PaneRect original = rects[static_cast<std::size_t>(index)];
  double s = startAlong(original, axis);
  double e = endAlong(original, axis);
  double a = e - s;
  double grow = std::max(0.0, 2 * alongMin(minSize, axis) - a);
  if (grow > 0) {
    auto rescale = [&](double v) {
      double g = v <= s ? 0 : v >= e ? grow : (v - s) / a * grow;
      return (v + g) / (1 + grow);
    };
    for (PaneRect& r : rects) {
      startAlong(r, axis) = rescale(startAlong(r, axis));
      endAlong(r, axis) = rescale(endAlong(r, axis));
    }
  }
  PaneRect first = rects[static_cast<std::size_t>(index)];
  PaneRect second = first;
  double middle = (startAlong(first, axis) + endAlong(first, axis)) / 2;
  endAlong(first, axis) = middle;
  startAlong(second, axis) = middle;
  rects[static_cast<std::size_t>(index)] = first;
  rects.insert(rects.begin() + index + 1, second);
  return make(std::move(rects));
}

PaneArrangementPtr PaneArrangement::remove(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= rects_.size() || rects_.size() <= 1) return nullptr;
  auto removed = static_cast<std::size_t>(index);
  const PaneRect r = rects_[removed];
  for (PaneSide side : {PaneSide::left, PaneSide::right, PaneSide::top, PaneSide::bottom}) {
    auto neighbours = coveringNeighbours(rects_, removed, side);
    if (!neighbours) continue;
    std::vector<PaneRect> rects = rects_;
    for (std::size_t i : *neighbours) {
      switch (side) {
        case PaneSide::left: rects[i].right = r.right; break;
        case PaneSide::right: rects[i].left = r.left; break;
        case PaneSide::top: rects[i].bottom = r.bottom; break;
        case PaneSide::bottom: rects[i].top = r.top; break;
      }
    }
    rects.erase(rects.begin() + index);
    return make(std::move(rects));
  }
  return nullptr;
}

PaneArrangementPtr PaneArrangement::fillRowEnds() const {
  std::vector<PaneRect> rects = rects_;
  bool changed = false;
  for (std::size_t i = 0; i < rects_.size(); ++i) {
    const PaneRect& r = rects_[i];
    if (r.right >= kRowEndLimit) continue;
    bool somethingRight = false;
    for (std::size_t j = 0; j < rects_.size() && !somethingRight; ++j) {
      if (j == i) continue;
      const PaneRect& o = rects_[j];
      somethingRight = o.left >= r.right - kEps && o.top < r.bottom - kEps && o.bottom > r.top + kEps;
    }
    if (somethingRight) continue;
    rects[i].right = 1;
    changed = true;
  }
  return changed ? make(std::move(rects)) : self();
}

const std::vector<PaneDivider>& PaneArrangement::dividers() const {
  std::call_once(dividersOnce_, [this] { dividers_ = findDividers(rects_); });
  return dividers_;
}

PaneArrangementPtr PaneArrangement::resize(const PaneDivider& divider, PaneSize minSize, double position) const {
  double m = alongMin(minSize, divider.axis);
  if (!std::isfinite(position) || divider.before.empty() || divider.after.empty() || !std::isfinite(m) || m < 0) {
    return self();
  }
  auto axis = divider.axis;
  auto rectAt = [&](int i) -> const PaneRect* {
    return i >= 0 && static_cast<std::size_t>(i) < rects_.size() ? &rects_[static_cast<std::size_t>(i)] : nullptr;
  };
  double lo = -std::numeric_limits<double>::infinity();
  double hi = std::numeric_limits<double>::infinity();
  for (int i : divider.before) {
    const PaneRect* r = rectAt(i);
    if (!r) return self();
    double extent = endAlong(*r, axis) - startAlong(*r, axis);
    lo = std::max(lo, startAlong(*r, axis) + std::min(m, extent));
  }
  for (int i : divider.after) {
    const PaneRect* r = rectAt(i);
    if (!r) return self();
    double extent = endAlong(*r, axis) - startAlong(*r, axis);
    hi = std::min(hi, endAlong(*r, axis) - std::min(m, extent));
  }
  if (lo > hi + kEps) return self();
  double p = std::clamp(position, lo, std::max(lo, hi));
  if (std::abs(p - divider.at) < kEps) return self();
  std::vector<PaneRect> rects = rects_;
  for (int i : divider.before) endAlong(rects[static_cast<std::size_t>(i)], axis) = p;
  for (int i : divider.after) startAlong(rects[static_cast<std::size_t>(i)], axis) = p;
  return make(std::move(rects));
}

double PaneArrangement::balancedPosition(const PaneDivider& divider) const {
  double start = -std::numeric_limits<double>::infinity();
  double end = std::numeric_limits<double>::infinity();
  for (int i : divider.before) {
    if (i >= 0 && static_cast<std::size_t>(i) < rects_.size()) {
      start = std::max(start, startAlong(rects_[static_cast<std::size_t>(i)], divider.axis));
    }
  }
  for (int i : divider.after) {
    if (i >= 0 && static_cast<std::size_t>(i) < rects_.size()) {
      end = std::min(end, endAlong(rects_[static_cast<std::size_t>(i)], divider.axis));
    }
  }
  return (start + end) / 2;
}

PaneArrangementPtr PaneArrangement::balanced(PaneSize minSize) const {
  PaneArrangementPtr current = self();
  for (int pass = 0; pass < kBalancePasses; ++pass) {
    bool changed = false;
    for (std::size_t j = 0; j < current->dividers().size(); ++j) {
      const PaneDivider divider = current->dividers()[j];
      PaneArrangementPtr next = current->resize(divider, minSize, current->balancedPosition(divider));
      if (next != current) {
        changed = true;
        current = std::move(next);
      }
    }
    if (!changed) break;
  }
  return current;
}

bool PaneArrangement::isBeside(int index, int otherIndex, PaneSide side) const {
  if (index < 0 || otherIndex < 0 || static_cast<std::size_t>(index) >= rects_.size() ||
      static_cast<std::size_t>(otherIndex) >= rects_.size()) {
    return false;
  }
  const PaneRect& a = rects_[static_cast<std::size_t>(index)];
  const PaneRect& b = rects_[static_cast<std::size_t>(otherIndex)];
  auto near = [](double u, double v) { return std::abs(u - v) < kEps; };
  bool sameRows = near(a.top, b.top) && near(a.bottom, b.bottom);
  bool sameColumns = near(a.left, b.left) && near(a.right, b.right);
  switch (side) {
    case PaneSide::left: return near(a.right, b.left) && sameRows;
    case PaneSide::right: return near(a.left, b.right) && sameRows;
    case PaneSide::top: return near(a.bottom, b.top) && sameColumns;
    case PaneSide::bottom: return near(a.top, b.bottom) && sameColumns;
  }
  return false;
}

PaneArrangementPtr PaneArrangement::moveBeside(int from, int to, PaneSide side, PaneSize minSize) const {
  if (from == to || to < 0 || static_cast<std::size_t>(to) >= rects_.size()) return nullptr;
  PaneArrangementPtr rest = remove(from);
  if (!rest) return nullptr;
  auto axis = side == PaneSide::left || side == PaneSide::right ? PaneResizeAxis::x : PaneResizeAxis::y;
  return rest->split(from < to ? to - 1 : to, axis, minSize);
}

std::optional<PaneSide> paneSideAt(PanePoint point, PaneSize size) {
  if (!(size.width > 0) || !(size.height > 0)) return std::nullopt;
  double fx = std::clamp(point.x / size.width, 0.0, 1.0);
  double fy = std::clamp(point.y / size.height, 0.0, 1.0);
  const std::pair<PaneSide, double> distances[] = {
      {PaneSide::left, fx}, {PaneSide::right, 1 - fx}, {PaneSide::top, fy}, {PaneSide::bottom, 1 - fy}};
  std::optional<PaneSide> best;
  double bestDistance = 0.25;
  for (const auto& [side, distance] : distances) {
    if (distance < bestDistance) {
      best = side;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace corvane
