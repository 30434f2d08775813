#include "ui/painting/recording_canvas.h"

#include <algorithm>

namespace corvane::ui {

uint64_t RecordingCanvas::nextVersion() {
  static uint64_t next = 0;
  return ++next;
}

PaintOp& RecordingCanvas::push(PaintOp::Kind k) {
  ownBounds_.reset();
  if (k == PaintOp::Kind::picture) pictures_.push_back(ops_.size());
  // Built in place: an op is large, and a frame records thousands.
  PaintOp& op = ops_.emplace_back();
  op.kind = k;
  op.transform = state_.transform;
  op.opacity = state_.opacity;
  return op;
}

void RecordingCanvas::save() {
  push(PaintOp::Kind::save);
  stack_.push_back(state_);
}

void RecordingCanvas::saveLayer(const Rect& bounds, const Paint& paint) {
  PaintOp& op = push(PaintOp::Kind::saveLayer);
  op.rect = bounds;
  op.paint = paint;
  stack_.push_back(state_);
  state_.opacity *= paint.color.opacity();
}

void RecordingCanvas::restore() {
  if (stack_.empty()) return;  // unbalanced restore: ignored like the backends do
  push(PaintOp::Kind::restore);
  state_ = stack_.back();
  stack_.pop_back();
}

void RecordingCanvas::clipRect(const Rect& r) { push(PaintOp::Kind::clipRect).rect = r; }
void RecordingCanvas::clipRRect(const RRect& r) {
  PaintOp& op = push(PaintOp::Kind::clipRRect);
  op.rrect = r;
  op.rect = r.rect;
}
void RecordingCanvas::clipPath(const Path& p) {
  PaintOp& op = push(PaintOp::Kind::clipPath);
  op.path = p;
  op.rect = p.bounds();
}
void RecordingCanvas::drawRect(const Rect& r, const Paint& p) {
  PaintOp& op = push(PaintOp::Kind::rect);
  op.rect = r;
  op.paint = p;
}
void RecordingCanvas::drawRRect(const RRect& r, const Paint& p) {
  PaintOp& op = push(PaintOp::Kind::rrect);
  op.rrect = r;
  op.rect = r.rect;
  op.paint = p;
}
void RecordingCanvas::drawCircle(Offset c, double radius, const Paint& p) {
  PaintOp& op = push(PaintOp::Kind::circle);
  op.a = c;
  op.radius = radius;
  op.rect = {c.dx - radius, c.dy - radius, c.dx + radius, c.dy + radius};
  op.paint = p;
}
void RecordingCanvas::drawLine(Offset a, Offset b, const Paint& p) {
  PaintOp& op = push(PaintOp::Kind::line);
  op.a = a;
  op.b = b;
  op.rect = Rect{a.dx, a.dy, a.dx, a.dy}.expandToInclude({b.dx, b.dy, b.dx, b.dy});
  op.paint = p;
}
void RecordingCanvas::drawPath(const Path& path, const Paint& p) {
  PaintOp& op = push(PaintOp::Kind::path);
  op.path = path;
  op.rect = path.bounds();
  op.paint = p;
}
void RecordingCanvas::drawImageRect(const ImageRef& image, const Rect& src, const Rect& dst, const Paint& p) {
  PaintOp& op = push(PaintOp::Kind::image);
  op.image = image;
  op.source = src;
  op.rect = dst;
  op.paint = p;
}
void RecordingCanvas::drawParagraph(const TextLayout& paragraph, Offset at) {
  PaintOp& op = push(PaintOp::Kind::paragraph);
  op.text = paragraph.plainText();
  op.rect = Rect::fromOffsetSize(at, paragraph.layoutSize());
  op.layout = &paragraph;
}

void RecordingCanvas::drawPicture(std::shared_ptr<const RecordingCanvas> picture, Offset at) {
  PaintOp& op = push(PaintOp::Kind::picture);
  op.transform = op.transform * Transform2D::translation(at.dx, at.dy);
  if (picture) op.rect = picture->bounds();
  op.picture = std::move(picture);
}

double PaintOp::inflation() const {
  double d = 0;
  if (kind == Kind::paragraph) d = rect.height() * 0.5 + 2;  // italics, tall glyphs, accents
  if (paint.style == PaintStyle::stroke || kind == Kind::line) d = std::max(d, paint.strokeWidth + 1);
  if (paint.blurSigma > 0) d += 3 * paint.blurSigma + 1;
  return d + 1;  // anti-aliasing
}

Rect RecordingCanvas::bounds() const {
  // The own ops' part is kept; nested pictures may have changed since.
  if (!ownBounds_) ownBounds_ = ownBoundsOf();
  bool any = hasOwnDrawing_;
  Rect out = *ownBounds_;
  for (size_t i : pictures_) {
    const PaintOp& op = ops_[i];
    if (!op.picture) continue;
    const Rect r = op.transform.applyRect(op.picture->bounds());
    out = any ? out.expandToInclude(r) : r;
    any = true;
  }
  return out;
}

Rect RecordingCanvas::ownBounds() const {
  if (!ownBounds_) ownBounds_ = ownBoundsOf();
  return *ownBounds_;
}

std::vector<const PaintOp*> RecordingCanvas::pictureOps() const {
  std::vector<const PaintOp*> out;
  out.reserve(pictures_.size());
  for (size_t i : pictures_) out.push_back(&ops_[i]);
  return out;
}

Rect RecordingCanvas::ownBoundsOf() const {
  bool any = false;
  Rect out;
  for (const PaintOp& op : ops_) {
    Rect r;
    switch (op.kind) {
      case PaintOp::Kind::rect:
      case PaintOp::Kind::rrect:
      case PaintOp::Kind::circle:
      case PaintOp::Kind::line:
      case PaintOp::Kind::path:
      case PaintOp::Kind::image:
      case PaintOp::Kind::paragraph:
        r = op.transform.applyRect(op.rect.inflate(op.inflation()));
        break;
      default:
        continue;
    }
    out = any ? out.expandToInclude(r) : r;
    any = true;
  }
  hasOwnDrawing_ = any;
  return out;
}

void RecordingCanvas::flattenInto(std::vector<PaintOp>& out, const Transform2D& t, double opacity) const {
  for (const PaintOp& op : ops_) {
    if (op.kind == PaintOp::Kind::picture) {
      if (op.picture) op.picture->flattenInto(out, t * op.transform, opacity * op.opacity);
      continue;
    }
    out.push_back(op);
    out.back().transform = t * op.transform;
    out.back().opacity = opacity * op.opacity;
  }
}

std::vector<PaintOp> RecordingCanvas::flattened() const {
  std::vector<PaintOp> out;
  out.reserve(ops_.size());
  flattenInto(out, Transform2D{}, 1);
  return out;
}

std::vector<PaintOp> RecordingCanvas::drawOps() const {
  std::vector<PaintOp> out;
  for (const PaintOp& op : flattened()) {
    switch (op.kind) {
      case PaintOp::Kind::save:
      case PaintOp::Kind::saveLayer:
      case PaintOp::Kind::restore:
      case PaintOp::Kind::clipRect:
      case PaintOp::Kind::clipRRect:
      case PaintOp::Kind::clipPath:
        break;
      default:
        out.push_back(op);
    }
  }
  return out;
}

void RecordingCanvas::clear() {
  // Keeps the room: the next recording is about as long as this one.
  ops_.clear();
  pictures_.clear();
  ownBounds_.reset();
  version_ = nextVersion();
  stack_.clear();
  state_ = {};
}

}  // namespace corvane::ui
