#include "app/screens/customize_pane_opening.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/text.h"

namespace corvane {
namespace {

using namespace ui;

TEST(CustomizePaneOpening, WidthFollowsTheTextScaleWithinTheWindow) {
  struct Row {
    double scale, window, width;
  };
  for (const Row& r : {Row{1, 1200, 440}, Row{1.5, 1200, 660}, Row{1.5, 600, 600}, Row{1, 0, 0}})
    EXPECT_EQ(customizePaneWidth(r.scale, r.window), r.width) << r.scale << " " << r.window;
}

TEST(CustomizePaneOpening, TheSheetSitsAtTheRightEdgeAndItsCloseEndsTheWait) {
  ViewTester t({1000, 700});
  std::function<void()> close;
  std::optional<Future<void>> shown;
  t.mount(make<Navigator>({.home = make<Builder>({.builder = [&](BuildContext& c) -> ViewPtr {
    if (!shown) shown = showCorvaneCustomizePane(c, {.sheet = [&](std::function<void()> done) {
      close = done;
      return make<SizedBox>({.key = Key("sheet")});
    }});
    return make<SizedBox>({});
  }})}));
  t.pump();
  t.pump();
  const Rect r = t.rectOf(t.one(t.byKey(Key("sheet"))));
  EXPECT_EQ(r.left, 560);
  EXPECT_EQ(r.right, 1000);
  EXPECT_EQ(r.height(), 700);
  ASSERT_TRUE(close);
  EXPECT_FALSE(shown->isComplete());
  close();
  t.pump();
  EXPECT_TRUE(shown->isComplete());
}

}  // namespace
}  // namespace corvane
