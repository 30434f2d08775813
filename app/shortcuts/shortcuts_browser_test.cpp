#include "app/shortcuts/shortcuts_browser.h"

#include <gtest/gtest.h>

#include "app/shared/app_icon.h"
#include "app/shortcuts/key_cap.h"
#include "app/shortcuts/keymap_edits.h"
#include "app/shortcuts/shortcuts_browser_model.h"
#include "app/shortcuts/shortcuts_view_test_support.h"
#include "ui/widgets/basic.h"

namespace corvane {
namespace {

using namespace ui;
using namespace keymap_test;
using C = KeymapContext;

struct BrowserFixture : KeyboardViewFixture {
  int closes = 0;
  std::vector<std::string> opened;
  explicit BrowserFixture(bool withStore = true, bool closable = true) : KeyboardViewFixture({1000, 700}, withStore) {
    mount([this, closable] {
      return make<ShortcutsBrowser>({.onClose = closable ? std::function<void()>([this] { ++closes; }) : nullptr,
                                     .autofocus = true,
                                     .openFile = [this](const std::string& url) {
                                       opened.push_back(url);
                                       return Future<bool>::ready(false);
                                     }});
    });
  }
  std::vector<KeyboardLesson> visible(const std::string& filter = "") {
    return browserVisible(browserSections(keyboardLessons(*keymap), filter));
  }
  std::size_t routes() { return t.openRoutes().size(); }
};

TEST(ShortcutsBrowser, ArrowsMoveTheCursorAcrossTheCellsAndEnterPractises) {
  BrowserFixture f;
  EXPECT_EQ(f.focusedLabel(), "Search keyboard shortcuts");
  EXPECT_TRUE(f.shows("General"));
  EXPECT_FALSE(f.shows("Essentials"));
  auto shown = f.visible();
  // Two columns at this width: the second Arrow Down is the cell to the right.
  f.press({}, LogicalKey::arrowDown());
  f.press({}, LogicalKey::arrowDown());
  f.press({}, LogicalKey::enter());
  ASSERT_EQ(f.routes(), 2u);
  EXPECT_TRUE(f.shows("Press " + shown[1].keys()));
  EXPECT_FALSE(f.t.byText(shown[1].title).empty());
}

TEST(ShortcutsBrowser, AFilterThatMatchesNothingLeavesEnterToTheField) {
  BrowserFixture f;
  f.t.typeText("no such thing here");
  f.settle();
  EXPECT_TRUE(f.shows("No shortcuts found. Try an action or a key."));
  f.press({}, LogicalKey::arrowDown());
  f.press({}, LogicalKey::enter());
  EXPECT_EQ(f.routes(), 1u);
  // Clearing brings the lessons back.
  f.t.tap(f.t.one(f.t.byTooltip("Clear search")));
  f.settle();
  EXPECT_TRUE(f.shows("General"));
}

TEST(ShortcutsBrowser, PageDownRevealsARowThatWasNotBuilt) {
  BrowserFixture f;
  auto shown = f.visible();
  for (int i = 0; i < 6; ++i) f.press({}, LogicalKey::pageDown());
  f.settle();
  f.press({}, LogicalKey::enter());
  ASSERT_EQ(f.routes(), 2u);
  EXPECT_TRUE(f.shows(shown[std::min<std::size_t>(60, shown.size() - 1)].title));
}

TEST(ShortcutsBrowser, WithoutAStoreItIsReadOnly) {
  BrowserFixture f(false, false);
  EXPECT_TRUE(f.t.byKey(Key("shortcuts-reset-all")).empty());
  EXPECT_TRUE(f.t.byTooltip("Edit keyboard shortcuts").empty());
  EXPECT_TRUE(f.t.byTooltip("Change shortcut").empty());
  EXPECT_TRUE(f.shows("↑↓ Browse"));
  EXPECT_TRUE(f.shows("Return Practice"));
  EXPECT_FALSE(f.shows("Esc Close"));
}

TEST(ShortcutsBrowser, EditsResetsAndOpensTheFile) {
  BrowserFixture f;
  EXPECT_TRUE(f.shows("Esc Close"));
  EXPECT_TRUE(f.t.byKey(Key("shortcuts-reset-all")).empty());
  // The recorder opens in place of the row.
  f.t.tap(f.t.one(f.t.byKey(Key("shortcut-edit-workspace:pane.zoom"))));
  f.settle();
  EXPECT_EQ(f.focusedLabel(), "Record a shortcut");
  f.press({LogicalKey::controlLeft(), LogicalKey::altLeft()}, LogicalKey::character(U'y'));
  f.press({}, LogicalKey::enter());
  EXPECT_EQ(f.focusedLabel(), "Search keyboard shortcuts");
  EXPECT_EQ(f.keymap->hint("pane.zoom"), "Ctrl+Alt+Y");

  // Reset all: declining keeps the file, accepting resets it.
  ASSERT_EQ(f.t.byKey(Key("shortcuts-reset-all")).size(), 1u);
  f.t.tap(f.t.one(f.t.byKey(Key("shortcuts-reset-all"))));
  f.settle();
  EXPECT_TRUE(f.shows("Reset all shortcuts?"));
  EXPECT_EQ(f.focusedLabel(), "Cancel reset all shortcuts");
  f.t.tap(f.t.one(f.t.byText("Cancel")));
  f.settle();
  EXPECT_EQ(f.keymap->hint("pane.zoom"), "Ctrl+Alt+Y");
  f.t.tap(f.t.one(f.t.byKey(Key("shortcuts-reset-all"))));
  f.settle();
  // The prompt's button, above the header's.
  f.t.tap(*f.t.byText("Reset all").back());
  f.settle();
  EXPECT_EQ(f.keymap->hint("pane.zoom"), "Ctrl+Shift+Z");
  EXPECT_TRUE(f.t.byKey(Key("shortcuts-reset-all")).empty());

  // The file opener found nothing: the message names the file.
  f.t.tap(f.t.one(f.t.byTooltip("Edit keyboard shortcuts")));
  f.settle();
  ASSERT_EQ(f.opened.size(), 1u);
  EXPECT_EQ(f.opened[0].rfind("file:///", 0), 0u);
  auto bars = f.t.visibleSnackBars();
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_FALSE(f.t.byText("Couldn’t open keyboard config. No editor is associated with .jsonc files. Open " + f.file +
                          " in your editor.")
                   .empty());
}

TEST(KeyCap, IconsTextsAndLeastSize) {
  ViewTester t({400, 100});
  t.mount(make<Align>(
      {.alignment = Alignment::topLeft(),
       .child = make<KeyChordView>({.chords = {{"⏎"}, {"Ctrl", "K"}}, .style = TextStyle{.fontSize = 8}})}));
  t.pump();
  auto caps = t.byType<KeyCap>();
  ASSERT_EQ(caps.size(), 3u);
  for (Element* cap : caps) {
    EXPECT_GE(t.rectOf(*cap).width(), 22);
    EXPECT_GE(t.rectOf(*cap).height(), 22);
  }
  // The return cap is an icon; a word is text.
  auto icons = t.byType<AppIcon>();
  ASSERT_EQ(icons.size(), 1u);
  const std::vector<std::string> all = t.texts();
  EXPECT_EQ(std::find(all.begin(), all.end(), "⏎"), all.end());
  EXPECT_EQ(t.textsUnder(*caps[1]), std::vector<std::string>{"Ctrl"});
  // "or" stands between the chords.
  auto texts = t.texts();
  auto orAt = std::find(texts.begin(), texts.end(), "or");
  auto ctrlAt = std::find(texts.begin(), texts.end(), "Ctrl");
  ASSERT_NE(orAt, texts.end());
  EXPECT_LT(orAt, ctrlAt);
  EXPECT_EQ(KeyCap::minExtent(8), 22);
  EXPECT_EQ(KeyCap::minExtent(20), 28);
}

}  // namespace
}  // namespace corvane
