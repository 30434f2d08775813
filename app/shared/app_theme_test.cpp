#include "app/shared/app_theme.h"
#include "app/shared/terminal_font.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

using namespace ui;

// Sets the theme state for one test and puts it back.
struct ThemeState {
  ThemeState(Brightness b, CorvanePalette p) {
    AppTheme::brightness().setValue(b);
    AppTheme::palette().setValue(p);
  }
  ~ThemeState() {
    AppTheme::brightness().setValue(Brightness::dark);
    AppTheme::palette().setValue(CorvanePalette::graphite);
  }
};

TEST(CorvanePalette, LookupsAndNativeColors) {
  EXPECT_EQ(paletteById("paper"), CorvanePalette::paper);
  EXPECT_EQ(paletteById("Paper"), std::nullopt);
  EXPECT_EQ(paletteFromId("nope"), CorvanePalette::graphite);
  boost::json::object cloud = nativeColors(CorvanePalette::cloud);
  EXPECT_EQ(cloud.at("dark"), false);
  EXPECT_EQ(cloud.at("workspace").as_int64(), 0xFFF2F3F5);
  std::vector<std::string> keys;
  for (auto& kv : cloud) keys.emplace_back(kv.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"tabBar", "workspace", "search", "accent", "foreground", "dark"}));
  int withSidebar = 0, withDanger = 0;
  for (CorvanePalette p : kAllPalettes) {
    withSidebar += colorsOf(p).sidebar.has_value();
    withDanger += colorsOf(p).danger.has_value();
  }
  EXPECT_EQ(withSidebar, 1);
  EXPECT_EQ(withDanger, 1);
  const PaletteColors &g = colorsOf(CorvanePalette::graphite), &d = colorsOf(CorvanePalette::dusk);
  EXPECT_EQ(std::tie(g.windowBg, g.panelBg, g.cardBg), std::tie(d.windowBg, d.panelBg, d.cardBg));
}

// Colour roles as a table of (brightness, palette) -> expected colour.
TEST(AppPalette, RolesFollowTheActivePaletteAndBrightness) {
  struct Case {
    Brightness brightness;
    CorvanePalette palette;
    std::function<Color()> role;
    uint32_t expected;
    const char* what;
  };
  const std::vector<Case> cases = {
      {Brightness::dark, CorvanePalette::graphite, AppPalette::swarmSidebar, 0xFF282828, "sidebar falls back to workspace"},
      {Brightness::light, CorvanePalette::plum, AppPalette::swarmSidebar, 0xFF3F0E40, "plum's own sidebar"},
      {Brightness::dark, CorvanePalette::graphite, AppPalette::textPrimary, 0xFFF5F5F5, "text fallback"},
      {Brightness::dark, CorvanePalette::storm, AppPalette::textPrimary, 0xFFDBDEE1, "storm's own text"},
      {Brightness::light, CorvanePalette::night, AppPalette::windowBg, 0xFFFAFAF9, "light under a dark palette is paper"},
      {Brightness::light, CorvanePalette::plum, SidebarInk::inkMuted, 0xFFCFC3CF, "context-free ink checks the palette"},
      {Brightness::light, CorvanePalette::cloud, AppPalette::textFaint, 0xFF5C5E66, "cloud's faint text"},
      {Brightness::dark, CorvanePalette::cloud, AppPalette::textFaint, 0xFF6E6E68, "faint fallback, dark"},
      {Brightness::light, CorvanePalette::paper, AppColors::danger, 0xFFB3261E, "fixed role, light"},
  };
  for (const Case& c : cases) {
    ThemeState s(c.brightness, c.palette);
    EXPECT_EQ(c.role(), Color(c.expected)) << c.what;
  }
}

TEST(AppTheme, PaletteForGivesThePaletteOfThatBrightness) {
  ThemeState s(Brightness::dark, CorvanePalette::night);
  EXPECT_EQ(AppTheme::paletteFor(Brightness::light), CorvanePalette::paper);
  EXPECT_EQ(AppTheme::paletteFor(Brightness::dark), CorvanePalette::night);
}

