#include "app/terminal/pane/terminal_font_store.h"

#include <gtest/gtest.h>

#include "app/shared/text_measure.h"
#include "app/terminal/pane/terminal_pane_test_support.h"
#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

using ui::EncodableList;
using ui::EncodableMap;
using ui::EncodableValue;

TEST(TerminalFontStore, LoadsTheStoredFamilyAndSize) {
  const TerminalFontSelection consolas = TerminalFontSelection::preset(TerminalFontChoice::consolas);
  struct Case {
    std::optional<std::string> family, size;
    bool failRead;
    TerminalFontSelection selection;
    double expectedSize;
  };
  const Case cases[] = {
      {"font:  FiraCode Nerd Font Mono ", "14.5", false, TerminalFontSelection::installed("FiraCode Nerd Font Mono"),
       14.5},
      {"font:", "13.0", false, consolas, 13},
      {"Consolas", "15", false, consolas, 15},
      {"menlo", std::nullopt, false, TerminalFontSelection::preset(TerminalFontChoice::menlo), 13},
      {"menlo", "big", false, consolas, 13},
      {"menlo", "40", false, TerminalFontSelection::preset(TerminalFontChoice::menlo), 22},
      {"menlo", "2", false, TerminalFontSelection::preset(TerminalFontChoice::menlo), 9},
      {"menlo", "16", true, consolas, 13},
      {std::nullopt, std::nullopt, false, consolas, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family.value_or("(none)") + " / " + c.size.value_or("(none)"));
    FakeLoop loop;
    testing::PaneMemoryStore mem;
    if (c.family) mem.values[TerminalFontStore::kFamilyKey] = *c.family;
    if (c.size) mem.values[TerminalFontStore::kSizeKey] = *c.size;
    mem.failReads = c.failRead;
    TerminalFontStore store(mem);
    store.load().ignore();
    loop.runUntilIdle();
    EXPECT_EQ(store.selection(), c.selection);
    EXPECT_EQ(store.size(), c.expectedSize);
    EXPECT_TRUE(mem.writes.empty());
  }
}

TEST(TerminalFontStore, StylesOfPresetsAndInstalledFamilies) {
  const TerminalFont& nerd =
      TerminalFontStore::styleFor(TerminalFontSelection::installed("FiraCode Nerd Font Mono"), 14.5);
  EXPECT_EQ(nerd.family, "FiraCode Nerd Font Mono");
  EXPECT_EQ(nerd.fallback, (std::vector<std::string>{"Consolas", "Cascadia Mono", "Courier New", "monospace"}));
  EXPECT_EQ(nerd.symbolFamily, std::nullopt);
  EXPECT_EQ(nerd.height, 1.2);
  const TerminalFont& menlo = TerminalFontStore::styleFor(TerminalFontSelection::preset(TerminalFontChoice::menlo), 13);
  EXPECT_EQ(menlo.family, "Menlo");
  EXPECT_EQ(menlo.fallback, (std::vector<std::string>{"Monaco", "Courier New", "monospace"}));
  EXPECT_EQ(menlo.symbolFamily, "Symbols Nerd Font Mono");
  // The same pair gives the same object; sizes are clamped first.
  EXPECT_EQ(&menlo, &TerminalFontStore::styleFor(TerminalFontSelection::preset(TerminalFontChoice::menlo), 13));
  EXPECT_EQ(&TerminalFontStore::styleFor(TerminalFontSelection::preset(TerminalFontChoice::menlo), 30),
            &TerminalFontStore::styleFor(TerminalFontSelection::preset(TerminalFontChoice::menlo), 22));
}

TEST(TerminalFontStore, NerdFontNames) {
  struct Case {
    const char* family;
    bool nerd;
  };
  const Case cases[] = {{"FiraCode Nerd Font", true}, {"Hack NF", true},         {"Hack NFM", true},
                        {"Hack NFP Bold", true},      {"Hack nerd font", false}, {"NFMono", false},
                        {"Consolas", false},          {"JetBrainsMonoNF", false}};
  for (const Case& c : cases) EXPECT_EQ(isNerdFontFamily(c.family), c.nerd) << c.family;
}

