// Plain geometry values of the UI layer: offsets, sizes, rectangles, radii,
// insets, alignments and 2D affine transforms. All coordinates are logical
// pixels with y growing downwards.
//
//   Rect r = Rect::fromLTWH(0, 0, 100, 40);
//   Rect inner = EdgeInsets::all(8).deflateRect(r);
#pragma once

#include <algorithm>
#include <array>
#include <limits>

namespace corvane::ui {

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct Offset {
  double dx = 0, dy = 0;
  Offset operator+(Offset o) const { return {dx + o.dx, dy + o.dy}; }
  Offset operator-(Offset o) const { return {dx - o.dx, dy - o.dy}; }
  Offset operator*(double s) const { return {dx * s, dy * s}; }
  bool operator==(const Offset&) const = default;
};

struct Size {
  double width = 0, height = 0;
  bool operator==(const Size&) const = default;
  bool isEmpty() const { return width <= 0 || height <= 0; }
};

struct Rect {
  double left = 0, top = 0, right = 0, bottom = 0;
  static Rect fromLTWH(double l, double t, double w, double h) { return {l, t, l + w, t + h}; }
  static Rect fromOffsetSize(Offset o, Size s) { return fromLTWH(o.dx, o.dy, s.width, s.height); }
  double width() const { return right - left; }
  double height() const { return bottom - top; }
  Size size() const { return {width(), height()}; }
  Offset topLeft() const { return {left, top}; }
  Offset center() const { return {(left + right) / 2, (top + bottom) / 2}; }
  bool isEmpty() const { return right <= left || bottom <= top; }
  bool contains(Offset p) const { return p.dx >= left && p.dx < right && p.dy >= top && p.dy < bottom; }
  Rect shift(Offset o) const { return {left + o.dx, top + o.dy, right + o.dx, bottom + o.dy}; }
  Rect inflate(double d) const { return {left - d, top - d, right + d, bottom + d}; }
  Rect intersect(const Rect& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
  }
  Rect expandToInclude(const Rect& o) const {
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
  }
  bool operator==(const Rect&) const = default;
};

struct Radius {
  double x = 0, y = 0;
  static Radius circular(double r) { return {r, r}; }
  bool operator==(const Radius&) const = default;
};

// A rectangle with a radius per corner.
struct RRect {
  Rect rect;
  Radius topLeft, topRight, bottomRight, bottomLeft;
  bool isRect() const { return topLeft == Radius{} && topRight == Radius{} && bottomRight == Radius{} && bottomLeft == Radius{}; }
  RRect inflate(double d) const;
  bool operator==(const RRect&) const = default;
};

struct BorderRadius {
  Radius topLeft, topRight, bottomRight, bottomLeft;
  static BorderRadius all(Radius r) { return {r, r, r, r}; }
  static BorderRadius circular(double r) { return all(Radius::circular(r)); }
  RRect toRRect(const Rect& r) const { return {r, topLeft, topRight, bottomRight, bottomLeft}; }
  bool operator==(const BorderRadius&) const = default;
};

struct EdgeInsets {
  double left = 0, top = 0, right = 0, bottom = 0;
  static EdgeInsets all(double v) { return {v, v, v, v}; }
  static EdgeInsets symmetric(double horizontal, double vertical) { return {horizontal, vertical, horizontal, vertical}; }
  static EdgeInsets only(double l = 0, double t = 0, double r = 0, double b = 0) { return {l, t, r, b}; }
  double horizontal() const { return left + right; }
  double vertical() const { return top + bottom; }
  Rect deflateRect(const Rect& r) const { return {r.left + left, r.top + top, r.right - right, r.bottom - bottom}; }
  bool operator==(const EdgeInsets&) const = default;
};

// (-1,-1) is the top left corner, (0,0) the centre, (1,1) the bottom right.
struct Alignment {
  double x = 0, y = 0;
  static constexpr Alignment topLeft() { return {-1, -1}; }
  static constexpr Alignment topCenter() { return {0, -1}; }
  static constexpr Alignment topRight() { return {1, -1}; }
  static constexpr Alignment centerLeft() { return {-1, 0}; }
  static constexpr Alignment center() { return {0, 0}; }
  static constexpr Alignment centerRight() { return {1, 0}; }
  static constexpr Alignment bottomLeft() { return {-1, 1}; }
  static constexpr Alignment bottomCenter() { return {0, 1}; }
  static constexpr Alignment bottomRight() { return {1, 1}; }
  // Where a child of `child` size sits inside `parent` size.
  Offset alongSize(Size parent, Size child) const {
    return {(parent.width - child.width) * (x + 1) / 2, (parent.height - child.height) * (y + 1) / 2};
  }
  Offset withinRect(const Rect& r) const { return {r.left + r.width() * (x + 1) / 2, r.top + r.height() * (y + 1) / 2}; }
  bool operator==(const Alignment&) const = default;
};

// 2D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Transform2D {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  static Transform2D translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Transform2D scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Transform2D rotation(double radians);
  bool isIdentity() const { return *this == Transform2D{}; }
  // This transform applied after `o` (points go through `o` first).
  Transform2D operator*(const Transform2D& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d, a * o.tx + c * o.ty + tx,
            b * o.tx + d * o.ty + ty};
  }
  Offset apply(Offset p) const { return {a * p.dx + c * p.dy + tx, b * p.dx + d * p.dy + ty}; }
  // Bounding box of the transformed rectangle.
  Rect applyRect(const Rect& r) const;
  // Column-major 4x4 form, as accessibility updates carry it.
  std::array<double, 16> toMatrix4() const { return {a, b, 0, 0, c, d, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1}; }
  bool operator==(const Transform2D&) const = default;
};

}  // namespace corvane::ui
