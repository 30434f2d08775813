#include "ui/rendering/render_flex.h"

#include <algorithm>
#include <cstdio>

namespace corvane::ui {
namespace {

int flexOf(RenderBox& c) {
  auto* pd = dynamic_cast<FlexParentData*>(c.parentData());
  return pd ? pd->flex : 0;
}
FlexFit fitOf(RenderBox& c) {
  auto* pd = dynamic_cast<FlexParentData*>(c.parentData());
  return pd ? pd->fit : FlexFit::tight;
}

}  // namespace

double RenderFlex::intrinsic(Axis axis, double extent, bool min) const {
  auto measure = [&](RenderBox& c) {
    if (axis == Axis::horizontal) return min ? c.minIntrinsicWidth(extent) : c.maxIntrinsicWidth(extent);
    return min ? c.minIntrinsicHeight(extent) : c.maxIntrinsicHeight(extent);
  };
  if (axis == config_.direction) {
    double inflexible = 0, perFlex = 0;
    int totalFlex = 0;
    for (RenderBox* c : children()) {
      int f = flexOf(*c);
      double m = measure(*c);
      if (f > 0) {
        totalFlex += f;
        perFlex = std::max(perFlex, m / f);
      } else {
        inflexible += m;
      }
    }
    double gaps = children().empty() ? 0 : config_.spacing * double(children().size() - 1);
    return inflexible + perFlex * totalFlex + gaps;
  }
  double best = 0;
  for (RenderBox* c : children()) best = std::max(best, measure(*c));
  return best;
}

void RenderFlex::performLayout() {
  const BoxConstraints& c = constraints();
  bool horizontal = config_.direction == Axis::horizontal;
  double maxMain = horizontal ? c.maxWidth : c.maxHeight;
  double maxCross = horizontal ? c.maxHeight : c.maxWidth;
  bool canFlex = std::isfinite(maxMain);
  auto childConstraints = [&](double minMain, double maxMainC) {
    double minCross = config_.crossAxisAlignment == CrossAxisAlignment::stretch && std::isfinite(maxCross) ? maxCross : 0;
    return horizontal ? BoxConstraints{minMain, maxMainC, minCross, maxCross}
                      : BoxConstraints{minCross, maxCross, minMain, maxMainC};
  };
  auto mainOf = [&](Size s) { return horizontal ? s.width : s.height; };
  auto crossOf = [&](Size s) { return horizontal ? s.height : s.width; };

  double gaps = children().empty() ? 0 : config_.spacing * double(children().size() - 1);
  double allocated = gaps, crossSize = 0;
  int totalFlex = 0;
  bool unboundedFlex = false;
  for (RenderBox* ch : children()) {
    int f = flexOf(*ch);
    if (f > 0 && canFlex) {
      totalFlex += f;
      continue;
    }
    if (f > 0) unboundedFlex = true;
    Size s = layoutChild(*ch, childConstraints(0, kInfinity));
    allocated += mainOf(s);
    crossSize = std::max(crossSize, crossOf(s));
  }
  if (unboundedFlex) {
    reportDiagnostic("flexible children in a " + debugName() + " with unbounded main axis were laid out at their natural size");
  }
  double free = std::max(0.0, (canFlex ? maxMain : 0) - allocated);
  if (totalFlex > 0) {
    double perFlex = free / totalFlex;
    for (RenderBox* ch : children()) {
      int f = flexOf(*ch);
      if (f == 0) continue;
      double share = perFlex * f;
      Size s = layoutChild(*ch, childConstraints(fitOf(*ch) == FlexFit::tight ? share : 0, share));
      allocated += mainOf(s);
      crossSize = std::max(crossSize, crossOf(s));
    }
  }
  double idealMain = canFlex && config_.mainAxisSize == MainAxisSize::max ? maxMain : allocated;
  if (config_.crossAxisAlignment == CrossAxisAlignment::stretch && std::isfinite(maxCross)) crossSize = maxCross;
  Size sz = horizontal ? c.constrain({idealMain, crossSize}) : c.constrain({crossSize, idealMain});
  setSize(sz);
  double mainSize = mainOf(sz);
  crossSize = crossOf(sz);
  overflow_ = std::max(0.0, allocated - mainSize);
  if (overflow_ > 1e-9) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "A %s overflowed by %.1f pixels on the %s.", debugName().c_str(), overflow_,
                  horizontal ? "right" : "bottom");
    reportDiagnostic(buf, overflow_);
  }
  double remaining = std::max(0.0, mainSize - allocated);
  size_t n = children().size();
  double lead = 0, between = config_.spacing;
  switch (config_.mainAxisAlignment) {
    case MainAxisAlignment::start: break;
    case MainAxisAlignment::end: lead = remaining; break;
    case MainAxisAlignment::center: lead = remaining / 2; break;
    case MainAxisAlignment::spaceBetween: between += n > 1 ? remaining / double(n - 1) : 0; break;
    case MainAxisAlignment::spaceAround:
      between += n ? remaining / double(n) : 0;
      lead = n ? remaining / double(n) / 2 : 0;
      break;
    case MainAxisAlignment::spaceEvenly:
      between += remaining / double(n + 1);
      lead = remaining / double(n + 1);
      break;
  }
  double pos = lead;
  for (RenderBox* ch : children()) {
    Size s = ch->size();
    double cross = 0;
    switch (config_.crossAxisAlignment) {
      case CrossAxisAlignment::start:
      case CrossAxisAlignment::stretch: break;
      case CrossAxisAlignment::end: cross = crossSize - crossOf(s); break;
      case CrossAxisAlignment::center: cross = (crossSize - crossOf(s)) / 2; break;
    }
    ch->setOffset(horizontal ? Offset{pos, cross} : Offset{cross, pos});
    pos += mainOf(s) + between;
  }
}

}  // namespace corvane::ui
