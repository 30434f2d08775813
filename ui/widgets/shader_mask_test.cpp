#include "ui/widgets/shader_mask.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"

namespace corvane::ui {
namespace {

TEST(ShaderMask, MasksTheChildInsideItsOwnLayer) {
  ViewTester t({200, 100});
  LinearGradientShader fade{{0, 0}, {1, 0}, {kWhite, kTransparent}, {}};
  t.mount(make<Align>({.alignment = Alignment::topLeft(),
                       .child = make<Padding>({.padding = EdgeInsets::all(10),
                                               .child = make<ShaderMask>({.shaderFor =
                                                                              [&](const Rect& r) {
                                                                                LinearGradientShader s = fade;
                                                                                s.from = r.topLeft();
                                                                                s.to = {r.right, r.top};
                                                                                return s;
                                                                              },
                                                                          .child = coloredBox(kBlack, make<SizedBox>({40, 20}))})})}));
  std::vector<PaintOp::Kind> kinds;
  const PaintOp* mask = nullptr;
  const std::vector<PaintOp> ops = t.paintOps();
  for (const PaintOp& op : ops) {
    if (op.kind == PaintOp::Kind::saveLayer || op.kind == PaintOp::Kind::restore || op.kind == PaintOp::Kind::rect) {
      kinds.push_back(op.kind);
      if (op.kind == PaintOp::Kind::rect && op.paint.shader) mask = &op;
    }
  }
  EXPECT_EQ(kinds, (std::vector<PaintOp::Kind>{PaintOp::Kind::saveLayer, PaintOp::Kind::rect, PaintOp::Kind::rect,
                                               PaintOp::Kind::restore}));
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->paint.blendMode, BlendMode::dstIn);
  EXPECT_EQ(mask->globalBounds(), Rect::fromLTWH(10, 10, 40, 20));
  EXPECT_EQ(mask->paint.shader->to, (Offset{50, 10}));
}

}  // namespace
}  // namespace corvane::ui
