#include "ui/animation/curves.h"

#include <algorithm>
#include <cmath>

namespace corvane::ui {
namespace {

class Linear final : public Curve {
 public:
  double transform(double t) const override { return t; }
};

class Decelerate final : public Curve {
 public:
  double transform(double t) const override { return 1 - (1 - t) * (1 - t); }
};

}  // namespace

double Cubic::transform(double t) const {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  auto at = [](double p1, double p2, double m) { return 3 * p1 * (1 - m) * (1 - m) * m + 3 * p2 * (1 - m) * m * m + m * m * m; };
  // Find the curve parameter whose x is t, by bisection.
  double lo = 0, hi = 1;
  for (int i = 0; i < 40; ++i) {
    double mid = (lo + hi) / 2;
    if (at(a_, c_, mid) < t) lo = mid;
    else hi = mid;
  }
  return at(b_, d_, (lo + hi) / 2);
}

double Interval::transform(double t) const {
  if (t <= begin_) return 0;
  if (t >= end_) return 1;
  double local = (t - begin_) / (end_ - begin_);
  return curve_ ? curve_->transform(local) : local;
}

CurvePtr Curves::linear() {
  static CurvePtr c = std::make_shared<Linear>();
  return c;
}
CurvePtr Curves::easeIn() {
  static CurvePtr c = std::make_shared<Cubic>(0.42, 0, 1, 1);
  return c;
}
CurvePtr Curves::easeOut() {
  static CurvePtr c = std::make_shared<Cubic>(0, 0, 0.58, 1);
  return c;
}
CurvePtr Curves::easeInOut() {
  static CurvePtr c = std::make_shared<Cubic>(0.42, 0, 0.58, 1);
  return c;
}
CurvePtr Curves::fastOutSlowIn() {
  static CurvePtr c = std::make_shared<Cubic>(0.4, 0, 0.2, 1);
  return c;
}
CurvePtr Curves::decelerate() {
  static CurvePtr c = std::make_shared<Decelerate>();
  return c;
}

}  // namespace corvane::ui
