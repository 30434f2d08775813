// Slivers: the render boxes a sliver viewport lines up along its scroll
// axis. Each sliver is laid out with the part of its own extent that is in
// sight (and in sight plus the cache extent), counted from its leading edge
// in its growth direction, and reports its whole scroll extent. As a box it
// spans that whole extent across the viewport's width (height), placed by
// the viewport where its content lies on screen.
//
// RenderSliverList builds, through its child manager, only the items that
// fall inside the cache range, in index order, and lets the manager drop
// the others; items not yet built count with the mean length of the built
// ones, and measured lengths are kept while the list lives, so items added
// after the last one move nothing. Items kept alive out of sight are laid
// out again on every layout, so that their sizes follow the width.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "ui/rendering/render_flex.h"

namespace corvane::ui {

struct SliverConstraints {
  Axis axis = Axis::vertical;
  // Local offset 0 lies at the box's bottom (right) edge: content grows up (left).
  bool flipped = false;
  double crossAxisExtent = 0;
  double viewportMainAxisExtent = 0;
  // The stretch of the sliver's own extent in sight, and in sight plus the
  // cache, from its leading edge (either end may lie outside the sliver).
  double visibleFrom = 0, visibleTo = 0;
  double cacheFrom = 0, cacheTo = 0;
  // How much of the cache range is left from the sliver's leading edge on
  // (0: the sliver lies beyond the cache).
  double remainingCacheExtent() const { return std::max(0.0, cacheTo - std::max(0.0, cacheFrom)); }
  bool operator==(const SliverConstraints&) const = default;
};

class RenderSliver : public RenderBox {
 public:
  // Lays out for `c`; the box then spans the cross extent by scrollExtent().
  void layoutSliver(const SliverConstraints& c);
  const SliverConstraints& sliverConstraints() const { return sc_; }
  double scrollExtent() const { return extent_; }

 protected:
  // Lays out the content for sliverConstraints(); returns the scroll extent.
  virtual double performSliverLayout() = 0;
  // The box-axis position of a stretch [local, local + length] of a sliver `total` long.
  double boxMain(double local, double length, double total) const {
    return sc_.flipped ? total - local - length : local;
  }
  Offset along(double main, double cross = 0) const {
    return sc_.axis == Axis::vertical ? Offset{cross, main} : Offset{main, cross};
  }
  BoxConstraints childConstraints(double crossExtent) const {
    return sc_.axis == Axis::vertical ? BoxConstraints{crossExtent, crossExtent, 0, kInfinity}
                                      : BoxConstraints{0, kInfinity, crossExtent, crossExtent};
  }
  double mainOf(Size s) const { return sc_.axis == Axis::vertical ? s.height : s.width; }

 private:
  void performLayout() final;
  SliverConstraints sc_;
  double extent_ = 0;
};

// One box child (a header, an "earlier messages" row) as a sliver.
class RenderSliverToBoxAdapter : public RenderSliver {
 public:
  std::string debugName() const override { return "SliverToBoxAdapter"; }

 protected:
  double performSliverLayout() override;
};

// A box sliver whose child is built during layout for the sliver's
// constraints (how near the cache range is, for instance).
class RenderSliverLayoutBuilder final : public RenderSliverToBoxAdapter {
 public:
  std::function<void(const SliverConstraints&)> callback;
  // Asks for the callback to run again at the next layout.
  void markNeedsCallback() {
    needsCallback_ = true;
    markNeedsLayout();
  }
  std::string debugName() const override { return "SliverLayoutBuilder"; }

 protected:
  double performSliverLayout() override;

 private:
  bool needsCallback_ = true;
  SliverConstraints last_;
};

// A sliver child with room around it; the insets are screen sides.
class RenderSliverPadding final : public RenderSliver {
 public:
  explicit RenderSliverPadding(EdgeInsets padding = {}) : padding_(padding) {}
  void setPadding(EdgeInsets p) {
    if (p == padding_) return;
    padding_ = p;
    markNeedsLayout();
  }
  std::string debugName() const override { return "SliverPadding"; }

 protected:
  double performSliverLayout() override;

 private:
  EdgeInsets padding_;
};

// Builds, keeps and drops a sliver list's items (the list's element).
class LazyChildManager {
 public:
  virtual ~LazyChildManager() = default;
  virtual int itemCount() const = 0;
  // The item's box, built if needed (during layout).
  virtual RenderBox* ensureChild(int index) = 0;
  // Drops built items outside [first, last] that are not kept alive.
  virtual void retainOnly(int first, int last) = 0;
  // Every built item with its index.
  virtual void visitBuilt(const std::function<void(int index, RenderBox& box)>& fn) const = 0;
};

struct SliverListParentData : ParentData {
  int index = -1;
  double layoutOffset = 0;  // from the list's leading edge, in its growth direction
  bool visible = false;
};

class RenderSliverList final : public RenderSliver {
 public:
  void setManager(LazyChildManager* m) { manager_ = m; }
  // The items changed (count, builder, order): `moves` maps old indices of
  // built items to their new ones; other measured lengths stay by index.
  void itemsChanged(const std::vector<std::pair<int, int>>& moves);
  // Where item `index` starts from the list's leading edge (estimated if unmeasured).
  double itemOffset(int index) const;
  double itemExtent(int index) const;
  void paint(Canvas& canvas, Offset offset) override;
  bool hitTestChildren(std::vector<RenderBox*>& result, Offset position) override;
  std::string debugName() const override { return "SliverList"; }
  int firstBuilt() const { return first_; }
  int lastBuilt() const { return last_; }

 protected:
  double performSliverLayout() override;

 private:
  LazyChildManager* manager_ = nullptr;
  std::vector<double> extents_;  // measured lengths, < 0 when not measured
  double measuredSum_ = 0;
  int measuredCount_ = 0;
  int first_ = 0, last_ = -1;
  double estimate() const { return measuredCount_ ? measuredSum_ / measuredCount_ : 50; }
  void measure(int index, double extent);
  void resizeExtents(size_t count);
};

}  // namespace corvane::ui
