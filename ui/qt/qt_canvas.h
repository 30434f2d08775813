// The Canvas on QPainter: draws render boxes' paint calls (or a recorded
// scene) onto any Qt paint device in device pixels. Layers are painted
// into transparent images and composited on restore with their alpha and
// blend mode; blurred paints go through an image blurred with three box
// passes (a close Gaussian).
//
//   QImage img(200, 100, QImage::Format_ARGB32_Premultiplied);
//   QPainter p(&img);
//   QtCanvas canvas(p);              // 1 logical pixel = 1 device pixel
//   box.paint(canvas, {});
//   paintScene(canvas, renderView.scene());
#pragma once

#include <QPainter>
#include <QTransform>

#include <vector>

#include "ui/painting/recording_canvas.h"

namespace corvane::ui {

class QtCanvas final : public Canvas {
 public:
  // `devicePixelRatio`: device pixels per logical pixel.
  explicit QtCanvas(QPainter& painter, double devicePixelRatio = 1);
  QtCanvas(const QtCanvas&) = delete;
  QtCanvas& operator=(const QtCanvas&) = delete;
  ~QtCanvas() override;

  void save() override;
  void saveLayer(const Rect& bounds, const Paint& paint) override;
  void restore() override;
  void translate(double dx, double dy) override { setTransform(transform_ * Transform2D::translation(dx, dy)); }
  void transform(const Transform2D& m) override { setTransform(transform_ * m); }
  void clipRect(const Rect& r) override;
  void clipRRect(const RRect& r) override;
  void clipPath(const Path& p) override;
  void drawRect(const Rect& r, const Paint& p) override;
  void drawRRect(const RRect& r, const Paint& p) override;
  void drawCircle(Offset center, double radius, const Paint& p) override;
  void drawLine(Offset a, Offset b, const Paint& p) override;
  void drawPath(const Path& path, const Paint& p) override;
  void drawImageRect(const ImageRef& image, const Rect& src, const Rect& dst, const Paint& p) override;
  void drawParagraph(const TextLayout& paragraph, Offset at) override;

  // Replaces the current transform (a recorded op's transform).
  void setTransform(const Transform2D& m);
  const Transform2D& currentTransform() const { return transform_; }
  QPainter& painter();

 private:
  struct Frame;
  void apply();
  // Draws `shape` (in logical coordinates) with `p`, blurred when asked.
  void drawShape(const QPainterPath& shape, const Paint& p, bool stroke);
  void blurred(const QRectF& logicalBounds, const Paint& p, const std::function<void(QPainter&)>& draw);

  std::vector<Frame> frames_;
  struct Saved {
    Transform2D transform;
    bool layer = false;
  };
  std::vector<Saved> saved_;
  Transform2D transform_;
};

// Replays a recorded scene (nested pictures included) onto `canvas`; ops
// whose bounds miss `clip` (canvas coordinates, null: none) are skipped.
void paintScene(QtCanvas& canvas, const RecordingCanvas& scene, const Rect* clip = nullptr);

QTransform toQTransform(const Transform2D& m);
QColor toQColor(Color c);

}  // namespace corvane::ui
