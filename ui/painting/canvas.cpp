#include "ui/painting/canvas.h"

#include <algorithm>

namespace corvane::ui {

void Path::addRect(const Rect& r) {
  moveTo(r.left, r.top);
  lineTo(r.right, r.top);
  lineTo(r.right, r.bottom);
  lineTo(r.left, r.bottom);
  close();
}

Rect Path::bounds() const {
  bool any = false;
  Rect out;
  auto add = [&](Offset p) {
    Rect pr{p.dx, p.dy, p.dx, p.dy};
    out = any ? out.expandToInclude(pr) : pr;
    any = true;
  };
  for (const Segment& s : segments_) {
    if (s.verb == Verb::close) continue;
    add(s.p1);
    if (s.verb == Verb::quad || s.verb == Verb::cubic) add(s.p2);
    if (s.verb == Verb::cubic) add(s.p3);
  }
  return out;
}

FittedRects applyBoxFit(BoxFit fit, Size in, const Rect& out, Alignment alignment) {
  Size os = out.size();
  Size src = in, dst = os;
  if (in.isEmpty() || os.isEmpty()) return {Rect{}, Rect{}};
  double inAspect = in.width / in.height, outAspect = os.width / os.height;
  switch (fit) {
    case BoxFit::fill:
      break;
    case BoxFit::contain:
      dst = outAspect > inAspect ? Size{in.width * os.height / in.height, os.height}
                                 : Size{os.width, in.height * os.width / in.width};
      break;
    case BoxFit::cover:
      src = outAspect > inAspect ? Size{in.width, in.width / outAspect} : Size{in.height * outAspect, in.height};
      break;
    case BoxFit::fitWidth:
      src = {in.width, in.width / outAspect};
      dst = {os.width, in.height * os.width / in.width};
      if (src.height > in.height) src.height = in.height;
      if (dst.height > os.height) dst.height = os.height;
      break;
    case BoxFit::fitHeight:
      src = {in.height * outAspect, in.height};
      dst = {in.width * os.height / in.height, os.height};
      if (src.width > in.width) src.width = in.width;
      if (dst.width > os.width) dst.width = os.width;
      break;
    case BoxFit::none:
      src = {std::min(in.width, os.width), std::min(in.height, os.height)};
      dst = src;
      break;
    case BoxFit::scaleDown:
      dst = outAspect > inAspect ? Size{in.width * os.height / in.height, os.height}
                                 : Size{os.width, in.height * os.width / in.width};
      if (dst.width > in.width) dst = in;
      break;
  }
  Offset so = alignment.alongSize(in, src);
  Offset d = alignment.alongSize(os, dst);
  return {Rect::fromOffsetSize(so, src), Rect::fromOffsetSize(out.topLeft() + d, dst)};
}

void paintImage(Canvas& canvas, const Rect& dst, const ImageRef& image, BoxFit fit, Alignment alignment,
                const Paint& paint) {
  FittedRects r = applyBoxFit(fit, Size{double(image.width), double(image.height)}, dst, alignment);
  if (r.destination.isEmpty()) return;
  canvas.save();
  canvas.clipRect(dst);
  canvas.drawImageRect(image, r.source, r.destination, paint);
  canvas.restore();
}

}  // namespace corvane::ui
