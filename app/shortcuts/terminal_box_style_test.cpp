#include "app/shortcuts/terminal_box_style.h"

#include <gtest/gtest.h>

#include "app/shared/app_theme.h"
#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

TEST(BoxKeyLabel, Replacements) {
  struct Case {
    const char* shown;
    const char* box;
  } cases[] = {
      {"Ctrl+↵", "Ctrl+enter"},
      {"Shift+⇥ Esc", "Shift+tab esc"},
      {"⌃⌥⇧⌘K", "ctrl-alt-shift-cmd-K"},
  };
  for (const Case& c : cases) EXPECT_EQ(boxKeyLabel(c.shown), c.box) << c.shown;
}

TEST(BoxKeyLabel, Symbols) {
  EXPECT_EQ(boxKeyLabel("⌃⇧P"), "ctrl-shift-P");
  EXPECT_EQ(boxKeyLabel("↵"), "enter");
  EXPECT_EQ(boxKeyLabel("Esc"), "esc");
}

TEST(BoxInk, FollowsThePalette) {
  AppTheme::brightness().setValue(ui::Brightness::light);
  EXPECT_EQ(boxFaint(), AppPalette::textPrimary().withOpacity(0.68));
  EXPECT_EQ(boxText(0.9), AppPalette::textPrimary().withOpacity(0.9));
  EXPECT_EQ(boxInk(0.08), AppPalette::textPrimary().withOpacity(0.08));
  AppTheme::brightness().setValue(ui::Brightness::dark);
  EXPECT_EQ(boxFaint(), ui::Color(0xFFFFFFFF).withOpacity(0.54));
  EXPECT_EQ(boxInk(0.7), ui::Color(0xFFFFFFFF).withOpacity(0.7));
}

TEST(BoxHintStrip, HintsReadAndClick) {
  ui::ViewTester t{{500, 100}};
  int closes = 0;
  t.mount(ui::make<ui::Align>({.alignment = ui::Alignment::topLeft(),
                               .child = ui::make<ui::SizedBox>(
                                   {.width = 500.0,
                                    .child = ui::make<BoxHintStrip>({.hints = {{"Esc", "close", [&] { ++closes; }},
                                                                               {"⇥ / ⇧⇥", "fields"}}})})}));
  t.pump();
  EXPECT_FALSE(t.byText("esc  close").empty());
  EXPECT_FALSE(t.byText("tab / shift-tab  fields").empty());
  EXPECT_GE(t.rectOf(t.one(t.byKey(ui::Key("box-hint-strip")))).height(), 32);
  t.tap(t.one(t.byKey(ui::Key("box-hint-0"))));
  EXPECT_EQ(closes, 1);
  // A hint without an action is not clickable.
  EXPECT_TRUE(t.byKey(ui::Key("box-hint-1")).empty());
  t.mount(ui::make<ui::SizedBox>({}));
  t.pump();
}

}  // namespace
}  // namespace corvane
