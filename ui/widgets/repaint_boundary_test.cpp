// Retained layers: which layers a frame records again and which window
// areas it reports as changed.
#include <gtest/gtest.h>

#include <map>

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

TEST_F(RepaintBoundaryTest, ALeafWhoseLayoutChangesInsideAFixedBoxRecordsOnlyItsRow) {
  // The label's new text is laid out again inside its row's fixed size;
  // nothing above the row has to lay out or paint.
  ValueNotifier<std::string> label{"before"};
  t.mount(make<ListView>({.itemCount = 5,
                          .itemBuilder = [&](BuildContext&, int i) -> ViewPtr {
                            if (i != 1) return make<SizedBox>({.height = kRow, .child = text("row", {.fontSize = 10})});
                            return make<SizedBox>(
                                {.height = kRow,
                                 .child = make<ListenableBuilder>({.listenable = &label,
                                                                   .builder = [&](BuildContext&, const ViewPtr&) {
                                                                     return text(label.value(), {.fontSize = 10});
                                                                   }})});
                          }}));
  t.pump();  // the frame after a new list settles its scroll extents
  label.setValue("after, and longer");
  t.pump();
  EXPECT_EQ(repaintedRects(), (std::vector<Rect>{Rect::fromLTWH(0, kRow, 200, kRow)}));
  EXPECT_FALSE(t.byText("after, and longer").empty());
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

// A column of many rows keeps them recorded in runs of 32 within its
// layer: a frame records again only the runs whose rows changed or moved.
struct ChildRunsTest : ::testing::Test {
  static constexpr int kRows = 100;
  static constexpr double kHeight = 10;
  ViewTester t{{200, 2000}};
  std::vector<std::unique_ptr<ValueNotifier<uint32_t>>> colours;
  ValueNotifier<double> grownHeight{kHeight};
  ValueNotifier<int> rows{kRows};

  void SetUp() override {
    for (int i = 0; i < kRows; ++i) colours.push_back(std::make_unique<ValueNotifier<uint32_t>>(0xFF000000u + uint32_t(i)));
    t.mount(make<ListenableBuilder>({.listenable = &rows, .builder = [this](BuildContext&, const ViewPtr&) -> ViewPtr {
      std::vector<ViewPtr> children;
      for (int i = 0; i < rows.value(); ++i) children.push_back(row(i));
      return make<Align>({.alignment = Alignment::topLeft(), .child = make<Column>({.children = std::move(children)})});
    }}));
    t.binding().pipelineOwner().takeDamage();
  }
  ViewPtr row(int i) {
    return make<ListenableBuilder>(
        {.listenable = colours[size_t(i)].get(),
         .builder = [this, i](BuildContext&, const ViewPtr&) -> ViewPtr {
           ViewPtr box = coloredBox(Color(colours[size_t(i)]->value()));
           if (i != 40) return make<SizedBox>({.width = 200, .height = kHeight, .child = box});
           return make<ListenableBuilder>({.listenable = &grownHeight, .builder = [this, box](BuildContext&, const ViewPtr&) -> ViewPtr {
             return make<SizedBox>({.width = 200, .height = grownHeight.value(), .child = box});
           }});
         },
         .key = ValueKey(i)});
  }
  // The runs' recordings in paint order, by version.
  std::vector<uint64_t> runVersions() {
    std::vector<uint64_t> out;
    for (const PaintOp* op : t.binding().renderView().scene().pictureOps()) out.push_back(op->picture->version());
    return out;
  }
  // Where each colour's rectangle lies in the scene.
  std::map<uint32_t, Rect> rects() {
    std::map<uint32_t, Rect> out;
    for (const PaintOp& op : t.drawOps()) {
      if (op.kind == PaintOp::Kind::rect) out[op.paint.color.argb] = op.globalBounds();
    }
    return out;
  }
};

TEST_F(ChildRunsTest, OneRowChangingRecordsOnlyItsRun) {
  const std::vector<uint64_t> before = runVersions();
  ASSERT_EQ(before.size(), 4u);
  colours[45]->setValue(0xFFFF0000);
  t.pump();
  const std::vector<uint64_t> after = runVersions();
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_NE(after[1], before[1]);
  EXPECT_EQ(after[2], before[2]);
  EXPECT_EQ(after[3], before[3]);
  // The scene holds every row, the changed one in its new colour.
  EXPECT_EQ(t.drawOps().size(), size_t(kRows));
  EXPECT_EQ(rects().at(0xFFFF0000), Rect::fromLTWH(0, 45 * kHeight, 200, kHeight));
  EXPECT_EQ(rects().count(0xFF00002D), 0u);
  // Only that run's area looks different.
  const std::vector<Rect> damage = t.binding().pipelineOwner().takeDamage();
  ASSERT_FALSE(damage.empty());
  for (const Rect& r : damage) {
    EXPECT_GE(r.top, 32 * kHeight - 3);
    EXPECT_LE(r.bottom, 64 * kHeight + 3);
  }
}

TEST_F(ChildRunsTest, RowsThatMoveOrGoRecordTheirRunsAgain) {
  const std::vector<uint64_t> before = runVersions();
  grownHeight.setValue(30);
  t.pump();
  const std::vector<uint64_t> grown = runVersions();
  ASSERT_EQ(grown.size(), 4u);
  EXPECT_EQ(grown[0], before[0]);
  for (size_t k = 1; k < 4; ++k) EXPECT_NE(grown[k], before[k]) << k;
  EXPECT_EQ(rects().at(0xFF000028), Rect::fromLTWH(0, 40 * kHeight, 200, 30));
  EXPECT_EQ(rects().at(0xFF000063), Rect::fromLTWH(0, 99 * kHeight + 20, 200, kHeight));
  EXPECT_EQ(rects().at(0xFF000027), Rect::fromLTWH(0, 39 * kHeight, 200, kHeight));

  // One row fewer: every run is recorded again from the new list.
  rows.setValue(kRows - 1);
  t.pump();
  const std::vector<uint64_t> fewer = runVersions();
  ASSERT_EQ(fewer.size(), 4u);
  for (size_t k = 0; k < 4; ++k) EXPECT_NE(fewer[k], grown[k]) << k;
  EXPECT_EQ(t.drawOps().size(), size_t(kRows - 1));
  EXPECT_EQ(rects().count(0xFF000063), 0u);
  EXPECT_EQ(rects().at(0xFF000062), Rect::fromLTWH(0, 98 * kHeight + 20, 200, kHeight));
}

// A row that becomes a repaint boundary is drawn from its layer, and from
// its own ops again once it stops being one: later changes to it show.
TEST_F(ChildRunsTest, ARowThatTurnsIntoABoundaryOrBackShowsItsChanges) {
  RenderBox* column = t.binding().renderView().child();
  while (column && column->children().size() != size_t(kRows)) column = column->child();
  ASSERT_NE(column, nullptr);
  RenderBox* row = column->children()[45];
  row->setRepaintBoundary(true);
  t.pump();
  colours[45]->setValue(0xFFFF0000);
  t.pump();
  EXPECT_EQ(rects().at(0xFFFF0000), Rect::fromLTWH(0, 45 * kHeight, 200, kHeight));
  EXPECT_EQ(rects().count(0xFF00002D), 0u);
  row->setRepaintBoundary(false);
  t.pump();
  colours[45]->setValue(0xFF00FF00);
  t.pump();
  EXPECT_EQ(rects().at(0xFF00FF00), Rect::fromLTWH(0, 45 * kHeight, 200, kHeight));
  EXPECT_EQ(rects().count(0xFFFF0000), 0u);
  EXPECT_EQ(t.drawOps().size(), size_t(kRows));
}

}  // namespace
}  // namespace corvane::ui
