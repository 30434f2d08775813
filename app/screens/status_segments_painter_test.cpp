#include "app/screens/status_segments_painter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ui/painting/recording_canvas.h"

namespace corvane {
namespace {

using ui::PaintOp;

TEST(StatusSegmentsPainter, EndsFollowTheStyle) {
  using S = StatusLineStyle;
  struct Case {
    S style;
    int first;
    std::size_t i, n;
    bool next;
    bool roundedStart, roundedEnd, concaveStart;
  };
  const std::vector<Case> cases = {
      {S::tokyoNight, 0, 0, 3, false, true, true, false},
      {S::tokyoNight, 0, 1, 3, false, false, true, true},
      {S::tokyoNight, 2, 0, 1, true, false, true, false},
      {S::pastelPowerline, 0, 0, 2, false, true, false, false},
      {S::pastelPowerline, 0, 1, 2, false, false, false, false},
      {S::pastelPowerline, 3, 0, 2, false, false, false, false},
      {S::catppuccinPowerline, 0, 1, 2, false, false, true, false},
      {S::catppuccinPowerline, 0, 1, 2, true, false, false, false},
      {S::gruvboxRainbow, 0, 0, 2, false, true, false, false},
      {S::bramblest, 0, 0, 1, false, false, false, false},
  };
  for (const Case& c : cases) {
    SegmentEnds e = statusSegmentEnds(c.style, c.first, c.i, c.n, c.next);
    SCOPED_TRACE(statusLineStyleId(c.style) + " " + std::to_string(c.i));
    EXPECT_EQ(e.roundedStart, c.roundedStart);
    EXPECT_EQ(e.roundedEnd, c.roundedEnd);
    EXPECT_EQ(e.concaveStart, c.concaveStart);
  }
}

struct PaintScene {
  // Two segments of 100 px text, the second with a branch symbol.
  std::vector<PaintOp> paint(double width, bool symbolFits = true) {
    auto segments = std::make_shared<std::vector<StatusLinePaintSegment>>(std::vector<StatusLinePaintSegment>{
        {.text = "machine", .foreground = ui::Color(0xFFFFFFFF), .background = ui::Color(0xFF000000)},
        {.text = "main", .foreground = ui::Color(0xFF000000), .background = ui::Color(0xFF00FF00), .branchSymbol = true}});
    auto widths = std::make_shared<std::vector<double>>(std::vector<double>{100, symbolFits ? 100.0 : 20.0});
    StatusSegmentsPainter painter({.segments = segments, .widths = widths, .cell = {10, 20}, .style = StatusLineStyle::bramblest});
    ui::RecordingCanvas canvas;
    painter.paint(canvas, {width, 20});
    return canvas.ops();
  }
  static std::vector<ui::Rect> shapes(const std::vector<PaintOp>& ops) {
    std::vector<ui::Rect> out;
    for (const PaintOp& op : ops)
      if (op.kind == PaintOp::Kind::path && op.paint.style == ui::PaintStyle::fill) out.push_back(op.path.bounds());
    return out;
  }
  static int circles(const std::vector<PaintOp>& ops) {
    return static_cast<int>(std::count_if(ops.begin(), ops.end(), [](const PaintOp& op) { return op.kind == PaintOp::Kind::circle; }));
  }
};

TEST(StatusSegmentsPainter, ShapesTakeThreeCellsEachAndTextsShrinkToTheRoom) {
  PaintScene s;
  // Room for everything: 100 + 100 + 3 × 2 × 10.
  std::vector<ui::Rect> full = PaintScene::shapes(s.paint(260));
  ASSERT_EQ(full.size(), 2u);
  EXPECT_DOUBLE_EQ(full[0].right, 10 + 100 + 10 + 10);
  EXPECT_DOUBLE_EQ(full[1].right, 260);
  EXPECT_EQ(PaintScene::circles(s.paint(260)), 3);
  // No room: the shapes keep their cells, the texts none, no symbol.
  std::vector<PaintOp> squeezed = s.paint(0);
  std::vector<ui::Rect> none = PaintScene::shapes(squeezed);
  ASSERT_EQ(none.size(), 2u);
  EXPECT_DOUBLE_EQ(none[0].right, 30);
  EXPECT_DOUBLE_EQ(none[1].right, 60);
  EXPECT_EQ(PaintScene::circles(squeezed), 0);
  // A branch segment narrower than three cells shows no symbol.
  EXPECT_EQ(PaintScene::circles(s.paint(500, false)), 0);
}

}  // namespace
}  // namespace corvane
