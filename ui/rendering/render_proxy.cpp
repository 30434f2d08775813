#include "ui/rendering/render_proxy.h"

#include <algorithm>

namespace corvane::ui {

void RenderPadding::setPadding(EdgeInsets p) {
  if (p == padding_) return;
  padding_ = p;
  markNeedsLayout();
}

void RenderPadding::performLayout() {
  const BoxConstraints& c = constraints();
  if (RenderBox* ch = child()) {
    Size s = layoutChild(*ch, c.deflate(padding_));
    ch->setOffset({padding_.left, padding_.top});
    setSize(c.constrain({s.width + padding_.horizontal(), s.height + padding_.vertical()}));
  } else {
    setSize(c.constrain({padding_.horizontal(), padding_.vertical()}));
  }
}

double RenderPadding::computeMinIntrinsicWidth(double h) const {
  return padding_.horizontal() + (child() ? child()->minIntrinsicWidth(std::max(0.0, h - padding_.vertical())) : 0);
}
double RenderPadding::computeMaxIntrinsicWidth(double h) const {
  return padding_.horizontal() + (child() ? child()->maxIntrinsicWidth(std::max(0.0, h - padding_.vertical())) : 0);
}
double RenderPadding::computeMinIntrinsicHeight(double w) const {
  return padding_.vertical() + (child() ? child()->minIntrinsicHeight(std::max(0.0, w - padding_.horizontal())) : 0);
}
double RenderPadding::computeMaxIntrinsicHeight(double w) const {
  return padding_.vertical() + (child() ? child()->maxIntrinsicHeight(std::max(0.0, w - padding_.horizontal())) : 0);
}

void RenderAlign::configure(Alignment a, std::optional<double> wf, std::optional<double> hf) {
  if (a == alignment_ && wf == widthFactor_ && hf == heightFactor_) return;
  alignment_ = a;
  widthFactor_ = wf;
  heightFactor_ = hf;
  markNeedsLayout();
}

void RenderAlign::performLayout() {
  const BoxConstraints& c = constraints();
  bool shrinkW = widthFactor_ || !c.hasBoundedWidth();
  bool shrinkH = heightFactor_ || !c.hasBoundedHeight();
  RenderBox* ch = child();
  if (!ch) {
    setSize(c.constrain({shrinkW ? 0 : kInfinity, shrinkH ? 0 : kInfinity}));
    return;
  }
  Size s = layoutChild(*ch, c.loosen());
  Size sz = c.constrain({shrinkW ? s.width * widthFactor_.value_or(1) : kInfinity,
                         shrinkH ? s.height * heightFactor_.value_or(1) : kInfinity});
  setSize(sz);
  ch->setOffset(alignment_.alongSize(sz, s));
}

void RenderConstrainedBox::setExtra(BoxConstraints c) {
  if (c == extra_) return;
  extra_ = c;
  markNeedsLayout();
}

void RenderConstrainedBox::performLayout() {
  BoxConstraints c = extra_.enforce(constraints());
  if (RenderBox* ch = child()) {
    setSize(layoutChild(*ch, c));
  } else {
    setSize(c.constrain({0, 0}));
  }
}

double RenderConstrainedBox::computeMinIntrinsicWidth(double h) const {
  if (extra_.hasBoundedWidth() && extra_.minWidth >= extra_.maxWidth) return extra_.minWidth;
  return extra_.constrainWidth(RenderBox::computeMinIntrinsicWidth(h));
}
double RenderConstrainedBox::computeMaxIntrinsicWidth(double h) const {
  if (extra_.hasBoundedWidth() && extra_.minWidth >= extra_.maxWidth) return extra_.minWidth;
  return extra_.constrainWidth(RenderBox::computeMaxIntrinsicWidth(h));
}
double RenderConstrainedBox::computeMinIntrinsicHeight(double w) const {
  if (extra_.hasBoundedHeight() && extra_.minHeight >= extra_.maxHeight) return extra_.minHeight;
  return extra_.constrainHeight(RenderBox::computeMinIntrinsicHeight(w));
}
double RenderConstrainedBox::computeMaxIntrinsicHeight(double w) const {
  if (extra_.hasBoundedHeight() && extra_.minHeight >= extra_.maxHeight) return extra_.minHeight;
  return extra_.constrainHeight(RenderBox::computeMaxIntrinsicHeight(w));
}

void RenderFractionallySizedBox::configure(std::optional<double> wf, std::optional<double> hf, Alignment a) {
  if (wf == wf_ && hf == hf_ && a == alignment_) return;
  wf_ = wf;
  hf_ = hf;
  alignment_ = a;
  markNeedsLayout();
}

void RenderFractionallySizedBox::performLayout() {
  const BoxConstraints& c = constraints();
  BoxConstraints cc = c;
  if (wf_ && c.hasBoundedWidth()) cc.minWidth = cc.maxWidth = c.maxWidth * *wf_;
  if (hf_ && c.hasBoundedHeight()) cc.minHeight = cc.maxHeight = c.maxHeight * *hf_;
  RenderBox* ch = child();
  if (!ch) {
    setSize(c.constrain({cc.minWidth, cc.minHeight}));
    return;
  }
  Size s = layoutChild(*ch, cc);
  Size sz = c.constrain(s);
  setSize(sz);
  ch->setOffset(alignment_.alongSize(sz, s));
}

void RenderIntrinsicWidth::performLayout() {
  const BoxConstraints& c = constraints();
  RenderBox* ch = child();
  if (!ch) {
    setSize(c.smallest());
    return;
  }
  double w = c.constrainWidth(ch->maxIntrinsicWidth(c.maxHeight));
  IntrinsicLayoutScope byIntrinsics;
  setSize(layoutChild(*ch, c.tighten(w, std::nullopt)));
}

void RenderOffstage::setOffstage(bool v) {
  if (v == offstage_) return;
  offstage_ = v;
  markNeedsLayout();
  markNeedsSemanticsUpdate();
}

void RenderOffstage::performLayout() {
  if (!offstage_) {
    RenderBox::performLayout();
    return;
  }
  if (RenderBox* ch = child()) ch->layout(constraints());
  setSize(constraints().smallest());
}

void RenderOffstage::paint(Canvas& canvas, Offset offset) {
  if (!offstage_) paintChildren(canvas, offset);
}

void RenderOpacity::setOpacity(double o) {
  if (o == opacity_) return;
  bool wasHidden = opacity_ <= 0;
  opacity_ = o;
  markNeedsPaint();
  if (wasHidden != (o <= 0)) markNeedsSemanticsUpdate();
}

void RenderOpacity::paint(Canvas& canvas, Offset offset) {
  if (opacity_ <= 0 || !child()) return;
  if (opacity_ >= 1) {
    paintChildren(canvas, offset);
    return;
  }
  canvas.saveLayer(Rect::fromOffsetSize(offset, size()), Paint::fill(kBlack.withOpacity(opacity_)));
  paintChildren(canvas, offset);
  canvas.restore();
}

void RenderTransform::configure(Transform2D m, Alignment origin) {
  if (m == m_ && origin == origin_) return;
  m_ = m;
  origin_ = origin;
  markNeedsPaint();
  markNeedsSemanticsUpdate();
}

Transform2D RenderTransform::effective() const {
  Offset o = origin_.alongSize(size(), {});
  return Transform2D::translation(o.dx, o.dy) * m_ * Transform2D::translation(-o.dx, -o.dy);
}

void RenderTransform::paint(Canvas& canvas, Offset offset) {
  canvas.save();
  canvas.translate(offset.dx, offset.dy);
  canvas.transform(effective());
  paintChildren(canvas, {});
  canvas.restore();
}

void RenderTransform::applyPaintTransform(const RenderBox& child, Transform2D& m) const {
  m = effective() * Transform2D::translation(child.offset().dx, child.offset().dy) * m;
}

bool RenderTransform::hitTestChildren(std::vector<RenderBox*>& result, Offset p) {
  Transform2D e = effective();
  double det = e.a * e.d - e.b * e.c;
  if (det == 0) return false;
  double x = p.dx - e.tx, y = p.dy - e.ty;
  Offset local{(e.d * x - e.c * y) / det, (-e.b * x + e.a * y) / det};
  return RenderBox::hitTestChildren(result, local);
}

void RenderClip::setRadius(std::optional<BorderRadius> r) {
  if (r == radius_) return;
  radius_ = r;
  markNeedsPaint();
}

void RenderClip::paint(Canvas& canvas, Offset offset) {
  Rect r = Rect::fromOffsetSize(offset, size());
  canvas.save();
  if (radius_) {
    canvas.clipRRect(radius_->toRRect(r));
  } else {
    canvas.clipRect(r);
  }
  paintChildren(canvas, offset);
  canvas.restore();
}

void RenderDecoratedBox::configure(const BoxDecoration& d, bool foreground) {
  if (d == d_ && foreground == foreground_) return;
  d_ = d;
  foreground_ = foreground;
  markNeedsPaint();
}

void RenderDecoratedBox::paint(Canvas& canvas, Offset offset) {
  Rect r = Rect::fromOffsetSize(offset, size());
  if (!foreground_) paintBoxDecoration(canvas, r, d_);
  paintChildren(canvas, offset);
  if (foreground_) paintBoxDecoration(canvas, r, d_);
}

RenderCustomPaint::RenderCustomPaint(std::shared_ptr<CustomPainter> painter, std::shared_ptr<CustomPainter> fg,
                                     Size preferred)
    : painter_(std::move(painter)), foreground_(std::move(fg)), preferred_(preferred) {
  listen();
}

RenderCustomPaint::~RenderCustomPaint() { unlisten(); }

void RenderCustomPaint::listen() {
  for (auto* p : {painter_.get(), foreground_.get()}) {
    if (p && p->repaint()) subscriptions_.push_back({p->repaint(), p->repaint()->addListener([this] { markNeedsPaint(); })});
  }
}

void RenderCustomPaint::unlisten() {
  for (auto& [l, id] : subscriptions_) l->removeListener(id);
  subscriptions_.clear();
}

void RenderCustomPaint::configure(std::shared_ptr<CustomPainter> painter, std::shared_ptr<CustomPainter> fg,
                                  Size preferred) {
  auto differs = [](const std::shared_ptr<CustomPainter>& a, const std::shared_ptr<CustomPainter>& b) {
    if (a == b) return false;
    if (!a || !b) return true;
    return typeid(*a) != typeid(*b) || a->shouldRepaint(*b);
  };
  bool repaint = differs(painter, painter_) || differs(fg, foreground_);
  unlisten();
  painter_ = std::move(painter);
  foreground_ = std::move(fg);
  listen();
  if (repaint) markNeedsPaint();
  if (!(preferred == preferred_)) {
    preferred_ = preferred;
    markNeedsLayout();
  }
}

void RenderCustomPaint::performLayout() {
  if (RenderBox* ch = child()) {
    setSize(layoutChild(*ch, constraints()));
  } else {
    setSize(constraints().constrain(preferred_));
  }
}

void RenderCustomPaint::paint(Canvas& canvas, Offset offset) {
  auto run = [&](CustomPainter* p) {
    if (!p) return;
    canvas.save();
    canvas.translate(offset.dx, offset.dy);
    p->paint(canvas, size());
    canvas.restore();
  };
  run(painter_.get());
  paintChildren(canvas, offset);
  run(foreground_.get());
}

void RenderSemanticsAnnotations::configure(SemanticsProperties p, bool exclude) {
  p_ = std::move(p);
  exclude_ = exclude;
  markNeedsSemanticsUpdate();
}

void RenderLayoutCallbackBox::performLayout() {
  if (needsCallback_ || !(last_ == constraints())) {
    needsCallback_ = false;
    last_ = constraints();
    if (callback) callback(constraints());
  }
  RenderBox::performLayout();
}

}  // namespace corvane::ui
