#include <gtest/gtest.h>

#include "ui/testing/demo_screen.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/text_field.h"

namespace corvane::ui {
namespace {

TEST(DemoScreen, ScrollsSelectsAndOpensOptionsWithoutLayoutProblems) {
  ViewTester t({600, 400});
  DemoScreenModel m;
  t.mount(demoScreen(m));
  t.drag({300, 300}, {0, -240});
  EXPECT_EQ(m.scroll.offset(), 240);
  t.wheel({300, 300}, {0, 24 * 100});
  EXPECT_EQ(m.scroll.offset(), 240 + 2400);
  t.tap(t.one(t.byText("row 115")));
  EXPECT_EQ(m.selected.value(), 115);
  EXPECT_EQ(t.byText("> row 115").size(), 1u);
  EXPECT_EQ(t.cursorAt(t.rectOf(t.one(t.byText("row 116"))).center()), MouseCursor::click);
  m.scroll.jumpTo(1e9);
  t.pump();
  EXPECT_EQ(t.byText("row 9999").size(), 1u);
  t.tap(*t.byText("Options").front());
  t.pump();
  EXPECT_EQ(m.optionsOpened, 1);
  EXPECT_EQ(t.openRoutes().size(), 2u);
  EXPECT_EQ(t.byText("Options").size(), 2u) << "the button and the dialog";
  t.pressKey(LogicalKey::escape(), std::chrono::microseconds(1));
  EXPECT_EQ(t.byText("Options").size(), 1u);
  EXPECT_EQ(t.openRoutes().size(), 1u);
  t.tap(t.one(t.byText("More")));
  ASSERT_EQ(t.openMenus().size(), 1u);
  EXPECT_EQ(t.openMenus()[0].rows.size(), 2u);
  t.pressKey(LogicalKey::arrowDown(), std::chrono::microseconds(2));
  t.pressKey(LogicalKey::enter(), std::chrono::microseconds(3));
  EXPECT_TRUE(t.openMenus().empty());
  EXPECT_EQ(m.selected.value(), 0);
  EXPECT_EQ(m.scroll.offset(), 0);
  t.tap(t.one(t.byText("More")));
  t.tapOutsideMenus();
  EXPECT_TRUE(t.openMenus().empty());
  EXPECT_EQ(m.selected.value(), 0) << "the outside press closed the menu only";
  t.setTextScale(1.5);
  t.setBrightness(Brightness::dark);
  t.setLifecycle(AppLifecycleState::inactive);
  EXPECT_EQ(t.binding().lifecycleState(), AppLifecycleState::inactive);
  EXPECT_TRUE(t.diagnostics().empty());
  EXPECT_TRUE(t.buildFailures().empty());
}

TEST(DemoScreen, FilterFieldNarrowsTheListWithoutLayoutProblems) {
  ViewTester t({600, 400});
  DemoScreenModel m;
  t.mount(demoScreen(m));
  EXPECT_EQ(t.byText("Filter rows").size(), 1u);
  t.enterText(t.one(t.byType<TextField>()), "999");
  EXPECT_EQ(m.filter.text(), "999");
  std::vector<std::string> rows;
  for (const std::string& s : t.texts()) {
    if (s.rfind("row ", 0) == 0) rows.push_back(s);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"row 999", "row 1999", "row 2999", "row 3999", "row 4999", "row 5999",
                                            "row 6999", "row 7999", "row 8999", "row 9990", "row 9991", "row 9992",
                                            "row 9993", "row 9994", "row 9995", "row 9996", "row 9997", "row 9998",
                                            "row 9999"}));
  t.tap(t.one(t.byText("row 4999")));
  EXPECT_EQ(m.selected.value(), 4999);
  t.enterText(t.one(t.byType<TextField>()), "");
  EXPECT_EQ(t.byText("row 0").size(), 1u);
  EXPECT_TRUE(t.diagnostics().empty());
  EXPECT_TRUE(t.buildFailures().empty());
}

}  // namespace
}  // namespace corvane::ui
