#include "ui/painting/box_decoration.h"

#include <algorithm>

namespace corvane::ui {

RRect decorationOutline(const Rect& rect, const BoxDecoration& d) {
  switch (d.shape) {
    case BoxShape::circle: {
      double r = std::min(rect.width(), rect.height()) / 2;
      Offset c = rect.center();
      Rect sq{c.dx - r, c.dy - r, c.dx + r, c.dy + r};
      return BorderRadius::circular(r).toRRect(sq);
    }
    case BoxShape::stadium:
      return BorderRadius::circular(std::min(rect.width(), rect.height()) / 2).toRRect(rect);
    case BoxShape::rectangle:
      break;
  }
  return d.borderRadius ? d.borderRadius->toRRect(rect) : RRect{rect, {}, {}, {}, {}};
}

namespace {

void fillOutline(Canvas& canvas, const RRect& outline, const Paint& p) {
  if (outline.isRect()) {
    canvas.drawRect(outline.rect, p);
  } else {
    canvas.drawRRect(outline, p);
  }
}

void paintBorder(Canvas& canvas, const RRect& outline, const Border& b) {
  const Rect& r = outline.rect;
  if (b.isUniform()) {
    if (b.top.width <= 0 || b.top.color.alpha() == 0) return;
    // The stroke is centred on a line inset by half its width so it stays inside.
    RRect inner = outline.inflate(-b.top.width / 2);
    Paint p = Paint::stroke(b.top.color, b.top.width);
    fillOutline(canvas, inner, p);
    return;
  }
  // Sides of different colours or widths: each side is a filled band.
  auto band = [&](const BorderSide& s, Rect area) {
    if (s.width > 0 && s.color.alpha() != 0) canvas.drawRect(area, Paint::fill(s.color));
  };
  band(b.top, {r.left, r.top, r.right, r.top + b.top.width});
  band(b.bottom, {r.left, r.bottom - b.bottom.width, r.right, r.bottom});
  band(b.left, {r.left, r.top + b.top.width, r.left + b.left.width, r.bottom - b.bottom.width});
  band(b.right, {r.right - b.right.width, r.top + b.top.width, r.right, r.bottom - b.bottom.width});
}

}  // namespace

void paintBoxDecoration(Canvas& canvas, const Rect& rect, const BoxDecoration& d) {
  RRect outline = decorationOutline(rect, d);
  for (const BoxShadow& s : d.boxShadow) {
    RRect sr = outline.inflate(s.spreadRadius);
    sr.rect = sr.rect.shift(s.offset);
    Paint p = Paint::fill(s.color);
    p.blurSigma = s.blurSigma();
    fillOutline(canvas, sr, p);
  }
  if (d.gradient) {
    Paint p;
    p.shader = d.gradient->shaderFor(rect);
    fillOutline(canvas, outline, p);
  } else if (d.color && d.color->alpha() != 0) {
    fillOutline(canvas, outline, Paint::fill(*d.color));
  }
  if (d.image) {
    canvas.save();
    canvas.clipRRect(outline);
    paintImage(canvas, rect, *d.image, d.imageFit);
    canvas.restore();
  }
  if (d.border) paintBorder(canvas, outline, *d.border);
}

}  // namespace corvane::ui
