#include "ui/rendering/render_viewport.h"

#include "ui/rendering/pipeline_owner.h"

namespace corvane::ui {
namespace {

Offset along(Axis axis, double v) { return axis == Axis::vertical ? Offset{0, v} : Offset{v, 0}; }
double mainOf(Axis axis, Size s) { return axis == Axis::vertical ? s.height : s.width; }

// Constraints for content: unbounded along the axis, tight across it.
BoxConstraints contentConstraints(Axis axis, const BoxConstraints& c) {
  return axis == Axis::vertical ? BoxConstraints{c.maxWidth, c.maxWidth, 0, kInfinity}
                                : BoxConstraints{0, kInfinity, c.maxHeight, c.maxHeight};
}

}  // namespace

void RenderScrollViewport::performLayout() {
  Size size = constraints().biggest();
  double content = 0;
  if (RenderBox* c = child()) {
    BoxConstraints cc = contentConstraints(axis_, constraints());
    if (!std::isfinite(axis_ == Axis::vertical ? cc.maxWidth : cc.maxHeight)) cc = cc.loosen();
    content = mainOf(axis_, layoutChild(*c, cc));
  }
  if (shrinkWrap_) {
    size = axis_ == Axis::vertical ? Size{size.width, constraints().constrainHeight(content)}
                                   : Size{constraints().constrainWidth(content), size.height};
  }
  setSize(size);
  content_ = content;
  double viewport = mainOf(axis_, size);
  if (client_.applyViewportDimension) client_.applyViewportDimension(viewport);
  if (client_.applyContentDimensions) client_.applyContentDimensions(0, std::max(0.0, content - viewport));
}

Offset RenderScrollViewport::scrolled() const {
  double pixels = client_.pixels ? client_.pixels() : 0;
  return along(axis_, reverse_ ? mainOf(axis_, size()) - content_ + pixels : -pixels);
}

void RenderScrollViewport::paint(Canvas& canvas, Offset offset) {
  RenderBox* c = child();
  if (!c) return;
  canvas.save();
  canvas.clipRect(Rect::fromOffsetSize(offset, size()));
  paintChild(*c, canvas, offset + scrolled());
  canvas.restore();
}

void RenderScrollViewport::applyPaintTransform(const RenderBox&, Transform2D& m) const {
  Offset s = scrolled();
  m = m * Transform2D::translation(s.dx, s.dy);
}

bool RenderScrollViewport::hitTestChildren(std::vector<RenderBox*>& result, Offset p) {
  RenderBox* c = child();
  return c && c->hitTest(result, p - scrolled());
}

// Scroll space runs forwards from the centre's leading edge; the viewport
// shows [pixels, pixels + viewport] of it, at the top (left) unless reversed.
std::pair<double, double> RenderSliverViewport::layoutSlivers(double pixels, double viewport) {
  const auto& kids = children();
  int n = static_cast<int>(kids.size());
  int center = std::clamp(c_.center, 0, std::max(0, n - 1));
  bool vertical = c_.axis == Axis::vertical;
  double cross = vertical ? size().width : size().height;
  double visLo = pixels, visHi = pixels + viewport;
  double cacheLo = visLo - c_.cacheExtent, cacheHi = visHi + c_.cacheExtent;
  auto place = [&](RenderSliver& s, double lo, double hi) {
    double main = c_.reverse ? viewport - (hi - pixels) : lo - pixels;
    s.setOffset(along(c_.axis, main));
  };
  auto sliverAt = [&](int i) -> RenderSliver* {
    auto* s = dynamic_cast<RenderSliver*>(kids[static_cast<size_t>(i)]);
    if (!s) reportDiagnostic("a child of a sliver viewport is not a sliver");
    return s;
  };
  double forward = 0;
  for (int i = center; i < n; ++i) {
    RenderSliver* s = sliverAt(i);
    if (!s) continue;
    s->layoutSliver({c_.axis, c_.reverse, cross, viewport, visLo - forward, visHi - forward, cacheLo - forward,
                     cacheHi - forward});
    place(*s, forward, forward + s->scrollExtent());
    forward += s->scrollExtent();
  }
  double backward = 0;  // local l of a backward sliver lies at -backward - l
  for (int i = center - 1; i >= 0; --i) {
    RenderSliver* s = sliverAt(i);
    if (!s) continue;
    s->layoutSliver({c_.axis, !c_.reverse, cross, viewport, -backward - visHi, -backward - visLo, -backward - cacheHi,
                     -backward - cacheLo});
    place(*s, -backward - s->scrollExtent(), -backward);
    backward += s->scrollExtent();
  }
  return {backward, forward};
}

void RenderSliverViewport::performLayout() {
  setSize(constraints().biggest());
  double viewport = mainOf(c_.axis, size());
  if (client_.applyViewportDimension) client_.applyViewportDimension(viewport);
  // A position that corrects itself gets a few more passes in the same frame.
  for (int pass = 0; pass < 10; ++pass) {
    auto [backward, forward] = layoutSlivers(client_.pixels ? client_.pixels() : 0, viewport);
    double minExtent = std::min(0.0, -backward), maxExtent = std::max(0.0, forward - viewport);
    if (!client_.applyContentDimensions || client_.applyContentDimensions(minExtent, maxExtent)) return;
  }
  reportDiagnostic("the scroll position kept correcting itself");
}

void RenderSliverViewport::paint(Canvas& canvas, Offset offset) {
  canvas.save();
  canvas.clipRect(Rect::fromOffsetSize(offset, size()));
  for (RenderBox* c : children()) paintChild(*c, canvas, offset + c->offset());
  canvas.restore();
}

bool RenderSliverViewport::hitTestChildren(std::vector<RenderBox*>& result, Offset p) {
  for (RenderBox* c : children())
    if (c->hitTest(result, p - c->offset())) return true;
  return false;
}

}  // namespace corvane::ui
