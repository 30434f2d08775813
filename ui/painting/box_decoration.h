// What a decorated box paints behind its child: fill or gradient, shadows,
// borders per side and the shape (rectangle with radii, circle, stadium).
//
//   BoxDecoration d;
//   d.color = Color(0xFF2E2E2E);
//   d.border = Border::all({Color(0x1FFFFFFF), 1});
//   d.borderRadius = BorderRadius::circular(16);
//   d.boxShadow = {{Color(0x66000000), {0, 10}, 24, -10}};
//   paintBoxDecoration(canvas, rect, d);
#pragma once

#include <optional>
#include <vector>

#include "ui/painting/canvas.h"

namespace corvane::ui {

struct BorderSide {
  Color color = kBlack;
  double width = 1;
  static BorderSide none() { return {kTransparent, 0}; }
  bool operator==(const BorderSide&) const = default;
};

struct Border {
  BorderSide top = BorderSide::none(), right = BorderSide::none(), bottom = BorderSide::none(),
             left = BorderSide::none();
  static Border all(BorderSide s) { return {s, s, s, s}; }
  bool isUniform() const { return top == right && right == bottom && bottom == left; }
  EdgeInsets dimensions() const { return {left.width, top.width, right.width, bottom.width}; }
  bool operator==(const Border&) const = default;
};

struct BoxShadow {
  Color color = kBlack;
  Offset offset{};
  double blurRadius = 0;
  double spreadRadius = 0;
  // The mask-blur sigma the shadow is drawn with.
  double blurSigma() const { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0; }
  bool operator==(const BoxShadow&) const = default;
};

// A gradient given in alignments of the painted rectangle.
struct LinearGradient {
  Alignment begin = Alignment::centerLeft(), end = Alignment::centerRight();
  std::vector<Color> colors{};
  std::vector<double> stops{};
  LinearGradientShader shaderFor(const Rect& r) const { return {begin.withinRect(r), end.withinRect(r), colors, stops}; }
  bool operator==(const LinearGradient&) const = default;
};

enum class BoxShape { rectangle, circle, stadium };

struct BoxDecoration {
  std::optional<Color> color{};
  std::optional<LinearGradient> gradient{};
  std::optional<Border> border{};
  std::optional<BorderRadius> borderRadius{};  // rectangles only
  BoxShape shape = BoxShape::rectangle;
  std::vector<BoxShadow> boxShadow{};
  std::optional<ImageRef> image{};
  BoxFit imageFit = BoxFit::cover;
  // The room the border takes on each side.
  EdgeInsets padding() const { return border ? border->dimensions() : EdgeInsets{}; }
  bool operator==(const BoxDecoration&) const = default;
};

// The outline of `d` over `rect` (circle and stadium become rounded rects).
RRect decorationOutline(const Rect& rect, const BoxDecoration& d);
// Paints shadows, then fill/gradient, then image, then border.
void paintBoxDecoration(Canvas& canvas, const Rect& rect, const BoxDecoration& d);

}  // namespace corvane::ui
