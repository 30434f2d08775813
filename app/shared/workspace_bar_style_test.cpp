#include "app/shared/workspace_bar_style.h"

#include <gtest/gtest.h>

#include "app/shared/text_measure.h"
#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

using namespace ui;

TEST(WorkspaceBar, GroupedTextFollowsTheCellGrid) {
  TextSpan s = workspaceBarGroupTextSpan("cpu 12%   box one", 8);
  std::vector<std::pair<std::string, std::optional<double>>> runs;
  for (auto& c : s.children) runs.emplace_back(c.text, c.style.letterSpacing);
  EXPECT_EQ(runs, (std::vector<std::pair<std::string, std::optional<double>>>{
                      {"cpu", std::nullopt}, {" ", 2.0}, {"12%", std::nullopt}, {"   ", -8.0 / 3},
                      {"box", std::nullopt}, {" ", 2.0}, {"one", std::nullopt}}));
  TextSpan single = workspaceBarGroupTextSpan("word", 8);
  ASSERT_EQ(single.children.size(), 1u);
}

TEST(WorkspaceBar, MeasureNeverBelowTheBoldWidthAndControlsAtLeast28) {
  Size bold = singleLineSize("Agents", workspaceBarTextStyle({.emphasized = true}), 1);
  EXPECT_GE(workspaceBarTextSize(1, "Agents").width, bold.width);
  for (double scale : {1.0, 3.0}) {
    ViewTester t;
    t.setTextScale(scale);
    double height = 0, cell = 0;
    t.mount(make<Builder>({.builder = [&](BuildContext& c) {
      height = workspaceBarControlHeight(c);
      cell = workspaceBarCellSizeOf(c).height;
      return SizedBox::shrink();
    }}));
    EXPECT_EQ(height, std::max(28.0, cell)) << scale;
  }
}

TEST(MachinesStyle, SmallHeadingUsesTheLabelColour) {
  TextStyle s = MachinesStyle::small(std::nullopt, true);
  EXPECT_EQ(s.color, MachinesStyle::label());
  EXPECT_EQ(s.letterSpacing, 0.66);
  EXPECT_EQ(s.fontSize, 11);
  EXPECT_EQ(MachinesStyle::name(true).color, MachinesStyle::selectedInk());
}

}  // namespace
}  // namespace corvane
