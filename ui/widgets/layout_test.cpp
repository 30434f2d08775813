#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/view_test_support.h"

namespace corvane::ui {
namespace {

using corvane::ui::view_test::box;

TEST(FlexLayout, DistributesFreeSpaceByFlex) {
  struct Case {
    const char* name;
    std::vector<ViewPtr> children;
    MainAxisAlignment main;
    std::vector<Rect> expected;
  };
  std::vector<Case> cases = {
      {"fixed then expanded 1:3",
       {box(100, 10, "a"), make<Expanded>({1, box(0, 10, "b")}), make<Expanded>({3, box(0, 10, "c")})},
       MainAxisAlignment::start,
       {Rect::fromLTWH(0, 0, 100, 10), Rect::fromLTWH(100, 0, 75, 10), Rect::fromLTWH(175, 0, 225, 10)}},
      {"spacer pushes to the end",
       {box(50, 10, "a"), make<Spacer>({}), box(50, 10, "b")},
       MainAxisAlignment::start,
       {Rect::fromLTWH(0, 0, 50, 10), Rect::fromLTWH(350, 0, 50, 10)}},
      {"space between",
       {box(100, 10, "a"), box(100, 10, "b"), box(100, 10, "c")},
       MainAxisAlignment::spaceBetween,
       {Rect::fromLTWH(0, 0, 100, 10), Rect::fromLTWH(150, 0, 100, 10), Rect::fromLTWH(300, 0, 100, 10)}},
      {"centered",
       {box(100, 10, "a"), box(100, 10, "b")},
       MainAxisAlignment::center,
       {Rect::fromLTWH(100, 0, 100, 10), Rect::fromLTWH(200, 0, 100, 10)}},
      {"flexible loose keeps its child's size",
       {make<Flexible>({1, FlexFit::loose, box(30, 10, "a")}), box(100, 10, "b")},
       MainAxisAlignment::start,
       {Rect::fromLTWH(0, 0, 30, 10), Rect::fromLTWH(30, 0, 100, 10)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewTester t({400, 100});
    Flex::Args row;
    row.children = c.children;
    row.mainAxisAlignment = c.main;
    row.crossAxisAlignment = CrossAxisAlignment::start;
    t.mount(make<Align>({Alignment::topLeft(), {}, {}, make<SizedBox>({400.0, 100.0, make<Row>(row)})}));
    const char* keys[] = {"a", "b", "c"};
    for (size_t i = 0; i < c.expected.size(); ++i) {
      Rect got = t.rectOf(t.one(t.byKey(keys[i])));
      EXPECT_EQ(got, c.expected[i]) << keys[i] << " at " << got.left << "," << got.top << " " << got.width();
    }
    EXPECT_TRUE(t.diagnostics().empty());
  }
}

TEST(FlexLayout, OverflowIsReportedAsDiagnostic) {
  ViewTester t({200, 100});
  t.mount(make<Align>({Alignment::topLeft(), {}, {},
                       make<SizedBox>({150.0, 20.0, make<Row>({.children = {box(100, 10), box(80, 10)}})})}));
  ASSERT_EQ(t.diagnostics().size(), 1u);
  EXPECT_EQ(t.diagnostics()[0].overflow, 30);
  EXPECT_EQ(t.diagnostics()[0].message, "A Row overflowed by 30.0 pixels on the right.");
}

TEST(FlexLayout, ColumnMinSizeShrinkWrapsAndStretchFillsCross) {
  ViewTester t({300, 300});
  t.mount(make<Align>({Alignment::topLeft(), {}, {},
                       make<Column>({.mainAxisSize = MainAxisSize::min,
                                     .crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .children = {box(10, 20, "a"), box(50, 30, "b")},
                                     .key = "col"})}));
  // Stretch in a loose (0..300) cross axis takes the whole width.
  EXPECT_EQ(t.rectOf(t.one(t.byKey("col"))), Rect::fromLTWH(0, 0, 300, 50));
  EXPECT_EQ(t.rectOf(t.one(t.byKey("b"))), Rect::fromLTWH(0, 20, 300, 30));
}

TEST(BoxLayout, ConstraintsAndSizes) {
  struct Case {
    const char* name;
    ViewPtr view;
    Rect expected;
  };
  auto target = [](ViewPtr child) { return make<Align>({Alignment::topLeft(), {}, {}, std::move(child)}); };
  std::vector<Case> cases = {
      {"padding adds insets", target(make<Padding>({EdgeInsets::only(4, 6, 8, 10), box(20, 20), "t"})),
       Rect::fromLTWH(0, 0, 32, 36)},
      {"constrained box clamps a sized child",
       target(make<ConstrainedBox>({BoxConstraints{0, 50, 0, 50}, box(80, 20), "t"})), Rect::fromLTWH(0, 0, 50, 20)},
      {"fractional size of the room",
       target(make<SizedBox>({200.0, 100.0, make<FractionallySizedBox>({0.5, 0.25, Alignment::center(), box(0, 0, "t")})})),
       Rect::fromLTWH(50, 37.5, 100, 25)},
      {"center shrink-wraps with factors", target(make<Center>({2.0, 3.0, box(10, 10), "t"})),
       Rect::fromLTWH(0, 0, 20, 30)},
      {"intrinsic width takes the widest child",
       target(make<IntrinsicWidth>({make<Column>({.mainAxisSize = MainAxisSize::min, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .children = {box(40, 10), box(70, 10)},
                                                  .key = "t"})})),
       Rect::fromLTWH(0, 0, 70, 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewTester t({400, 400});
    t.mount(c.view);
    EXPECT_EQ(t.rectOf(t.one(t.byKey("t"))), c.expected);
  }
}

TEST(StackLayout, PositionedChildrenByEdges) {
  ViewTester t({400, 400});
  t.mount(make<Align>({Alignment::topLeft(), {}, {},
                       make<SizedBox>({200.0, 100.0,
                                       make<Stack>({.children = {
                                                        box(200, 100),
                                                        make<Positioned>({.right = 10.0, .bottom = 5.0, .child = box(20, 20, "br")}),
                                                        make<Positioned>({.left = 10.0, .top = 10.0, .right = 10.0, .child = box(0, 5, "top")}),
                                                        Positioned::fill(box(0, 0, "fill")),
                                                    }})})}));
  EXPECT_EQ(t.rectOf(t.one(t.byKey("br"))), Rect::fromLTWH(170, 75, 20, 20));
  EXPECT_EQ(t.rectOf(t.one(t.byKey("top"))), Rect::fromLTWH(10, 10, 180, 5));
  EXPECT_EQ(t.rectOf(t.one(t.byKey("fill"))), Rect::fromLTWH(0, 0, 200, 100));
}

TEST(WrapLayout, BreaksRunsWithSpacing) {
  ViewTester t({400, 400});
  std::vector<ViewPtr> kids;
  for (int i = 0; i < 5; ++i) kids.push_back(box(40, 10 + i, Key("w" + std::to_string(i))));
  t.mount(make<Align>({Alignment::topLeft(), {}, {},
                       make<SizedBox>({140.0, {}, make<Wrap>({.spacing = 10, .runSpacing = 4, .children = kids, .key = "wrap"})})}));
  // 40 + 10 + 40 + 10 + 40 = 140 fits three per run.
  EXPECT_EQ(t.rectOf(t.one(t.byKey("w2"))), Rect::fromLTWH(100, 0, 40, 12));
  EXPECT_EQ(t.rectOf(t.one(t.byKey("w3"))), Rect::fromLTWH(0, 16, 40, 13));
  EXPECT_EQ(t.rectOf(t.one(t.byKey("wrap"))).height(), 12 + 4 + 14);
}

TEST(LayoutBuilderView, BuildsForTheRoomGiven) {
  ViewTester t({1000, 600});
  t.mount(make<LayoutBuilder>({[](BuildContext&, const BoxConstraints& c) {
    return text(c.maxWidth < 720 ? "narrow" : "wide");
  }}));
  EXPECT_EQ(t.texts(), std::vector<std::string>{"wide"});
  t.setSurfaceSize({700, 600});
  t.pump();
  EXPECT_EQ(t.texts(), std::vector<std::string>{"narrow"});
}

TEST(OffstageView, KeepsLayoutButPaintsNothing) {
  ViewTester t({200, 200});
  bool ticking = true;
  t.mount(make<Column>({.children = {
                            make<Offstage>({true, make<Builder>({[&](BuildContext& c) {
                                              ticking = TickerMode::of(c);
                                              return text("hidden");
                                            }})}),
                            text("shown"),
                        }}));
  EXPECT_FALSE(ticking);
  EXPECT_EQ(t.texts(), (std::vector<std::string>{"hidden", "shown"}));
  std::vector<std::string> painted;
  for (const PaintOp& op : t.drawOps()) painted.push_back(op.text);
  EXPECT_EQ(painted, std::vector<std::string>{"shown"});
  EXPECT_TRUE(t.bySemanticsLabel("hidden").empty());
  EXPECT_EQ(t.bySemanticsLabel("shown").size(), 1u);
}

TEST(TextViews, DefaultStylesMergeAndTextScaleApplies) {
  ViewTester t({400, 200});
  t.platform().setTextScaleFactor(2);
  t.mount(make<Align>({Alignment::topLeft(), {}, {},
                       make<DefaultTextStyle>({.style = {.fontSize = 10, .fontWeight = 600},
                                               .child = make<Builder>({[](BuildContext& c) {
                                                 return DefaultTextStyle::merge(c, {.color = kWhite},
                                                                                make<Text>({.data = "ab", .key = "t"}));
                                               }})})}));
  // Size 10 at weight 600, scaled by 2: 13 per grapheme, lines of 24.
  EXPECT_EQ(t.rectOf(t.one(t.byKey("t"))), Rect::fromLTWH(0, 0, 26, 24));
}

// A render object written against the public box API: half the room, one rect.
class RenderHalf final : public RenderBox {
 protected:
  void performLayout() override { setSize(constraints().constrain({constraints().maxWidth / 2, constraints().maxHeight / 2})); }

 public:
  void paint(Canvas& c, Offset o) override { c.drawRect(Rect::fromOffsetSize(o, size()), Paint::fill(kWhite)); }
};

class Half final : public RenderObjectView {
 public:
  using RenderObjectView::RenderObjectView;
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override { return std::make_unique<RenderHalf>(); }
};

TEST(CustomRenderObjects, LayOutAndPaintThroughTheBoxApi) {
  ViewTester t({400, 200});
  t.mount(make<Align>({Alignment::topLeft(), {}, {}, make<Padding>({EdgeInsets::all(10), std::make_shared<Half>(Key("half"))})}));
  EXPECT_EQ(t.rectOf(t.one(t.byKey("half"))), Rect::fromLTWH(10, 10, 190, 90));
  ASSERT_EQ(t.drawOps().size(), 1u);
  EXPECT_EQ(t.drawOps()[0].globalBounds(), Rect::fromLTWH(10, 10, 190, 90));
}

}  // namespace
}  // namespace corvane::ui
