#include "ui/rendering/render_stack.h"

#include <algorithm>

namespace corvane::ui {
namespace {

StackParentData* stackData(RenderBox& c) { return dynamic_cast<StackParentData*>(c.parentData()); }
bool isPositioned(RenderBox& c) {
  StackParentData* d = stackData(c);
  return d && d->positioned();
}

}  // namespace

void RenderStack::configure(Alignment alignment, StackFit fit, bool clip) {
  if (alignment == alignment_ && fit == fit_ && clip == clip_) return;
  alignment_ = alignment;
  fit_ = fit;
  clip_ = clip;
  markNeedsLayout();
}

double RenderStack::computeMaxIntrinsicWidth(double h) const {
  double w = 0;
  for (RenderBox* c : children()) {
    if (!isPositioned(*c)) w = std::max(w, c->maxIntrinsicWidth(h));
  }
  return w;
}

double RenderStack::computeMaxIntrinsicHeight(double wd) const {
  double h = 0;
  for (RenderBox* c : children()) {
    if (!isPositioned(*c)) h = std::max(h, c->maxIntrinsicHeight(wd));
  }
  return h;
}

void RenderStack::performLayout() {
  const BoxConstraints& c = constraints();
  BoxConstraints inner = fit_ == StackFit::loose ? c.loosen()
                         : fit_ == StackFit::expand ? BoxConstraints::tight(c.biggest())
                                                    : c;
  bool anyPlain = false;
  double w = c.minWidth, h = c.minHeight;
  for (RenderBox* ch : children()) {
    if (isPositioned(*ch)) continue;
    anyPlain = true;
    Size s = layoutChild(*ch, inner);
    w = std::max(w, s.width);
    h = std::max(h, s.height);
  }
  Size sz = anyPlain ? c.constrain({w, h}) : c.biggest();
  if (!std::isfinite(sz.width) || !std::isfinite(sz.height)) sz = c.constrain({anyPlain ? w : 0, anyPlain ? h : 0});
  setSize(sz);
  overflows_ = false;
  for (RenderBox* ch : children()) {
    StackParentData* d = stackData(*ch);
    if (!d || !d->positioned()) {
      ch->setOffset(alignment_.alongSize(sz, ch->size()));
      continue;
    }
    BoxConstraints cc;
    if (d->left && d->right) {
      cc.minWidth = cc.maxWidth = std::max(0.0, sz.width - *d->right - *d->left);
    } else if (d->width) {
      cc.minWidth = cc.maxWidth = *d->width;
    }
    if (d->top && d->bottom) {
      cc.minHeight = cc.maxHeight = std::max(0.0, sz.height - *d->bottom - *d->top);
    } else if (d->height) {
      cc.minHeight = cc.maxHeight = *d->height;
    }
    Size s = layoutChild(*ch, cc);
    Offset base = alignment_.alongSize(sz, s);
    double x = d->left ? *d->left : d->right ? sz.width - *d->right - s.width : base.dx;
    double y = d->top ? *d->top : d->bottom ? sz.height - *d->bottom - s.height : base.dy;
    if (x < 0 || y < 0 || x + s.width > sz.width || y + s.height > sz.height) overflows_ = true;
    ch->setOffset({x, y});
  }
}

void RenderStack::paint(Canvas& canvas, Offset offset) {
  if (clip_ && overflows_) {
    canvas.save();
    canvas.clipRect(Rect::fromOffsetSize(offset, size()));
    paintChildren(canvas, offset);
    canvas.restore();
  } else {
    paintChildren(canvas, offset);
  }
}

double RenderWrap::computeMinIntrinsicWidth(double h) const {
  double w = 0;
  for (RenderBox* c : children()) w = std::max(w, c->minIntrinsicWidth(h));
  return w;
}

double RenderWrap::computeMaxIntrinsicWidth(double h) const {
  double w = 0;
  for (RenderBox* c : children()) w += c->maxIntrinsicWidth(h);
  if (!children().empty()) w += config_.spacing * double(children().size() - 1);
  return w;
}

void RenderWrap::performLayout() {
  const BoxConstraints& c = constraints();
  bool horizontal = config_.direction == Axis::horizontal;
  double limit = horizontal ? c.maxWidth : c.maxHeight;
  BoxConstraints cc = horizontal ? BoxConstraints{0, c.maxWidth, 0, kInfinity} : BoxConstraints{0, kInfinity, 0, c.maxHeight};
  struct Run {
    size_t first, last;
    double main, cross;
  };
  std::vector<Run> runs;
  auto mainOf = [&](Size s) { return horizontal ? s.width : s.height; };
  auto crossOf = [&](Size s) { return horizontal ? s.height : s.width; };
  size_t i = 0;
  for (RenderBox* ch : children()) {
    Size s = layoutChild(*ch, cc);
    double m = mainOf(s);
    if (runs.empty() || (runs.back().last > runs.back().first && runs.back().main + config_.spacing + m > limit + 1e-9)) {
      runs.push_back({i, i, 0, 0});
    }
    Run& r = runs.back();
    r.main += (r.last > r.first ? config_.spacing : 0) + m;
    r.cross = std::max(r.cross, crossOf(s));
    r.last = ++i;
  }
  double mainExtent = 0, crossExtent = 0;
  for (const Run& r : runs) mainExtent = std::max(mainExtent, r.main);
  for (size_t k = 0; k < runs.size(); ++k) crossExtent += runs[k].cross + (k ? config_.runSpacing : 0);
  Size sz = horizontal ? c.constrain({mainExtent, crossExtent}) : c.constrain({crossExtent, mainExtent});
  setSize(sz);
  double runMainLimit = mainOf(sz);
  double crossPos = 0;
  for (const Run& r : runs) {
    double free = std::max(0.0, runMainLimit - r.main);
    double lead = 0, between = config_.spacing;
    size_t count = r.last - r.first;
    switch (config_.alignment) {
      case WrapAlignment::start: break;
      case WrapAlignment::end: lead = free; break;
      case WrapAlignment::center: lead = free / 2; break;
      case WrapAlignment::spaceBetween: between += count > 1 ? free / double(count - 1) : 0; break;
    }
    double pos = lead;
    for (size_t k = r.first; k < r.last; ++k) {
      RenderBox* ch = children()[k];
      ch->setOffset(horizontal ? Offset{pos, crossPos} : Offset{crossPos, pos});
      pos += mainOf(ch->size()) + between;
    }
    crossPos += r.cross + config_.runSpacing;
  }
}

}  // namespace corvane::ui
