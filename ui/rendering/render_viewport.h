// Scrolling render boxes. Both fill the room they are given along the
// scroll axis, clip their content, show it moved by the scroll offset and
// report how long the content is.
//
// RenderScrollViewport lays out one child at its natural length; shrink-
// wrapped, it is only as long as that child where the room allows.
// RenderLazyList asks its child manager for the items that fall inside the
// viewport plus the cache extent, in index order, and lets the manager drop
// the others; items not yet built count with the mean length of the built
// ones.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "ui/rendering/render_flex.h"

namespace corvane::ui {

// What a viewport learns from and tells its scroll position.
struct ViewportClient {
  std::function<double()> pixels;
  // Viewport length, content length; the position may correct its pixels.
  std::function<void(double viewport, double content)> applyDimensions;
};

class RenderScrollViewport final : public RenderBox {
 public:
  RenderScrollViewport(Axis axis, ViewportClient client, bool shrinkWrap = false)
      : axis_(axis), client_(std::move(client)), shrinkWrap_(shrinkWrap) {}
  void configure(Axis axis, bool shrinkWrap = false) {
    if (axis != axis_ || shrinkWrap != shrinkWrap_) markNeedsLayout();
    axis_ = axis;
    shrinkWrap_ = shrinkWrap;
  }
  void paint(Canvas& canvas, Offset offset) override;
  void applyPaintTransform(const RenderBox& child, Transform2D& m) const override;
  bool hitTestChildren(std::vector<RenderBox*>& result, Offset position) override;
  std::string debugName() const override { return "ScrollViewport"; }

 protected:
  void performLayout() override;

 private:
  Offset scrolled() const;
  Axis axis_;
  ViewportClient client_;
  bool shrinkWrap_;
};

// Builds, keeps and drops a lazy list's items (the list's element).
class LazyChildManager {
 public:
  virtual ~LazyChildManager() = default;
  virtual int itemCount() const = 0;
  // The item's box, built if needed (during layout).
  virtual RenderBox* ensureChild(int index) = 0;
  // Drops built items outside [first, last] that are not kept alive.
  virtual void retainOnly(int first, int last) = 0;
  virtual bool keptAlive(int index) const = 0;
};

struct LazyListParentData : ParentData {
  int index = -1;
  bool keepAlive = false;
  bool visible = false;
};

class RenderLazyList final : public RenderBox {
 public:
  RenderLazyList(Axis axis, bool reverse, double cacheExtent, ViewportClient client)
      : axis_(axis), reverse_(reverse), cacheExtent_(cacheExtent), client_(std::move(client)) {}
  void configure(Axis axis, bool reverse, double cacheExtent);
  void setManager(LazyChildManager* m) { manager_ = m; }
  // The item lengths changed (count or builder): measure again.
  void invalidateExtents() {
    extents_.clear();
    markNeedsLayout();
  }
  // Where item `index` starts along the content (estimated if unmeasured).
  double itemOffset(int index) const;
  double itemExtent(int index) const;
  void paint(Canvas& canvas, Offset offset) override;
  bool hitTestChildren(std::vector<RenderBox*>& result, Offset position) override;
  std::string debugName() const override { return "LazyList"; }
  int firstVisible() const { return first_; }
  int lastVisible() const { return last_; }

 protected:
  void performLayout() override;

 private:
  Axis axis_;
  bool reverse_;
  double cacheExtent_;
  ViewportClient client_;
  LazyChildManager* manager_ = nullptr;
  std::vector<double> extents_;  // measured lengths, < 0 when not measured
  double measuredSum_ = 0;
  int measuredCount_ = 0;
  int first_ = 0, last_ = -1;
  double estimate() const { return measuredCount_ ? measuredSum_ / measuredCount_ : 50; }
  void measure(int index, double extent);
};

}  // namespace corvane::ui
