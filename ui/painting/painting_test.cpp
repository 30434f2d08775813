#include <gtest/gtest.h>

#include "ui/painting/box_decoration.h"
#include "ui/painting/recording_canvas.h"

namespace corvane::ui {
namespace {

TEST(Colors, AlphaLerpAndBlend) {
  struct Case {
    const char* name;
    Color got, expected;
  };
  for (const Case& c : std::vector<Case>{
           {"opacity 0.95", kBlack.withOpacity(0.95), Color(0xF2000000)},
           {"opacity clamps", kWhite.withOpacity(2), kWhite},
           {"alpha replaced", Color(0xFF2F5BEA).withAlpha(0x14), Color(0x142F5BEA)},
           {"lerp half", Color::lerp(Color(0xFF000000), Color(0xFFFFFFFF), 0.5), Color(0xFF808080)},
           {"blend over opaque", Color::alphaBlend(Color(0x80FFFFFF), Color(0xFF000000)), Color(0xFF808080)},
           {"transparent over", Color::alphaBlend(kTransparent, Color(0xFF123456)), Color(0xFF123456)},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got.argb, c.expected.argb);
  }
}

TEST(Decorations, ShadowsFillAndBorderInOrder) {
  RecordingCanvas rc;
  BoxDecoration d;
  d.color = Color(0xFF2E2E2E);
  d.border = Border::all({Color(0x1FFFFFFF), 1});
  d.borderRadius = BorderRadius::circular(16);
  d.boxShadow = {{Color(0x66000000), {0, 10}, 24, -10}};
  paintBoxDecoration(rc, Rect::fromLTWH(0, 0, 100, 50), d);
  auto ops = rc.drawOps();
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].rrect.rect, (Rect{10, 20, 90, 50})) << "spread -10, offset 10 down";
  EXPECT_DOUBLE_EQ(ops[0].paint.blurSigma, 24 * 0.57735 + 0.5);
  EXPECT_EQ(ops[0].rrect.topLeft, Radius::circular(6));
  EXPECT_EQ(ops[1].paint.color, Color(0xFF2E2E2E));
  EXPECT_EQ(ops[2].paint.style, PaintStyle::stroke);
  EXPECT_EQ(ops[2].rrect.rect, (Rect{0.5, 0.5, 99.5, 49.5}));
}

TEST(Decorations, ShapesAndSides) {
  RecordingCanvas rc;
  BoxDecoration stadium;
  stadium.shape = BoxShape::stadium;
  stadium.color = kWhite;
  paintBoxDecoration(rc, Rect::fromLTWH(0, 0, 80, 32), stadium);
  EXPECT_EQ(rc.drawOps()[0].rrect.topLeft, Radius::circular(16));
  rc.clear();
  BoxDecoration sides;
  sides.border = Border{BorderSide{kBlack, 2}, BorderSide::none(), BorderSide{kWhite, 1}, BorderSide::none()};
  paintBoxDecoration(rc, Rect::fromLTWH(0, 0, 10, 10), sides);
  auto ops = rc.drawOps();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].rect, (Rect{0, 0, 10, 2}));
  EXPECT_EQ(ops[1].rect, (Rect{0, 9, 10, 10}));
}

TEST(Images, BoxFitRectangles) {
  struct Case {
    BoxFit fit;
    Rect src, dst;
  };
  Rect out = Rect::fromLTWH(0, 0, 100, 100);
  for (const Case& c : std::vector<Case>{
           {BoxFit::contain, Rect::fromLTWH(0, 0, 200, 100), Rect::fromLTWH(0, 25, 100, 50)},
           {BoxFit::cover, Rect::fromLTWH(50, 0, 100, 100), Rect::fromLTWH(0, 0, 100, 100)},
           {BoxFit::fill, Rect::fromLTWH(0, 0, 200, 100), Rect::fromLTWH(0, 0, 100, 100)},
           {BoxFit::none, Rect::fromLTWH(50, 0, 100, 100), Rect::fromLTWH(0, 0, 100, 100)},
       }) {
    SCOPED_TRACE(int(c.fit));
    FittedRects r = applyBoxFit(c.fit, {200, 100}, out, Alignment::center());
    EXPECT_EQ(r.source, c.src);
    EXPECT_EQ(r.destination, c.dst);
  }
}

TEST(RecordingCanvasTest, TracksTransformsAndLayerOpacity) {
  RecordingCanvas rc;
  rc.save();
  rc.translate(10, 20);
  rc.saveLayer(Rect::fromLTWH(0, 0, 5, 5), Paint::fill(kBlack.withAlpha(128)));
  rc.drawRect(Rect::fromLTWH(0, 0, 5, 5), Paint::fill(kWhite));
  rc.restore();
  rc.restore();
  rc.restore();  // unbalanced: ignored
  rc.drawCircle({0, 0}, 2, Paint::fill(kWhite));
  auto ops = rc.drawOps();
  EXPECT_EQ(ops[0].globalBounds(), Rect::fromLTWH(10, 20, 5, 5));
  EXPECT_NEAR(ops[0].opacity, 128 / 255.0, 1e-9);
  EXPECT_EQ(ops[1].globalBounds(), (Rect{-2, -2, 2, 2}));
  Path p;
  p.moveTo(0, 0);
  p.quadraticBezierTo(10, 20, 5, 5);
  EXPECT_EQ(p.bounds(), (Rect{0, 0, 10, 20}));
}

}  // namespace
}  // namespace corvane::ui