TEST(AppTheme, BuildAppThemeDerivesTheSchemeFromThePalette) {
  struct Case {
    Brightness brightness;
    CorvanePalette palette;
    uint32_t error, onSurface, containerHighest;
  };
  const std::vector<Case> cases = {
      {Brightness::dark, CorvanePalette::storm, 0xFFFF8F8A, 0xFFDBDEE1, 0xFF383A40},
      {Brightness::dark, CorvanePalette::graphite, 0xFFFF7068, 0xFFF5F5F5, 0xFF1E1E1E},
      {Brightness::light, CorvanePalette::cloud, 0xFFB3261E, 0xFF313338, 0xFFF2F3F5},
  };
  for (const Case& c : cases) {
    ThemeState s(c.brightness, c.palette);
    AppThemeData t = buildAppTheme(c.brightness);
    EXPECT_EQ(t.colors.error, Color(c.error));
    EXPECT_EQ(t.colors.onSurface, Color(c.onSurface));
    EXPECT_EQ(t.colors.surfaceContainerHighest, Color(c.containerHighest));
  }
}

TEST(AppTheme, HighContrastWidensTheRimOfEnabledControlsOnly) {
  ThemeState s(Brightness::dark, CorvanePalette::graphite);
  AppThemeData t = buildAppTheme(Brightness::dark, {.highContrast = true});
  Color on = t.colors.onSurface;
  EXPECT_EQ(t.outlinedButton.rim({}), (BorderSide{on.withOpacity(0.6), 2}));
  EXPECT_EQ(t.outlinedButton.rim({.disabled = true}), (BorderSide{on.withOpacity(0.06), 2}));
  EXPECT_EQ(t.filledButton.rim({}).color, kTransparent);
  EXPECT_EQ(AppMenu::style().menu.maxHeight, 240);
}

TEST(SwarmPalette, HslConversion) {
  EXPECT_EQ(colorFromHsl(0, 100, 50), Color(0xFFFF0000));
  EXPECT_EQ(colorFromHsl(120, 100, 25), Color(0xFF008000));
  EXPECT_EQ(colorFromHsl(0, 0, 100), Color(0xFFFFFFFF));
  EXPECT_EQ(SwarmPalette::faces().size(), 8u);
}

TEST(SidebarInk, ContextFormsNeedTheMarker) {
  ThemeState s(Brightness::light, CorvanePalette::plum);
  std::vector<Color> seen;
  auto probe = [&seen](BuildContext& c) -> ViewPtr {
    seen.push_back(SidebarInk::muted(c));
    return SizedBox::shrink();
  };
  ViewTester t;
  t.mount(make<Column>({.children = {
                            make<Builder>({.builder = probe}),
                            make<Builder>({.builder = [probe](BuildContext& c) {
                              return SidebarInk::scope(c, make<Builder>({.builder = probe}));
                            }}),
                        }}));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], Color(0xFF616061));
  EXPECT_EQ(seen[1], Color(0xFFCFC3CF));
}

TEST(BrightnessScope, ThemedViewsRebuildOnBrightnessPaletteAndTerminalFont) {
  ThemeState s(Brightness::dark, CorvanePalette::graphite);
  FixedTerminalFontSource font;
  setTerminalFontSource(&font);
  int builds = 0;
  ViewTester t;
  t.mount(make<BrightnessScope>({.child = make<Builder>({.builder = [&builds](BuildContext& c) -> ViewPtr {
                                   AppTheme::watch(c);
                                   ++builds;
                                   return text(AppType::mono().fontFamily.value_or(""));
                                 }})}));
  EXPECT_EQ(builds, 1);
  AppTheme::brightness().setValue(Brightness::light);
  t.pump();
  AppTheme::palette().setValue(CorvanePalette::cloud);
  t.pump();
  font.set({.family = "DejaVu Sans Mono"});
  t.pump();
  EXPECT_EQ(builds, 4);
  EXPECT_EQ(t.byText("DejaVu Sans Mono").size(), 1u);
  setTerminalFontSource(nullptr);
}

TEST(AppType, LetterSpacingByScaleAndOverrides) {
  TextStyle body = AppType::body();
  EXPECT_EQ(body.fontSize, 13);
  EXPECT_EQ(body.fontWeight, 400);
  EXPECT_EQ(body.letterSpacing, 0.05);
  EXPECT_EQ(body.height, std::nullopt);
  EXPECT_EQ(AppType::display().letterSpacing, -0.4);
  EXPECT_EQ(AppType::title().letterSpacing, -0.25);
  EXPECT_EQ(AppType::heading().letterSpacing, -0.1);
  EXPECT_EQ(AppType::caption().letterSpacing, 0.12);
  EXPECT_EQ(AppType::caption({.letterSpacing = 0.0}).letterSpacing, 0.0);
  EXPECT_EQ(AppType::mono().letterSpacing, std::nullopt);
  EXPECT_EQ(AppType::mono().fontFamily, "Consolas");
}

}  // namespace
}  // namespace corvane
