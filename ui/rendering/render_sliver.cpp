#include "ui/rendering/render_sliver.h"

#include <algorithm>

#include "ui/rendering/pipeline_owner.h"

namespace corvane::ui {

void RenderSliver::layoutSliver(const SliverConstraints& c) {
  if (!needsLayout() && hasSize() && c == sc_) return;
  sc_ = c;
  relayout(c.axis == Axis::vertical ? BoxConstraints::tightFor(c.crossAxisExtent, std::nullopt)
                                    : BoxConstraints::tightFor(std::nullopt, c.crossAxisExtent));
}

void RenderSliver::performLayout() {
  extent_ = std::max(0.0, performSliverLayout());
  setSize(sc_.axis == Axis::vertical ? Size{sc_.crossAxisExtent, extent_} : Size{extent_, sc_.crossAxisExtent});
}

double RenderSliverToBoxAdapter::performSliverLayout() {
  RenderBox* c = child();
  if (!c) return 0;
  double e = mainOf(layoutChild(*c, childConstraints(sliverConstraints().crossAxisExtent)));
  c->setOffset({});
  return e;
}

double RenderSliverLayoutBuilder::performSliverLayout() {
  if (needsCallback_ || !(last_ == sliverConstraints())) {
    needsCallback_ = false;
    last_ = sliverConstraints();
    if (callback) {
      if (owner()) owner()->invokeLayoutCallback([&] { callback(last_); });
      else callback(last_);
    }
  }
  return RenderSliverToBoxAdapter::performSliverLayout();
}

double RenderSliverPadding::performSliverLayout() {
  const SliverConstraints& sc = sliverConstraints();
  bool vertical = sc.axis == Axis::vertical;
  // Leading and trailing along the growth direction, as the screen sides fall.
  double before = vertical ? (sc.flipped ? padding_.bottom : padding_.top) : (sc.flipped ? padding_.right : padding_.left);
  double after = vertical ? (sc.flipped ? padding_.top : padding_.bottom) : (sc.flipped ? padding_.left : padding_.right);
  double crossStart = vertical ? padding_.left : padding_.top;
  double crossExtent = std::max(0.0, sc.crossAxisExtent - (vertical ? padding_.horizontal() : padding_.vertical()));
  auto* inner = dynamic_cast<RenderSliver*>(child());
  if (!inner) return before + after;
  SliverConstraints ic = sc;
  ic.crossAxisExtent = crossExtent;
  ic.visibleFrom -= before;
  ic.visibleTo -= before;
  ic.cacheFrom -= before;
  ic.cacheTo -= before;
  inner->layoutSliver(ic);
  double total = before + inner->scrollExtent() + after;
  inner->setOffset(along(boxMain(before, inner->scrollExtent(), total), crossStart));
  return total;
}

void RenderSliverList::resizeExtents(size_t count) {
  extents_.resize(count, -1);
  measuredSum_ = 0;
  measuredCount_ = 0;
  for (double e : extents_) {
    if (e < 0) continue;
    measuredSum_ += e;
    ++measuredCount_;
  }
}

void RenderSliverList::itemsChanged(const std::vector<std::pair<int, int>>& moves) {
  std::vector<double> moved = extents_;
  for (auto [from, to] : moves) {
    if (from < 0 || to < 0 || static_cast<size_t>(from) >= extents_.size()) continue;
    if (static_cast<size_t>(to) >= moved.size()) moved.resize(static_cast<size_t>(to) + 1, -1);
    moved[static_cast<size_t>(to)] = extents_[static_cast<size_t>(from)];
  }
  extents_ = std::move(moved);
  resizeExtents(extents_.size());
  markNeedsLayout();
}

void RenderSliverList::measure(int index, double extent) {
  double& slot = extents_[static_cast<size_t>(index)];
  if (slot >= 0) {
    measuredSum_ -= slot;
    --measuredCount_;
  }
  slot = extent;
  measuredSum_ += extent;
  ++measuredCount_;
}

double RenderSliverList::itemExtent(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= extents_.size()) return estimate();
  double e = extents_[static_cast<size_t>(index)];
  return e >= 0 ? e : estimate();
}

double RenderSliverList::itemOffset(int index) const {
  double off = 0;
  for (int i = 0; i < index; ++i) off += itemExtent(i);
  return off;
}

double RenderSliverList::performSliverLayout() {
  const SliverConstraints& sc = sliverConstraints();
  int count = manager_ ? manager_->itemCount() : 0;
  if (extents_.size() != static_cast<size_t>(count)) resizeExtents(static_cast<size_t>(count));
  BoxConstraints cc = childConstraints(sc.crossAxisExtent);
  struct Placed {
    RenderBox* box;
    double offset, extent;
  };
  std::vector<Placed> placed;
  first_ = 0;
  last_ = -1;
  auto build = [&] {
    double off = 0;
    int i = 0;
    while (i < count && off + itemExtent(i) <= sc.cacheFrom) off += itemExtent(i++);
    first_ = i;
    for (; i < count && off < sc.cacheTo; ++i) {
      RenderBox* b = manager_->ensureChild(i);
      if (!b) break;
      // Each item paints into a layer of its own: a change to one row
      // records that row again, not the list.
      b->setRepaintBoundary(true);
      double e = mainOf(layoutChild(*b, cc));
      measure(i, e);
      auto& pd = b->parentDataAs<SliverListParentData>();
      pd.index = i;
      pd.layoutOffset = off;
      pd.visible = true;
      placed.push_back({b, off, e});
      off += e;
    }
    last_ = i - 1;
    manager_->retainOnly(first_, last_);
    // Kept-alive items out of sight keep their sizes current.
    manager_->visitBuilt([&](int index, RenderBox& b) {
      if (index >= first_ && index <= last_) return;
      measure(index, mainOf(layoutChild(b, cc)));
      auto& pd = b.parentDataAs<SliverListParentData>();
      pd.index = index;
      pd.visible = false;
    });
  };
  if (manager_) {
    if (owner()) owner()->invokeLayoutCallback(build);
    else build();
  }
  double total = 0;
  for (int i = 0; i < count; ++i) total += itemExtent(i);
  // Kept-alive items stay attached but are neither painted nor hit.
  std::vector<RenderBox*> kids;
  for (const Placed& p : placed) {
    p.box->setOffset(along(boxMain(p.offset, p.extent, total)));
    kids.push_back(p.box);
  }
  if (manager_) {
    manager_->visitBuilt([&](int index, RenderBox& b) {
      if (index < first_ || index > last_) {
        b.parentDataAs<SliverListParentData>().layoutOffset = itemOffset(index);
        kids.push_back(&b);
      }
    });
  }
  setChildren(kids);
  return total;
}

void RenderSliverList::paint(Canvas& canvas, Offset offset) {
  for (RenderBox* c : children())
    if (c->parentDataAs<SliverListParentData>().visible) paintChild(*c, canvas, offset + c->offset());
}

bool RenderSliverList::hitTestChildren(std::vector<RenderBox*>& result, Offset p) {
  for (RenderBox* c : children()) {
    if (!c->parentDataAs<SliverListParentData>().visible) continue;
    if (c->hitTest(result, p - c->offset())) return true;
  }
  return false;
}

}  // namespace corvane::ui
