#include "app/shared/toolbar_pill.h"

#include <gtest/gtest.h>

#include "ui/painting/recording_canvas.h"
#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

using namespace ui;

TEST(AppRatingStar, FillClippedToTheFraction) {
  struct Case {
    double fraction;
    size_t paths;
    double clipRight;
  };
  for (const Case& c : std::vector<Case>{{1.3, 2, 24}, {0.5, 2, 12}, {0, 1, 0}}) {
    RecordingCanvas rc;
    RatingStarPainter(c.fraction, kWhite).paint(rc, {24, 24});
    auto ops = rc.drawOps();
    ASSERT_EQ(ops.size(), c.paths) << c.fraction;
    if (c.paths == 2) {
      EXPECT_EQ(ops[0].paint.color, Color(0xFFF5A623));
      const PaintOp* clip = nullptr;
      for (auto& op : rc.ops())
        if (op.kind == PaintOp::Kind::clipRect) clip = &op;
      ASSERT_NE(clip, nullptr);
      EXPECT_DOUBLE_EQ(clip->rect.right, c.clipRight);
    }
    EXPECT_EQ(ops.back().paint.style, PaintStyle::stroke);
    EXPECT_EQ(ops.back().paint.strokeWidth, 1.8);
  }
}

TEST(AppTabPill, KeepsItsWidthWhenSelectionChangesTheWeight) {
  std::vector<double> widths;
  for (bool selected : {false, true}) {
    ViewTester t;
    t.mount(make<Align>({.alignment = Alignment::topLeft(),
                         .child = make<AppTabPill>({.tapKey = Key("tab"), .label = "Swarm", .selected = selected})}));
    widths.push_back(t.rectOf(t.one(t.byKey(Key("tab")))).width());
  }
  EXPECT_EQ(widths[0], widths[1]);
}

TEST(ToolbarPill, HighlightedWithoutActionIsLitButKeepsTheArrow) {
  ViewTester t;
  t.mount(make<Align>({.alignment = Alignment::topLeft(),
                       .child = make<ToolbarPill>({.content = text("Export"), .highlighted = true})}));
  bool lit = false;
  for (auto& op : t.drawOps()) lit = lit || op.paint.color == ToolbarPill::fill(false, true);
  EXPECT_TRUE(lit);
  EXPECT_NE(t.cursorAt(t.rectOf(t.one(t.byText("Export"))).center()), MouseCursor::click);
  EXPECT_EQ(ToolbarPill::tint(false, true), AppPalette::textFaint());
}

}  // namespace
}  // namespace corvane
