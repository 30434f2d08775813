// Retained layers: which layers a frame records again and which window
// areas it reports as changed.
#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/scroll_view.h"

namespace corvane::ui {
namespace {

constexpr double kRow = 20;

struct RepaintBoundaryTest : ::testing::Test {
  ViewTester t{{200, 100}};
  ScrollController scroll;
  std::vector<std::unique_ptr<ValueNotifier<uint32_t>>> colours;

  void SetUp() override {
    for (int i = 0; i < 50; ++i) colours.push_back(std::make_unique<ValueNotifier<uint32_t>>(0xFF000000u + uint32_t(i)));
    t.mount(make<ListView>({.itemCount = 50,
                            .itemBuilder = [this](BuildContext&, int i) -> ViewPtr {
                              return make<ListenableBuilder>(
                                  {.listenable = colours[size_t(i)].get(),
                                   .builder = [this, i](BuildContext&, const ViewPtr&) -> ViewPtr {
                                     return make<SizedBox>(
                                         {.height = kRow, .child = coloredBox(Color(colours[size_t(i)]->value()))});
                                   }});
                            },
                            .scroll = {.controller = &scroll},
                            .cacheExtent = 0}));
    t.binding().pipelineOwner().takeDamage();
  }
  PipelineOwner& pipeline() { return t.binding().pipelineOwner(); }
  std::vector<Rect> repaintedRects() {
    std::vector<Rect> out;
    for (RenderBox* b : pipeline().repaintedLayers()) out.push_back(b->globalRect());
    return out;
  }
  int paintedRects(uint32_t argb) {
    int n = 0;
    for (const PaintOp& op : t.drawOps()) n += op.kind == PaintOp::Kind::rect && op.paint.color == Color(argb);
    return n;
  }
};

TEST_F(RepaintBoundaryTest, AFrameAfterOneLeafChangesRecordsOnlyThatLeafsLayer) {
  colours[2]->setValue(0xFFFF0000);
  t.pump();
  EXPECT_EQ(repaintedRects(), (std::vector<Rect>{Rect::fromLTWH(0, 2 * kRow, 200, kRow)}));
  // The scene still holds every visible row, the changed one in its new colour.
  EXPECT_EQ(paintedRects(0xFFFF0000), 1);
  EXPECT_EQ(paintedRects(0xFF000001), 1);
  EXPECT_EQ(paintedRects(0xFF000002), 0);
  EXPECT_EQ(t.drawOps().size(), 5u);
  // Only that row's area looks different.
  for (const Rect& r : pipeline().takeDamage()) {
    EXPECT_GE(r.top, 2 * kRow - 3);
    EXPECT_LE(r.bottom, 3 * kRow + 3);
  }
  EXPECT_TRUE(pipeline().takeDamage().empty());
}

TEST_F(RepaintBoundaryTest, AFrameWithNothingChangedRecordsNothing) {
  t.pump(100ms);
  EXPECT_TRUE(pipeline().repaintedLayers().empty());
  EXPECT_TRUE(pipeline().takeDamage().empty());
}

TEST_F(RepaintBoundaryTest, ScrollingRecordsTheViewportAndTheNewRowsButNotTheRowsThatStay) {
  scroll.jumpTo(2 * kRow);
  t.pump();
  std::vector<Rect> repainted = repaintedRects();
  // Outermost first: the viewport (and, for the layout it took, the
  // screen's own layer), then the two rows that came into sight.
  ASSERT_GE(repainted.size(), 3u);
  EXPECT_EQ(repainted[repainted.size() - 3], Rect::fromLTWH(0, 0, 200, 100));
  EXPECT_EQ(repainted[repainted.size() - 2], Rect::fromLTWH(0, 3 * kRow, 200, kRow));
  EXPECT_EQ(repainted[repainted.size() - 1], Rect::fromLTWH(0, 4 * kRow, 200, kRow));
  EXPECT_EQ(paintedRects(0xFF000006), 1);
  EXPECT_EQ(paintedRects(0xFF000001), 0);
}

}  // namespace
}  // namespace corvane::ui
