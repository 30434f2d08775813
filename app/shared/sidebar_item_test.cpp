#include "app/shared/sidebar_item.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

using namespace ui;

TEST(SidebarItem, TooltipOnlyWhenItSaysMoreThanTheLabel) {
  struct Case {
    std::optional<std::string> tooltip;
    std::optional<std::string> shown;
  };
  for (const Case& c : std::vector<Case>{{std::nullopt, std::nullopt},
                                         {"  ", std::nullopt},
                                         {" Appearance ", std::nullopt},
                                         {"Colours and fonts", "Colours and fonts"}}) {
    EXPECT_EQ(SidebarItem::shownTooltip({.label = "Appearance", .tooltip = c.tooltip}), c.shown);
  }
}

TEST(SidebarItem, TrailingViewTakesRoomAndInputOnlyWhileHovered) {
  int trailingTaps = 0;
  ViewTester t({300, 100});
  t.mount(make<Align>(
      {.alignment = Alignment::topLeft(),
       .child = make<SizedBox>(
           {.width = 200.0,
            .child = make<SidebarItem>({.label = "Inbox",
                                        .onTap = [] {},
                                        .trailing = make<GestureDetector>({.onTap = [&] { ++trailingTaps; },
                                                                           .behavior = HitTestBehavior::opaque,
                                                                           .child = SizedBox::shrink()}),
                                        .trailingWidth = 22,
                                        .key = Key("row")})})}));
  Rect row = t.rectOf(t.one(t.byKey(Key("row"))));
  Offset trailing{row.right - 5 - 11, row.center().dy};
  t.tapAt(trailing);
  EXPECT_EQ(trailingTaps, 0) << "ignored without hover";
  t.hover(row.center());
  t.pump();
  t.tapAt(trailing);
  EXPECT_EQ(trailingTaps, 1);
}

TEST(TailFade, FadesTheLastTwentyPixels) {
  LinearGradientShader narrow = tailFade(Rect::fromLTWH(0, 0, 20, 10));
  EXPECT_EQ(narrow.colors, (std::vector<Color>{kWhite, kWhite}));
  LinearGradientShader wide = tailFade(Rect::fromLTWH(0, 0, 100, 10));
  EXPECT_EQ(wide.stops, (std::vector<double>{0, 0.8, 1}));
  EXPECT_EQ(wide.colors.back().alpha(), 0);
}

}  // namespace
}  // namespace corvane
