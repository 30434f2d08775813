#include "app/shared/decorative_painters.h"

#include <algorithm>
#include <array>

namespace corvane {
using namespace ui;

// ---- mesh wallpaper ----

void MeshPainter::paint(Canvas& canvas, Size size) {
  canvas.drawRect(Rect::fromLTWH(0, 0, size.width, size.height), Paint::fill(base_));
  for (const MeshWash& w : washes_) {
    const double rx = w.radiusX * size.width, ry = w.radiusY * size.height;
    if (rx <= 0 || ry <= 0) continue;
    const Offset c{(w.center.dx + 1) / 2 * size.width, (w.center.dy + 1) / 2 * size.height};
    // A circle of the horizontal radius, scaled vertically about the centre.
    const double sy = ry / rx;
    Paint p;
    p.radial = RadialGradientShader{.center = {0, 0},
                                    .radius = rx,
                                    .colors = {w.color.withOpacity(std::clamp(w.opacity, 0.0, 1.0)), w.color.withOpacity(0)},
                                    .stops = {0, 0.7}};
    canvas.save();
    canvas.translate(c.dx, c.dy);
    canvas.scale(1, sy);
    canvas.drawRect(Rect::fromLTWH(-c.dx, -c.dy / sy, size.width, size.height / sy), p);
    canvas.restore();
  }
}

bool MeshPainter::shouldRepaint(const CustomPainter& old) const {
  const auto* o = dynamic_cast<const MeshPainter*>(&old);
  if (!o || o->base_ != base_ || o->washes_.size() != washes_.size()) return true;
  for (size_t i = 0; i < washes_.size(); ++i)
    if (o->washes_[i].color != washes_[i].color || o->washes_[i].opacity != washes_[i].opacity) return true;
  return false;
}

// ---- example component ----

namespace {

constexpr Color kGold{0xFFD5A55C};
constexpr Color kLightSteel{0xFFA4B1C0};
constexpr Color kDarkSteel{0xFF798C9E};
constexpr Color kInk{0xFF1B2129};

Offset iso(double x, double y, double z) { return {114 + 1.1 * (x - y), 66 + 0.45 * (x + y) - z}; }

Path polygon(std::initializer_list<Offset> points) {
  Path p;
  bool first = true;
  for (Offset o : points) {
    if (first) {
      p.moveTo(o.dx, o.dy);
    } else {
      p.lineTo(o.dx, o.dy);
    }
    first = false;
  }
  p.close();
  return p;
}

void face(Canvas& c, const Path& p, Color fill) {
  c.drawPath(p, Paint::fill(fill));
  Paint rim = Paint::stroke(kInk, 0.9);
  rim.strokeJoin = StrokeJoin::round;
  c.drawPath(p, rim);
}

void isoBox(Canvas& c, double x, double y, double w, double d, double h, Color color) {
  face(c, polygon({iso(x, y + d, 0), iso(x + w, y + d, 0), iso(x + w, y + d, h), iso(x, y + d, h)}),
       Color::lerp(color, kBlack, 0.28));
  face(c, polygon({iso(x + w, y, 0), iso(x + w, y + d, 0), iso(x + w, y + d, h), iso(x + w, y, h)}),
       Color::lerp(color, kBlack, 0.48));
  face(c, polygon({iso(x, y, h), iso(x + w, y, h), iso(x + w, y + d, h), iso(x, y + d, h)}), color);
}

void ellipse(Canvas& c, Offset center, double w, double h, Color color) {
  const Rect r = Rect::fromLTWH(center.dx - w / 2, center.dy - h / 2, w, h);
  c.drawRRect(BorderRadius::all({w / 2, h / 2}).toRRect(r), Paint::fill(color));
}

void paintGripper(Canvas& c) {
  ellipse(c, {(33 + 170) / 2.0, (106 + 121) / 2.0}, 137, 15, kBlack.withOpacity(0.2));
  isoBox(c, -32, -25, 64, 34, 18, kLightSteel);
  for (double bx : {-26.0, 26.0})
    for (double by : {-19.0, 3.0}) ellipse(c, iso(bx, by, 18), 5, 2.8, kInk);
  isoBox(c, -23, -20, 46, 21, 23, kDarkSteel);
  for (double vx : {-12.0, -4.0, 4.0, 12.0}) c.drawLine(iso(vx, -16, 23), iso(vx, -3, 23), Paint::stroke(kInk, 1));
  isoBox(c, 19, 9, 12, 43, 13, kLightSteel);
  isoBox(c, 8, 43, 23, 12, 17, kGold);
  isoBox(c, -31, 9, 12, 43, 13, kLightSteel);
  isoBox(c, -31, 43, 23, 12, 17, kGold);
}

void paintCircuit(Canvas& c) {
  const Color board{0xFF2F7D4A}, boardDark{0xFF1D5331}, boardRim{0xFF5FB37C}, trace{0xFF8FE0A8};
  const Rect b = Rect::fromLTWH(17, 24, 165, 92);
  c.drawRRect(BorderRadius::circular(6).toRRect(b.shift({0, 4})), Paint::fill(boardDark));
  c.drawRRect(BorderRadius::circular(6).toRRect(b), Paint::fill(board));
  c.drawRRect(BorderRadius::circular(6).toRRect(b), Paint::stroke(boardRim, 1));
  // Connectors on both side edges, five pads each.
  for (double x : {17.0, 171.0}) {
    const Rect conn = Rect::fromLTWH(x, 45.5, 11, 49);
    c.drawRect(conn, Paint::fill(kInk));
    for (int i = 0; i < 5; ++i) c.drawRect(Rect::fromLTWH(x + 2.5, 48.5 + i * 9, 6, 5), Paint::fill(kGold));
  }
  // Chip with six pins a side and the pin-one dot.
  const Rect chip = Rect::fromLTWH(99.5 - 17.5, 70 - 21.5, 35, 43);
  for (int i = 0; i < 6; ++i) {
    const double y = chip.top + 4 + i * 7;
    c.drawRect(Rect::fromLTWH(chip.left - 5, y, 5, 3), Paint::fill(kGold));
    c.drawRect(Rect::fromLTWH(chip.right, y, 5, 3), Paint::fill(kGold));
  }
  c.drawRRect(BorderRadius::circular(2).toRRect(chip), Paint::fill(kInk));
  c.drawCircle({chip.left + 5, chip.top + 5}, 1.6, Paint::fill(Color(0xFFCBD5E1)));
  // Traces: two from each connector to each chip side, in three steps.
  Paint line = Paint::stroke(trace, 1.2);
  line.strokeJoin = StrokeJoin::round;
  for (int side = 0; side < 2; ++side) {
    for (int k = 0; k < 4; ++k) {
      const int pad = k < 2 ? k : k + 1, pin = k < 2 ? k : k + 2;
      const double y0 = 51 + pad * 9;
      const double yPin = chip.top + 5.5 + pin * 7;
      const double x0 = side == 0 ? 28 : 171, xPin = side == 0 ? chip.left - 5 : chip.right + 5;
      const double xMid = side == 0 ? 48 + k * 4 : 151 - k * 4;
      Path p;
      p.moveTo(x0, y0);
      p.lineTo(xMid, y0);
      p.lineTo(xMid, yPin);
      p.lineTo(xPin, yPin);
      c.drawPath(p, line);
    }
  }
  // Mounting holes.
  for (Offset h : std::array<Offset, 4>{Offset{27, 33}, Offset{172, 33}, Offset{27, 106}, Offset{172, 106}}) {
    c.drawCircle(h, 3.5, Paint::fill(kGold));
    c.drawCircle(h, 1.9, Paint::fill(kInk));
  }
  // Small two-tone parts along the lower edge.
  for (double x : {64.0, 92.0, 120.0}) {
    c.drawRect(Rect::fromLTWH(x, 102, 12, 6), Paint::fill(Color(0xFF3B4652)));
    c.drawRect(Rect::fromLTWH(x + 3, 102, 6, 6), Paint::fill(Color(0xFFC9B68A)));
  }
}

}  // namespace

Transform2D RobotComponentPainter::placement(Size size) {
  const double s = std::min(size.width / kDesignWidth, size.height / kDesignHeight);
  return {s, 0, 0, s, (size.width - kDesignWidth * s) / 2, (size.height - kDesignHeight * s) / 2};
}

void RobotComponentPainter::paint(Canvas& canvas, Size size) {
  if (kind_ == WelcomeProjectExample::code) return;
  canvas.save();
  canvas.transform(placement(size));
  if (kind_ == WelcomeProjectExample::gripper) {
    paintGripper(canvas);
  } else {
    paintCircuit(canvas);
  }
  canvas.restore();
}

bool RobotComponentPainter::shouldRepaint(const CustomPainter& old) const {
  const auto* o = dynamic_cast<const RobotComponentPainter*>(&old);
  return !o || o->kind_ != kind_;
}

// ---- pull-request ribbon ----

Path PullRequestRibbonPainter::ribbon(Size size) const {
  const double W = size.width, H = size.height, e = end_;
  const bool curved = curvedStart_ && hasRoundedStart(style_);
  const double x0 = curved ? e : 0;
  Path p;
  p.moveTo(x0, 0);
  p.lineTo(W - e, 0);
  if (hasRoundedEnd(style_)) {
    p.cubicTo(W - 0.45 * e, 0, W, 0.225 * H, W, H / 2);
    p.cubicTo(W, 0.775 * H, W - 0.45 * e, H, W - e, H);
  } else {
    p.lineTo(W, H / 2);
    p.lineTo(W - e, H);
  }
  p.lineTo(x0, H);
  if (curved) {
    p.cubicTo(0.45 * e, H, 0, 0.775 * H, 0, H / 2);
    p.cubicTo(0, 0.225 * H, 0.45 * e, 0, e, 0);
  }
  p.close();
  return p;
}

void PullRequestRibbonPainter::paint(Canvas& canvas, Size size) { canvas.drawPath(ribbon(size), Paint::fill(fill_)); }

bool PullRequestRibbonPainter::shouldRepaint(const CustomPainter& old) const {
  const auto* o = dynamic_cast<const PullRequestRibbonPainter*>(&old);
  return !o || o->fill_ != fill_ || o->end_ != end_ || o->style_ != style_ || o->curvedStart_ != curvedStart_;
}

}  // namespace corvane
