#include "app/terminal/pane/terminal_theme.h"

#include <gtest/gtest.h>

#include "app/terminal/pane/terminal_pane_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

CorvanePalette firstPalette(bool dark) {
  for (CorvanePalette p : kAllPalettes)
    if (isDark(p) == dark) return p;
  throw std::logic_error("no palette");
}

TEST(TerminalTheme, MatchAppTakesThePalettesAccentForegroundAndGround) {
  CorvanePalette dark = firstPalette(true);
  const PaletteColors& c = colorsOf(dark);
  const TerminalTheme& t = terminalScreenThemeFor(dark, TerminalThemeChoice::matchApp);
  EXPECT_EQ(t.cursor, c.accent);
  EXPECT_EQ(t.selection, c.accent.withAlpha(0x4D));
  EXPECT_EQ(t.ansi[1], Color(0xFFCD3131));
  EXPECT_EQ(t.foreground, c.foreground);
  EXPECT_EQ(t.background, c.windowBg);
  EXPECT_EQ(t.searchHitBackground, Color(0xFFFFFF2B));
  EXPECT_EQ(t.searchHitBackgroundCurrent, Color(0xFF31FF26));
  EXPECT_EQ(t.searchHitForeground, Color(0xFF000000));
  // One shared object per palette.
  EXPECT_EQ(&t, &terminalScreenThemeFor(dark, TerminalThemeChoice::matchApp));
  // A light palette starts from the light table.
  CorvanePalette light = firstPalette(false);
  EXPECT_EQ(terminalScreenThemeFor(light, TerminalThemeChoice::matchApp).ansi[1], Color(0xFFCF222E));
}

TEST(TerminalTheme, ChromeThemeFollowsThePaletteWhenTheScreenDisagrees) {
  CorvanePalette dark = firstPalette(true), light = firstPalette(false);
  const TerminalTheme& darkDerived = terminalScreenThemeFor(dark, TerminalThemeChoice::matchApp);
  const TerminalTheme& lightDerived = terminalScreenThemeFor(light, TerminalThemeChoice::matchApp);
  struct Case {
    CorvanePalette palette;
    TerminalThemeChoice choice;
    const TerminalTheme* screen;
    const TerminalTheme* chrome;
  };
  const Case cases[] = {
      {dark, TerminalThemeChoice::light, &lightTerminalTheme(), &darkDerived},
      {dark, TerminalThemeChoice::tango, &tangoTerminalTheme(), &tangoTerminalTheme()},
      {dark, TerminalThemeChoice::dark, &darkTerminalTheme(), &darkTerminalTheme()},
      {light, TerminalThemeChoice::dark, &darkTerminalTheme(), &lightDerived},
      {light, TerminalThemeChoice::tango, &tangoTerminalTheme(), &lightDerived},
      {light, TerminalThemeChoice::light, &lightTerminalTheme(), &lightTerminalTheme()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(terminalThemeName(c.choice) + " on " + paletteId(c.palette));
    EXPECT_EQ(&terminalScreenThemeFor(c.palette, c.choice), c.screen);
    EXPECT_EQ(&terminalThemeFor(c.palette, c.choice), c.chrome);
  }
}

TEST(TerminalTheme, TablesAndSemantics) {
  EXPECT_EQ(tangoTerminalTheme().background, Color(0xFF300A24));
  EXPECT_EQ(lightTerminalTheme().ansi[15], Color(0xFF69737D));
  EXPECT_EQ(darkTerminalTheme().selection, Color(0x663B8EEA));
  EXPECT_TRUE(TerminalThemeSemantics::lightGround(lightTerminalTheme()));
  EXPECT_FALSE(TerminalThemeSemantics::lightGround(tangoTerminalTheme()));
  EXPECT_EQ(TerminalThemeSemantics::muted(lightTerminalTheme()), Color(0xFF1F2328).withOpacity(0.70));
  EXPECT_EQ(TerminalThemeSemantics::muted(darkTerminalTheme()), Color(0xFFFFFFFF).withOpacity(0.54));
  EXPECT_EQ(terminalThemeLabel(TerminalThemeChoice::matchApp), "Match app appearance");
  EXPECT_EQ(terminalThemeDescription(TerminalThemeChoice::tango),
            "GNOME Terminal's palette on Ubuntu's aubergine ground");
}

TEST(TerminalThemeStore, LoadsTheStoredChoiceOrMatchApp) {
  struct Case {
    std::optional<std::string> stored;
    bool failRead;
    TerminalThemeChoice expected;
  };
  const Case cases[] = {
      {"tango", false, TerminalThemeChoice::tango},         {"light", false, TerminalThemeChoice::light},
      {"Tango", false, TerminalThemeChoice::matchApp},      {"solarized", false, TerminalThemeChoice::matchApp},
      {std::nullopt, false, TerminalThemeChoice::matchApp}, {"dark", true, TerminalThemeChoice::matchApp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(none)"));
    FakeLoop loop;
    testing::PaneMemoryStore mem;
    TerminalThemeStore store(mem);
    store.set(TerminalThemeChoice::dark);  // a value the load must replace
    mem.values.clear();
    mem.writes.clear();
    if (c.stored) mem.values[TerminalThemeStore::kKey] = *c.stored;
    mem.failReads = c.failRead;
    store.load().ignore();
    loop.runUntilIdle();
    EXPECT_EQ(store.value(), c.expected);
    EXPECT_TRUE(mem.writes.empty());
    store.dispose();
  }
}

TEST(TerminalThemeStore, SetWritesOnlyChangesAndIgnoresFailedWrites) {
  FakeLoop loop;
  testing::PaneMemoryStore mem;
  TerminalThemeStore store(mem);
  int told = 0;
  store.addListener([&] { ++told; });
  store.set(TerminalThemeChoice::matchApp);
  EXPECT_TRUE(mem.writes.empty());
  store.set(TerminalThemeChoice::tango);
  store.set(TerminalThemeChoice::tango);
  EXPECT_EQ(told, 1);
  ASSERT_EQ(mem.writes.size(), 1u);
  EXPECT_EQ(mem.writes[0], std::make_pair(std::string("terminal_theme"), std::string("tango")));
  mem.failWrites = true;
  store.set(TerminalThemeChoice::light);
  loop.runUntilIdle();
  EXPECT_EQ(store.value(), TerminalThemeChoice::light);
  store.dispose();
}

}  // namespace
}  // namespace corvane
