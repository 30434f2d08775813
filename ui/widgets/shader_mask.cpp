#include "ui/widgets/shader_mask.h"

namespace corvane::ui {

void RenderShaderMask::configure(ShaderFor shaderFor, BlendMode mode) {
  shaderFor_ = std::move(shaderFor);
  mode_ = mode;
  markNeedsPaint();
}

void RenderShaderMask::paint(Canvas& canvas, Offset offset) {
  if (!child()) return;
  if (!shaderFor_) {
    paintChildren(canvas, offset);
    return;
  }
  Rect bounds = Rect::fromOffsetSize(offset, size());
  canvas.saveLayer(bounds, Paint{});
  paintChildren(canvas, offset);
  Paint mask;
  mask.blendMode = mode_;
  mask.shader = shaderFor_(bounds);
  canvas.drawRect(bounds, mask);
  canvas.restore();
}

}  // namespace corvane::ui
