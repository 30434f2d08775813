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
  if (client_.applyDimensions) client_.applyDimensions(mainOf(axis_, size), content);
}

Offset RenderScrollViewport::scrolled() const { return along(axis_, client_.pixels ? -client_.pixels() : 0); }

void RenderScrollViewport::paint(Canvas& canvas, Offset offset) {
  RenderBox* c = child();
  if (!c) return;
  canvas.save();
  canvas.clipRect(Rect::fromOffsetSize(offset, size()));
  c->paint(canvas, offset + scrolled());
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

void RenderLazyList::configure(Axis axis, bool reverse, double cacheExtent) {
  if (axis != axis_ || reverse != reverse_ || cacheExtent != cacheExtent_) markNeedsLayout();
  axis_ = axis;
  reverse_ = reverse;
  cacheExtent_ = cacheExtent;
}

void RenderLazyList::measure(int index, double extent) {
  double& slot = extents_[static_cast<size_t>(index)];
  if (slot >= 0) {
    measuredSum_ -= slot;
    --measuredCount_;
  }
  slot = extent;
  measuredSum_ += extent;
  ++measuredCount_;
}

double RenderLazyList::itemExtent(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= extents_.size()) return estimate();
  double e = extents_[static_cast<size_t>(index)];
  return e >= 0 ? e : estimate();
}

double RenderLazyList::itemOffset(int index) const {
  double off = 0;
  for (int i = 0; i < index; ++i) off += itemExtent(i);
  return off;
}

void RenderLazyList::performLayout() {
  Size size = constraints().biggest();
  setSize(size);
  int count = manager_ ? manager_->itemCount() : 0;
  if (extents_.size() != static_cast<size_t>(count)) {
    extents_.assign(static_cast<size_t>(count), -1);
    measuredSum_ = 0;
    measuredCount_ = 0;
  }
  double viewport = mainOf(axis_, size);
  double pixels = client_.pixels ? client_.pixels() : 0;
  double from = pixels - cacheExtent_, to = pixels + viewport + cacheExtent_;
  BoxConstraints cc = contentConstraints(axis_, constraints());
  std::vector<RenderBox*> shown;
  first_ = 0;
  last_ = -1;
  auto build = [&] {
      double off = 0;
      int i = 0;
      while (i < count && off + itemExtent(i) <= from) off += itemExtent(i++);
      first_ = i;
      for (; i < count && off < to; ++i) {
        RenderBox* b = manager_->ensureChild(i);
        if (!b) break;
        double e = mainOf(axis_, layoutChild(*b, cc));
        measure(i, e);
        auto& pd = b->parentDataAs<LazyListParentData>();
        pd.index = i;
        pd.visible = true;
        double start = off - pixels;
        if (reverse_) start = viewport - start - e;
        b->setOffset(along(axis_, start));
        shown.push_back(b);
        off += e;
      }
      last_ = i - 1;
      manager_->retainOnly(first_, last_);
  };
  if (manager_) {
    if (owner()) owner()->invokeLayoutCallback(build);
    else build();
  }
  // Kept-alive items stay attached but are neither painted nor hit.
  std::vector<RenderBox*> kids = shown;
  for (RenderBox* c : children()) {
    auto& pd = c->parentDataAs<LazyListParentData>();
    if (pd.index < first_ || pd.index > last_) {
      pd.visible = false;
      kids.push_back(c);
    }
  }
  setChildren(kids);
  double content = 0;
  for (int i = 0; i < count; ++i) content += itemExtent(i);
  if (client_.applyDimensions) client_.applyDimensions(viewport, content);
}

void RenderLazyList::paint(Canvas& canvas, Offset offset) {
  canvas.save();
  canvas.clipRect(Rect::fromOffsetSize(offset, size()));
  for (RenderBox* c : children())
    if (c->parentDataAs<LazyListParentData>().visible) c->paint(canvas, offset + c->offset());
  canvas.restore();
}

bool RenderLazyList::hitTestChildren(std::vector<RenderBox*>& result, Offset p) {
  for (RenderBox* c : children()) {
    if (!c->parentDataAs<LazyListParentData>().visible) continue;
    if (c->hitTest(result, p - c->offset())) return true;
  }
  return false;
}

}  // namespace corvane::ui
