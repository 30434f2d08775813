// Paints its child through a mask: the child goes into a layer, then a
// rectangle over the child's bounds is drawn with the shader the callback
// gives for those bounds, blended into the layer (destination-in keeps the
// child where the mask is opaque).
//
//   make<ShaderMask>({.shaderFor = [](const Rect& r) { return fadeAtTheEnd(r); }, .child = label})
#pragma once

#include <functional>

#include "ui/widgets/render_box_view.h"

namespace corvane::ui {

class RenderShaderMask final : public RenderBox {
 public:
  using ShaderFor = std::function<LinearGradientShader(const Rect&)>;
  void configure(ShaderFor shaderFor, BlendMode mode);
  void paint(Canvas& canvas, Offset offset) override;

 private:
  ShaderFor shaderFor_;
  BlendMode mode_ = BlendMode::dstIn;
};

struct ShaderMaskArgs {
  RenderShaderMask::ShaderFor shaderFor{};
  BlendMode blendMode = BlendMode::dstIn;
  ViewPtr child{};
  Key key{};
};

class ShaderMask final : public RenderBoxView<ShaderMaskArgs, RenderShaderMask> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderShaderMask& box) const override { box.configure(a.shaderFor, a.blendMode); }
};

}  // namespace corvane::ui
