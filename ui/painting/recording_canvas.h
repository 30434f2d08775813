// A Canvas that records every call with the transform and clip in force, for
// tests and as the recorded scene a backend replays.
//
//   RecordingCanvas rc; box.paint(rc, {});
//   EXPECT_EQ(rc.ops()[0].kind, PaintOp::Kind::rect);
//   Rect onScreen = rc.ops()[0].globalBounds();
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/painting/canvas.h"

namespace corvane::ui {

struct PaintOp {
  enum class Kind { save, saveLayer, restore, clipRect, clipRRect, clipPath, rect, rrect, circle, line, path, image,
                    paragraph };
  Kind kind{};
  Rect rect{};        // rect, clipRect, saveLayer bounds, image destination, paragraph box, circle bounds
  RRect rrect{};      // rrect, clipRRect
  Path path{};        // path, clipPath
  Paint paint{};
  Rect source{};      // image source
  ImageRef image{};
  std::string text{}; // paragraph text
  Offset a{}, b{};      // line ends; circle centre in a
  double radius = 0;
  Transform2D transform{};  // from the op's coordinates to the canvas's
  double opacity = 1;     // product of the enclosing layers' alphas
  // The op's bounds in canvas coordinates.
  Rect globalBounds() const { return transform.applyRect(rect); }
};

class RecordingCanvas final : public Canvas {
 public:
  void save() override;
  void saveLayer(const Rect& bounds, const Paint& paint) override;
  void restore() override;
  void translate(double dx, double dy) override { state_.transform = state_.transform * Transform2D::translation(dx, dy); }
  void transform(const Transform2D& m) override { state_.transform = state_.transform * m; }
  void clipRect(const Rect& r) override;
  void clipRRect(const RRect& r) override;
  void clipPath(const Path& p) override;
  void drawRect(const Rect& r, const Paint& p) override;
  void drawRRect(const RRect& r, const Paint& p) override;
  void drawCircle(Offset c, double radius, const Paint& p) override;
  void drawLine(Offset a, Offset b, const Paint& p) override;
  void drawPath(const Path& path, const Paint& p) override;
  void drawImageRect(const ImageRef& image, const Rect& src, const Rect& dst, const Paint& p) override;
  void drawParagraph(const TextLayout& paragraph, Offset at) override;

  const std::vector<PaintOp>& ops() const { return ops_; }
  // Only the drawing ops (no save/restore/clip), in order.
  std::vector<PaintOp> drawOps() const;
  void clear();

 private:
  struct StackState {
    Transform2D transform{};
    double opacity = 1;
  };
  PaintOp& push(PaintOp::Kind k);
  std::vector<PaintOp> ops_;
  StackState state_;
  std::vector<StackState> stack_;
};

}  // namespace corvane::ui
