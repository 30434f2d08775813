// The backend-neutral drawing surface. Render boxes paint into a Canvas; a
// platform backend replays the calls, tests record them (RecordingCanvas).
//
//   Paint p; p.color = Color(0xFF2F5BEA);
//   canvas.drawRRect(BorderRadius::circular(8).toRRect(rect), p);
//   canvas.saveLayer(bounds, Paint::withAlpha(128)); ... canvas.restore();
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/painting/color.h"
#include "ui/painting/geometry.h"

namespace corvane::ui {

enum class PaintStyle { fill, stroke };
enum class StrokeCap { butt, round, square };
enum class StrokeJoin { miter, round, bevel };
enum class BlendMode { clear, src, dst, srcOver, dstOver, srcIn, dstIn, srcOut, dstOut, modulate, multiply, screen };

// A linear gradient in the coordinates of the shape it fills.
struct LinearGradientShader {
  Offset from{}, to{};
  std::vector<Color> colors{};
  std::vector<double> stops{};  // empty: evenly spread
  bool operator==(const LinearGradientShader&) const = default;
};

// A radial gradient: colours from the centre out to the radius.
struct RadialGradientShader {
  Offset center{};
  double radius = 0;
  std::vector<Color> colors{};
  std::vector<double> stops{};  // empty: evenly spread
  bool operator==(const RadialGradientShader&) const = default;
};

struct Paint {
  Color color = kBlack;
  PaintStyle style = PaintStyle::fill;
  double strokeWidth = 0;
  StrokeCap strokeCap = StrokeCap::butt;
  StrokeJoin strokeJoin = StrokeJoin::miter;
  BlendMode blendMode = BlendMode::srcOver;
  std::optional<LinearGradientShader> shader{};
  std::optional<RadialGradientShader> radial{};  // used when `shader` is unset
  double blurSigma = 0;  // a normal mask blur; 0 draws sharp
  bool antiAlias = true;  // false: hard pixel edges (hairlines, pixel art)
  static Paint fill(Color c) {
    Paint p{};
    p.color = c;
    return p;
  }
  static Paint stroke(Color c, double width) {
    Paint p{};
    p.color = c;
    p.style = PaintStyle::stroke;
    p.strokeWidth = width;
    return p;
  }
  bool operator==(const Paint&) const = default;
};

// A figure of straight, quadratic and cubic segments.
class Path {
 public:
  enum class Verb { move, line, quad, cubic, close };
  struct Segment {
    Verb verb{};
    Offset p1, p2;  // p1: the point (or the first control point); p2: a quad's end or the second control point
    Offset p3{};    // a cubic's end
    bool operator==(const Segment&) const = default;
  };
  void moveTo(double x, double y) { segments_.push_back({Verb::move, {x, y}, {}}); }
  void lineTo(double x, double y) { segments_.push_back({Verb::line, {x, y}, {}}); }
  void quadraticBezierTo(double cx, double cy, double x, double y) {
    segments_.push_back({Verb::quad, {cx, cy}, {x, y}});
  }
  void cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    segments_.push_back({Verb::cubic, {c1x, c1y}, {c2x, c2y}, {x, y}});
  }
  void close() { segments_.push_back({Verb::close, {}, {}}); }
  void addRect(const Rect& r);
  const std::vector<Segment>& segments() const { return segments_; }
  // Bounds of every point, control points included.
  Rect bounds() const;
  bool operator==(const Path&) const = default;

 private:
  std::vector<Segment> segments_;
};

// An image the backend can draw, known by its source id and pixel size.
struct ImageRef {
  std::string id{};
  int width = 0, height = 0;
  bool operator==(const ImageRef&) const = default;
};

enum class BoxFit { fill, contain, cover, fitWidth, fitHeight, none, scaleDown };

// A laid-out paragraph as the canvas sees it (the text layer implements it).
class TextLayout {
 public:
  virtual ~TextLayout() = default;
  virtual std::string plainText() const = 0;
  virtual Size layoutSize() const = 0;
};

class RecordingCanvas;

class Canvas {
 public:
  virtual ~Canvas() = default;
  // This canvas as a recording, or null (a backend's canvas).
  virtual RecordingCanvas* asRecording() { return nullptr; }
  virtual void save() = 0;
  // Draws everything until the matching restore() into a layer composited
  // with `paint`'s alpha and blend mode.
  virtual void saveLayer(const Rect& bounds, const Paint& paint) = 0;
  virtual void restore() = 0;
  virtual void translate(double dx, double dy) = 0;
  virtual void transform(const Transform2D& m) = 0;
  virtual void clipRect(const Rect& r) = 0;
  virtual void clipRRect(const RRect& r) = 0;
  virtual void clipPath(const Path& p) = 0;
  virtual void drawRect(const Rect& r, const Paint& p) = 0;
  virtual void drawRRect(const RRect& r, const Paint& p) = 0;
  virtual void drawCircle(Offset center, double radius, const Paint& p) = 0;
  virtual void drawLine(Offset a, Offset b, const Paint& p) = 0;
  virtual void drawPath(const Path& path, const Paint& p) = 0;
  virtual void drawImageRect(const ImageRef& image, const Rect& src, const Rect& dst, const Paint& p) = 0;
  virtual void drawParagraph(const TextLayout& paragraph, Offset at) = 0;
  void scale(double sx, double sy) { transform(Transform2D::scaling(sx, sy)); }
};

// Draws `image` into `dst` as `fit` says, placed by `alignment`, clipped to `dst`.
void paintImage(Canvas& canvas, const Rect& dst, const ImageRef& image, BoxFit fit,
                Alignment alignment = Alignment::center(), const Paint& paint = Paint{});

// The source and destination rectangles `paintImage` uses.
struct FittedRects {
  Rect source{}, destination{};
};
FittedRects applyBoxFit(BoxFit fit, Size input, const Rect& output, Alignment alignment);

}  // namespace corvane::ui
