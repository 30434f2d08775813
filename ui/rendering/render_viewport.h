// Scrolling render boxes. Both fill the room they are given along the
// scroll axis, clip their content, show it moved by the scroll offset and
// report the scroll extents to their position.
//
// RenderScrollViewport lays out one box child at its natural length; shrink-
// wrapped, it is only as long as that child where the room allows.
//
// RenderSliverViewport lays out slivers (render_sliver.h) around a centre
// sliver: scroll offset 0 is the centre's leading edge; the centre and the
// slivers after it grow forwards, the slivers before it grow backwards from
// it, nearest first. Content added to a backward sliver therefore only
// lowers the minimum extent (negative) and moves nothing on screen.
//
//   slivers: [earlier row, older rows, newer rows], centre 2
//   scroll offset:   -older-earlier ... 0 ... newer-viewport
#pragma once

#include <functional>
#include <vector>

#include "ui/rendering/render_sliver.h"

namespace corvane::ui {

// What a viewport learns from and tells its scroll position.
struct ViewportClient {
  std::function<double()> pixels;
  std::function<void(double viewport)> applyViewportDimension;
  // False: the position corrected its pixels; lay out again.
  std::function<bool(double minExtent, double maxExtent)> applyContentDimensions;
};

class RenderScrollViewport final : public RenderBox {
 public:
  // Reversed, offset 0 shows the content's end at the bottom (right) edge.
  explicit RenderScrollViewport(Axis axis = Axis::vertical, ViewportClient client = {}, bool shrinkWrap = false,
                                bool reverse = false)
      : axis_(axis), client_(std::move(client)), shrinkWrap_(shrinkWrap), reverse_(reverse) {
    setRepaintBoundary(true);  // scrolling records the viewport, not the screen
  }
  // Read from the next layout on.
  void setClient(ViewportClient client) { client_ = std::move(client); }
  void configure(Axis axis, bool shrinkWrap = false, bool reverse = false) {
    if (axis != axis_ || shrinkWrap != shrinkWrap_ || reverse != reverse_) markNeedsLayout();
    axis_ = axis;
    shrinkWrap_ = shrinkWrap;
    reverse_ = reverse;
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
  bool reverse_;
  double content_ = 0;  // the child's length along the axis, from the last layout
};

class RenderSliverViewport final : public RenderBox {
 public:
  struct Config {
    Axis axis = Axis::vertical;
    bool reverse = false;  // offset 0 at the bottom (right), content moving down (right) as it grows
    double cacheExtent = 250;
    int center = 0;  // index of the centre sliver among the children
    bool operator==(const Config&) const = default;
  };
  RenderSliverViewport() : RenderSliverViewport(Config{}, {}) {}
  RenderSliverViewport(Config c, ViewportClient client) : c_(c), client_(std::move(client)) {
    setRepaintBoundary(true);  // scrolling records the viewport, not the screen
  }
  // Read from the next layout on.
  void setClient(ViewportClient client) { client_ = std::move(client); }
  void configure(Config c) {
    if (c == c_) return;
    c_ = c;
    markNeedsLayout();
  }
  const Config& config() const { return c_; }
  void paint(Canvas& canvas, Offset offset) override;
  bool hitTestChildren(std::vector<RenderBox*>& result, Offset position) override;
  std::string debugName() const override { return "SliverViewport"; }

 protected:
  void performLayout() override;

 private:
  // Lays out every sliver for `pixels`; the backward and forward extents.
  std::pair<double, double> layoutSlivers(double pixels, double viewport);
  Config c_;
  ViewportClient client_;
};

}  // namespace corvane::ui
