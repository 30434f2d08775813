#include "app/shared/setting_row.h"

#include <gtest/gtest.h>

#include "app/shared/app_surface.h"
#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

using namespace ui;

TEST(SettingRow, SwitchesToStackedBelow338TimesTheTextScale) {
  struct Case {
    double textScale;
    double width;
    bool stacked;
  };
  const std::vector<Case> cases = {
      {1.0, 338, false}, {1.0, 337, true}, {1.25, 422.5, false}, {1.25, 422, true},
  };
  for (const Case& c : cases) {
    ViewTester t({800, 400});
    t.setTextScale(c.textScale);
    t.mount(make<Align>({.alignment = Alignment::topLeft(),
                         .child = make<SizedBox>({.width = c.width,
                                                  .child = make<SettingRow>({.title = "Theme",
                                                                             .control = make<SizedBox>(
                                                                                 {.width = 60.0, .height = 20.0,
                                                                                  .child = text("ctl")})})})}));
    Rect title = t.rectOf(t.one(t.byText("Theme")));
    Rect control = t.rectOf(t.one(t.byText("ctl")));
    EXPECT_EQ(control.top >= title.bottom, c.stacked) << c.textScale << " at " << c.width;
    EXPECT_TRUE(t.diagnostics().empty());
  }
}

TEST(SettingRow, ADescriptionMakesACard) {
  for (bool described : {false, true}) {
    ViewTester t({800, 400});
    std::optional<std::string> d;
    if (described) d = "Pick one";
    t.mount(make<Align>({.alignment = Alignment::topLeft(),
                         .child = make<SizedBox>({.width = 400.0, .child = make<SettingRow>({.title = "Theme", .description = d})})}));
    Rect title = t.rectOf(t.one(t.byText("Theme")));
    EXPECT_EQ(title.top, described ? 12 : 8);
    EXPECT_EQ(title.left, described ? 16 : 0);
  }
}

TEST(AppSurface, TintsFollowBrightnessWhateverThePalette) {
  struct Case {
    Brightness b;
    CorvanePalette p;
    uint32_t recess;
  };
  for (const Case& c : std::vector<Case>{{Brightness::dark, CorvanePalette::storm, 0x0FFFFFFF},
                                         {Brightness::light, CorvanePalette::storm, 0x08000000},
                                         {Brightness::light, CorvanePalette::cloud, 0x08000000}}) {
    AppTheme::brightness().setValue(c.b);
    AppTheme::palette().setValue(c.p);
    EXPECT_EQ(AppSurface::recess(), Color(c.recess));
  }
  AppTheme::brightness().setValue(Brightness::dark);
  AppTheme::palette().setValue(CorvanePalette::graphite);
}

}  // namespace
}  // namespace corvane
