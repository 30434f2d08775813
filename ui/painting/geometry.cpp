#include "ui/painting/geometry.h"

#include <cmath>

namespace corvane::ui {

RRect RRect::inflate(double d) const {
  auto grow = [d](Radius r) { return Radius{std::max(0.0, r.x + d), std::max(0.0, r.y + d)}; };
  return {rect.inflate(d), grow(topLeft), grow(topRight), grow(bottomRight), grow(bottomLeft)};
}

Transform2D Transform2D::rotation(double radians) {
  double s = std::sin(radians), co = std::cos(radians);
  return {co, s, -s, co, 0, 0};
}

Rect Transform2D::applyRect(const Rect& r) const {
  Offset p[4] = {apply({r.left, r.top}), apply({r.right, r.top}), apply({r.left, r.bottom}),
                 apply({r.right, r.bottom})};
  Rect out{p[0].dx, p[0].dy, p[0].dx, p[0].dy};
  for (const Offset& q : p) out = out.expandToInclude({q.dx, q.dy, q.dx, q.dy});
  return out;
}

}  // namespace corvane::ui
