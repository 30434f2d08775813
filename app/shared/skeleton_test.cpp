#include "app/shared/skeleton.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

using namespace ui;

TEST(SkeletonText, BarHeightFromTheFontSize) {
  struct Case {
    std::optional<double> size;
    double bar;
  };
  for (const Case& c : std::vector<Case>{{20.0, 14}, {30.0, 16}, {std::nullopt, 9}, {5.0, 6}}) {
    ViewTester t;
    double bar = 0, line = 0;
    t.mount(make<Builder>({.builder = [&](BuildContext& ctx) {
      TextStyle s{.fontSize = c.size};
      bar = SkeletonText::barHeight(ctx, s);
      line = SkeletonText::lineHeight(ctx, s);
      return make<Align>({.alignment = Alignment::topLeft(), .child = make<SizedBox>({.width = 100.0, .child = make<SkeletonText>({.style = s})})});
    }}));
    EXPECT_EQ(bar, c.bar);
    EXPECT_GE(line, bar);
    EXPECT_TRUE(t.diagnostics().empty());
  }
}

TEST(SkeletonList, RowsFadeTowardTheEndAndTheBlockIsOneQuietNode) {
  std::vector<double> opacities;
  for (int i = 0; i < 5; ++i) opacities.push_back(SkeletonList::rowOpacity(i, 5));
  std::vector<double> expected = {1, 0.87, 0.74, 0.61, 0.48};
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(opacities[i], expected[i], 1e-9);
  ViewTester t({300, 400});
  t.mount(make<Align>({.alignment = Alignment::topLeft(),
                       .child = make<SizedBox>({.width = 300.0, .child = make<SkeletonList>({.semanticLabel = "Loading folders"})})}));
  EXPECT_TRUE(t.diagnostics().empty());
  EXPECT_EQ(t.bySemanticsLabel("Loading folders").size(), 1u);
  EXPECT_EQ(t.cursorAt({20, 20}), MouseCursor::basic);
}

}  // namespace
}  // namespace corvane
