#include "app/terminal/pane/pane_header_actions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"

namespace corvane {
namespace {

TEST(PaneHeaderActions, EachControlKeepsToItsShare) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double width;
    bool details, picker;
    double control;
    std::optional<double> pickerMax;
  } cases[] = {
      {"100 with details", 100, true, false, 30, std::nullopt},
      {"100 with details and a picker", 100, true, true, 30, 40},
      {"100, a picker, no details", 100, false, true, 44, std::nullopt},
      {"100 alone", 100, false, false, 100, std::nullopt},
      {"wide alone", 900, false, false, 140, std::nullopt},
      {"narrower than the picker's room", 40, false, true, 0, std::nullopt},
      {"unbounded", inf, true, true, 140, 232},
      {"not a number", std::nan(""), true, true, 140, 232},
  };
  for (const Case& c : cases) {
    const PaneHeaderActionLimits l = paneHeaderActionLimits(c.width, c.details, c.picker);
    EXPECT_DOUBLE_EQ(l.control, c.control) << c.name;
    EXPECT_EQ(l.picker, c.pickerMax) << c.name;
  }
}

TEST(PaneHeaderActions, TheControlAndPickerAreLaidOutWithinTheirLimits) {
  ui::ViewTester t{{400, 100}};
  t.mount(ui::make<ui::Align>(
      {.alignment = ui::Alignment::topLeft(),
       .child = ui::make<ui::SizedBox>(
           {.width = 100.0,
            .child = ui::make<PaneHeaderActions>(
                {.modelPicker = ui::make<ui::SizedBox>({.width = 300.0, .height = 20.0, .key = ui::Key("picker")}),
                 .agentControl = ui::make<ui::SizedBox>({.width = 300.0, .height = 20.0, .key = ui::Key("control")})})})}));
  t.pump();
  EXPECT_DOUBLE_EQ(t.rectOf(t.one(t.byKey(ui::Key("control")))).width(), 44);
  EXPECT_DOUBLE_EQ(t.rectOf(t.one(t.byKey(ui::Key("picker")))).width(), 56);
}

}  // namespace
}  // namespace corvane