TEST(TerminalFontStore, ChangesWriteBothKeysAndClampTheSize) {
  FakeLoop loop;
  testing::PaneMemoryStore mem;
  TerminalFontStore store(mem);
  int told = 0;
  store.addListener([&] { ++told; });
  EXPECT_TRUE(store.isDefault());
  store.setSelection(TerminalFontSelection::installed("Iosevka"));
  store.increaseSize();
  EXPECT_EQ(told, 2);
  EXPECT_FALSE(store.isDefault());
  EXPECT_EQ(mem.values[TerminalFontStore::kFamilyKey], "font:Iosevka");
  EXPECT_EQ(mem.values[TerminalFontStore::kSizeKey], "14.0");
  ASSERT_EQ(mem.writes.size(), 4u);
  EXPECT_EQ(mem.writes[2].first, "terminal_font_family");
  EXPECT_EQ(mem.writes[3].first, "terminal_font_size");

  store.reset();
  EXPECT_TRUE(store.isDefault());
  for (int i = 0; i < 4; ++i) store.decreaseSize();
  EXPECT_EQ(store.size(), 9);
  mem.writes.clear();
  told = 0;
  store.decreaseSize();  // already at the smallest size
  store.setSelection(TerminalFontSelection::preset(TerminalFontChoice::consolas));
  EXPECT_EQ(told, 0);
  EXPECT_TRUE(mem.writes.empty());

  mem.failWrites = true;
  store.increaseSize();
  loop.runUntilIdle();
  EXPECT_EQ(store.size(), 10);
}

TEST(TerminalFontStore, SortsInstalledFonts) {
  std::vector<InstalledFont> in = {{"Zeta Sans", false}, {".Hidden Mono", true}, {"Mono One ", false},
                                   {"alpha", false},     {"Mono One", true},     {"  ", true},
                                   {"mono one", false},  {"Beta Mono", true}};
  std::vector<InstalledFont> want = {
      {"Beta Mono", true}, {"Mono One", true}, {"alpha", false}, {"mono one", false}, {"Zeta Sans", false}};
  EXPECT_EQ(sortInstalledFonts(in), want);
  EXPECT_EQ(InstalledFont({"Mono One", true}).toString(), "InstalledFont(Mono One, monospace: true)");
}

TEST(TerminalFontStore, ListsInstalledFontsFromTheRunnerOnce) {
  ui::ViewTester t;
  testing::PaneMemoryStore mem;
  TerminalFontStore store(mem);
  // Nothing answers yet: an empty list, asked again next time.
  t.messenger().noHandler("corvane/fonts");
  EXPECT_TRUE(t.drive(store.listInstalledFonts()).empty());
  t.messenger().reply("corvane/fonts", "listFonts",
                      EncodableList{EncodableMap{{"family", "Zed Mono"}, {"mono", true}},
                                    EncodableMap{{"family", "Arial"}, {"mono", int32_t(1)}}, EncodableValue("odd"),
                                    EncodableMap{{"family", int32_t(3)}}, EncodableMap{{"family", "Abc"}}});
  std::vector<InstalledFont> want = {{"Zed Mono", true}, {"Abc", false}, {"Arial", false}};
  EXPECT_EQ(t.drive(store.listInstalledFonts()), want);
  t.messenger().reply("corvane/fonts", "listFonts", EncodableList{});
  EXPECT_EQ(t.drive(store.listInstalledFonts()), want);
  EXPECT_EQ(t.messenger().callsOn("corvane/fonts").size(), 2u);
}

TEST(TerminalFontStore, CellSizeIsATenthOfTenM) {
  ui::ViewTester t;
  const TerminalFont& consolas =
      TerminalFontStore::styleFor(TerminalFontSelection::preset(TerminalFontChoice::consolas), 13);
  ui::Size ten = singleLineSize("mmmmmmmmmm", terminalContentStyle(consolas), 1);
  ui::Size cell = terminalCellSize(consolas, 1);
  EXPECT_DOUBLE_EQ(cell.width, ten.width / 10);
  EXPECT_DOUBLE_EQ(cell.height, ten.height);
  EXPECT_GT(cell.width, 0);
  ui::TextStyle s = terminalContentStyle(consolas, ui::Color(0xFF123456));
  EXPECT_EQ(s.height, 1.2);
  EXPECT_EQ(s.fontWeight, 400);
  EXPECT_EQ(s.letterSpacing, 0);
  EXPECT_EQ(s.color, ui::Color(0xFF123456));
}

}  // namespace
}  // namespace corvane
