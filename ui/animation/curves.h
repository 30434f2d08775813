// Easing curves (t in [0, 1] to progress) and tweens that turn progress
// into values.
//
//   double v = Curves::easeOut().transform(0.5);
//   Color c = ColorTween{from, to}.at(v);
#pragma once

#include <memory>

#include "ui/painting/color.h"

namespace corvane::ui {

class Curve {
 public:
  virtual ~Curve() = default;
  // Maps 0 to 0 and 1 to 1.
  virtual double transform(double t) const = 0;
};
using CurvePtr = std::shared_ptr<const Curve>;

// A cubic Bézier from (0,0) to (1,1) through control points (a,b) and (c,d).
class Cubic final : public Curve {
 public:
  constexpr Cubic(double a, double b, double c, double d) : a_(a), b_(b), c_(c), d_(d) {}
  double transform(double t) const override;

 private:
  double a_, b_, c_, d_;
};

// `curve` squeezed into [begin, end] of the parent's time: 0 before, 1 after.
class Interval final : public Curve {
 public:
  Interval(double begin, double end, CurvePtr curve = nullptr) : begin_(begin), end_(end), curve_(std::move(curve)) {}
  double transform(double t) const override;

 private:
  double begin_, end_;
  CurvePtr curve_;
};

struct Curves {
  static CurvePtr linear();
  static CurvePtr easeIn();
  static CurvePtr easeOut();
  static CurvePtr easeInOut();
  static CurvePtr fastOutSlowIn();
  static CurvePtr decelerate();
};

template <class T>
struct Tween {
  T begin{}, end{};
  T at(double t) const { return begin + (end - begin) * t; }
};

struct ColorTween {
  Color begin{}, end{};
  Color at(double t) const { return Color::lerp(begin, end, t); }
};

}  // namespace corvane::ui
