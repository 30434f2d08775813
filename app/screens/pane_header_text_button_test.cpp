#include "app/screens/pane_header_text_button.h"

#include <gtest/gtest.h>

#include <limits>

#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/text.h"

namespace corvane {
namespace {

TEST(PaneHeaderTextButton, ItFitsItsWidthAndTellsWhatWasCut) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double available, measured;
    std::optional<std::string> fullLabel, hint;
    double width;
    std::optional<std::string> tooltip;
  } cases[] = {
      {"fits", 100, 50, std::nullopt, std::nullopt, 66, std::nullopt},
      {"cut", 40, 50, std::nullopt, std::nullopt, 40, "opus"},
      {"fits with another full label", 100, 50, "claude opus", std::nullopt, 66, "claude opus"},
      {"cut with a full label and a hint", 30, 50, "claude opus", "Pick a model", 30, "claude opus\nPick a model"},
      {"fits with a hint", 100, 50, std::nullopt, "Pick a model", 66, "Pick a model"},
      {"narrower than its padding", 10, 50, std::nullopt, std::nullopt, 10, "opus"},
      {"unbounded", inf, 50, std::nullopt, std::nullopt, 66, std::nullopt},
  };
  for (const Case& c : cases) {
    const PaneHeaderTextFit fit = paneHeaderTextFit(c.available, c.measured, "opus", c.fullLabel, c.hint);
    EXPECT_DOUBLE_EQ(fit.width, c.width) << c.name;
    EXPECT_EQ(fit.tooltip, c.tooltip) << c.name;
  }
  EXPECT_EQ(paneHeaderTextOpacity(false, false, false), 0.28);
  EXPECT_EQ(paneHeaderTextOpacity(false, true, true), 0.45);
  EXPECT_EQ(paneHeaderTextOpacity(true, false, false), 0.75);
  EXPECT_EQ(paneHeaderTextOpacity(true, false, true), 0.85);
  EXPECT_EQ(paneHeaderTextOpacity(true, true, false), 1.0);
}

TEST(PaneHeaderTextButton, ADisabledLabelIsFaintAndAPressRuns) {
  ui::ViewTester t{{300, 60}};
  int pressed = 0;
  auto show = [&](std::function<void()> action) {
    t.mount(ui::make<ui::Center>(
        {.child = ui::make<PaneHeaderTextButton>({.label = "opus", .semanticLabel = "Model: opus", .onPressed = action})}));
    t.pump();
    return static_cast<const ui::Text&>(t.one(t.byKey(ui::Key("pane-header-text"))).view()).args().style.color->alpha();
  };
  EXPECT_NEAR(show(nullptr) / 255.0, 0.28, 0.01);
  EXPECT_NEAR(show([&] { ++pressed; }) / 255.0, 0.75, 0.01);
  t.tap(t.one(t.byKey(ui::Key("pane-header-text"))));
  EXPECT_EQ(pressed, 1);
}

}  // namespace
}  // namespace corvane
