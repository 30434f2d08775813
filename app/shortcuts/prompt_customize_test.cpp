#include "app/shortcuts/prompt_customize.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/shared/app_theme.h"
#include "app/shortcuts/shortcuts_view_test_support.h"
#include "tools/gallery/gallery.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/qt_text_shaper.h"
#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

using keymap_test::MemoryKeyValueStore;

struct PromptPage {
  ui::ViewTester t{{640, 2400}};
  MemoryKeyValueStore memory;
  AppearancePrefsStore store{memory};

  PromptPage() {
    // On the window's ground, as in the appearance pane.
    t.mount(ui::coloredBox(AppPalette::windowBg(), ui::make<PromptCustomize>({.store = &store})));
    t.pump();
  }
  ~PromptPage() {
    t.mount(ui::make<ui::SizedBox>({}));
    t.pump();
    store.dispose();
  }
  const PromptPrefs& prefs() const { return store.value().prompt; }
  void set(PromptPrefs p) {
    store.setPrompt(p).ignore();
    t.pump();
    t.pump();
  }
  void tap(const std::string& key) {
    t.tap(t.one(t.byKey(ui::Key(key))));
    t.pump();
    t.pump();
  }
  ui::Rect rect(const std::string& key) { return t.rectOf(t.one(t.byKey(ui::Key(key)))); }
};

TEST(PromptCustomize, ChoosingAStyleSavesItOnce) {
  PromptPage page;
  page.tap("prompt-style-tokyoNight");
  EXPECT_EQ(page.prefs().statusStyle, StatusLineStyle::tokyoNight);
  ASSERT_TRUE(page.memory.values.count(appearance_keys::kPrompt));
  EXPECT_NE(page.memory.values[appearance_keys::kPrompt].find("tokyoNight"), std::string::npos);
  const size_t writes = page.memory.writes.size();
  page.tap("prompt-style-tokyoNight");
  EXPECT_EQ(page.memory.writes.size(), writes);
}

TEST(PromptCustomize, TogglesFlipTheirField) {
  struct Case {
    const char* key;
    bool PromptPrefs::*field;
  };
  const Case cases[] = {{"prompt-machine", &PromptPrefs::machine},
                        {"prompt-project", &PromptPrefs::project},
                        {"prompt-branch", &PromptPrefs::branch},
                        {"prompt-color", &PromptPrefs::color}};
  PromptPage page;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const PromptPrefs before = page.prefs();
    page.tap(c.key);
    PromptPrefs expected = before;
    expected.*c.field = !(before.*c.field);
    EXPECT_EQ(page.prefs(), expected);
  }
}

TEST(PromptCustomize, ResetKeepsTheHeaderLook) {
  PromptPage page;
  PromptPrefs p = page.prefs();
  p.style = p.style == PromptStyle::symbols ? PromptStyle::plain : PromptStyle::symbols;
  p.statusStyle = StatusLineStyle::gruvboxRainbow;
  p.machine = p.color = false;
  page.set(p);
  page.tap("prompt-reset");
  PromptPrefs expected = p;
  expected.statusStyle = StatusLineStyle::standard;
  expected.machine = expected.project = expected.branch = expected.color = true;
  EXPECT_EQ(page.prefs(), expected);
}

TEST(PromptCustomize, PreviewsFollowTheFields) {
  PromptPage page;
  auto joined = [&](const char* key) {
    std::string out;
    for (const std::string& s : page.t.textsUnder(page.t.one(page.t.byKey(ui::Key(key))))) out += s;
    return out;
  };
  EXPECT_EQ(joined("prompt-example-pure"), "M2  app main \xE2\x9D\xAF");
  PromptPrefs p = page.prefs();
  p.machine = p.project = p.branch = false;
  page.set(p);
  EXPECT_TRUE(page.t.textsUnder(page.t.one(page.t.byKey(ui::Key("prompt-preview")))).empty());
  EXPECT_FALSE(page.t.textsUnder(page.t.one(page.t.byKey(ui::Key("pull-request-label")))).empty());
}

TEST(PromptCustomize, APowerlineLineRunsIntoThePullRequestLabel) {
  PromptPage page;
  struct Case {
    StatusLineStyle style;
    bool gap;
  };
  for (const Case& c : {Case{StatusLineStyle::standard, true}, Case{StatusLineStyle::tokyoNight, false}}) {
    SCOPED_TRACE(statusLineStyleId(c.style));
    PromptPrefs p = page.prefs();
    p.statusStyle = c.style;
    page.set(p);
    const double line = page.rect("prompt-preview").right, label = page.rect("pull-request-label").left;
    if (c.gap) {
      EXPECT_GT(label, line + 1);
    } else {
      EXPECT_NEAR(label, line, 0.01);
    }
  }
}

// The page painted by the Qt backend offscreen in both themes, a powerline
// style chosen. With CORVANE_SHOT_DIR set the pictures are kept there.
TEST(PromptCustomizePicture, BothThemes) {
  ui::testing::qtTestApp();
  const char* kept = std::getenv("CORVANE_SHOT_DIR");
  const std::string dir = kept ? kept : std::filesystem::temp_directory_path().string();
  for (bool dark : {true, false}) {
    AppTheme::brightness().setValue(dark ? ui::Brightness::dark : ui::Brightness::light);
    AppTheme::palette().setValue(dark ? CorvanePalette::graphite : CorvanePalette::cloud);
    ui::setTextShaper(std::make_shared<ui::QtTextShaper>());
    {
      PromptPage page;
      PromptPrefs p = page.prefs();
      p.statusStyle = StatusLineStyle::tokyoNight;
      page.set(p);
      EXPECT_FALSE(gallery::paintScenePng(page.t, {640, 2400},
                                          dir + "/prompt-customize" + (dark ? "-dark" : "-light") + ".png"));
      for (const auto& d : page.t.diagnostics()) ADD_FAILURE() << d.renderObject << ": " << d.message;
      EXPECT_TRUE(page.t.buildFailures().empty());
    }
    ui::setTextShaper(nullptr);
  }
  AppTheme::brightness().setValue(ui::Brightness::dark);
}

}  // namespace
}  // namespace corvane
