#include "ui/gestures/pointer_event.h"

namespace corvane::ui {

Transform2D invertTransform(const Transform2D& m) {
  double det = m.a * m.d - m.b * m.c;
  if (det == 0) return {};
  Transform2D r;
  r.a = m.d / det;
  r.b = -m.b / det;
  r.c = -m.c / det;
  r.d = m.a / det;
  r.tx = -(r.a * m.tx + r.c * m.ty);
  r.ty = -(r.b * m.tx + r.d * m.ty);
  return r;
}

}  // namespace corvane::ui
