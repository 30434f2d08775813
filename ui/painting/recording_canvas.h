// A Canvas that records every call with the transform and clip in force, for
// tests and as the recorded scene a backend replays. A recording can hold
// other recordings (the pictures of repaint boundaries) by reference;
// flattened() and drawOps() see through them.
//
//   RecordingCanvas rc; box.paint(rc, {});
//   EXPECT_EQ(rc.ops()[0].kind, PaintOp::Kind::rect);
//   Rect onScreen = rc.ops()[0].globalBounds();
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/painting/canvas.h"

namespace corvane::ui {

class RecordingCanvas;

struct PaintOp {
  enum class Kind { save, saveLayer, restore, clipRect, clipRRect, clipPath, rect, rrect, circle, line, path, image,
                    paragraph, picture };
  Kind kind{};
  Rect rect{};        // rect, clipRect, saveLayer bounds, image destination, paragraph box, circle bounds
  RRect rrect{};      // rrect, clipRRect
  Path path{};        // path, clipPath
  Paint paint{};
  Rect source{};      // image source
  ImageRef image{};
  std::string text{}; // paragraph text
  // The paragraph itself, alive while the recording is the current scene
  // (its box repaints before it lays the paragraph out again).
  const TextLayout* layout = nullptr;
  // A nested recording drawn at `transform` (rect: its bounds when recorded).
  std::shared_ptr<const RecordingCanvas> picture{};
  Offset a{}, b{};      // line ends; circle centre in a
  double radius = 0;
  Transform2D transform{};  // from the op's coordinates to the canvas's
  double opacity = 1;     // product of the enclosing layers' alphas
  // The op's bounds in canvas coordinates.
  Rect globalBounds() const { return transform.applyRect(rect); }
  // How far the op may paint outside `rect`: half a stroke, a blur's
  // reach, a glyph's overhang.
  double inflation() const;
};

class RecordingCanvas final : public Canvas {
 public:
  RecordingCanvas* asRecording() override { return this; }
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
  // Draws another recording with its origin at `at`; it is read when this
  // one is, so later changes to it show.
  void drawPicture(std::shared_ptr<const RecordingCanvas> picture, Offset at);

  const std::vector<PaintOp>& ops() const { return ops_; }
  // The ops with every nested picture's ops in its place (transforms and
  // opacities composed).
  std::vector<PaintOp> flattened() const;
  // Only the drawing ops (no save/restore/clip), in order, nested pictures'
  // included.
  std::vector<PaintOp> drawOps() const;
  // Where the drawing ops (nested ones included) may paint, in this
  // recording's coordinates.
  Rect bounds() const;
  // The same for this recording's own drawing ops alone.
  Rect ownBounds() const;
  // The ops that draw nested pictures.
  std::vector<const PaintOp*> pictureOps() const;
  // Changes each time the recording is cleared; unique across recordings.
  uint64_t version() const { return version_; }
  void clear();
  // Room for `ops` ops, so a recording of known length grows once.
  void reserve(size_t ops) { ops_.reserve(ops); }

 private:
  struct StackState {
    Transform2D transform{};
    double opacity = 1;
  };
  PaintOp& push(PaintOp::Kind k);
  void flattenInto(std::vector<PaintOp>& out, const Transform2D& t, double opacity) const;
  Rect ownBoundsOf() const;
  std::vector<PaintOp> ops_;
  std::vector<size_t> pictures_;
  uint64_t version_ = nextVersion();
  mutable std::optional<Rect> ownBounds_;
  mutable bool hasOwnDrawing_ = false;  // known with ownBounds_
  static uint64_t nextVersion();
  StackState state_;
  std::vector<StackState> stack_;
};

}  // namespace corvane::ui
