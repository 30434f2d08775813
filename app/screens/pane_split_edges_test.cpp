#include "app/screens/pane_split_edges.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"

namespace corvane {
namespace {

using namespace ui;

TEST(PaneSplitEdges, WhereAPointerRevealsAButton) {
  const Size size{400, 300};
  struct Case {
    const char* name;
    Offset at;
    std::optional<PaneResizeAxis> revealed;
  };
  const Case cases[] = {
      {"bottom band", {200, 280}, PaneResizeAxis::y},
      {"right band", {380, 150}, PaneResizeAxis::x},
      {"bottom-right corner square", {380, 280}, std::nullopt},
      {"bottom-left corner square", {20, 280}, std::nullopt},
      {"right edge beside the header", {380, 40}, std::nullopt},
      {"the middle", {200, 150}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(splitEdgeAt(c.at, size), c.revealed) << c.name;
  EXPECT_EQ(splitButtonRect(PaneResizeAxis::x, size), Rect::fromLTWH(360, 134, 32, 32));
  EXPECT_EQ(splitButtonRect(PaneResizeAxis::y, size), Rect::fromLTWH(184, 260, 32, 32));
  EXPECT_EQ(splitButtonTooltip(PaneResizeAxis::x, true, "Ctrl+Shift+D"), "New Pane to the Right \u00B7 Ctrl+Shift+D");
  EXPECT_EQ(splitButtonTooltip(PaneResizeAxis::y, true, std::nullopt), "New Pane Below");
  EXPECT_EQ(splitButtonTooltip(PaneResizeAxis::y, false, "Ctrl+D"), "New Pane Below: splitting unavailable");
}

struct EdgesScene {
  void mount(bool enabled, bool canSplit = true) {
    tester.mount(make<PaneSplitEdges>({.child = make<SizedBox>({}),
                                       .enabled = enabled,
                                       .canSplitRight = canSplit,
                                       .canSplitDown = canSplit,
                                       .onSplit = [this](PaneResizeAxis a) { splits.push_back(a); }}));
    tester.pump();
  }
  ViewTester tester{{400, 300}};
  std::vector<PaneResizeAxis> splits;
};

TEST(PaneSplitEdges, HoverRevealsPressSplits) {
  EdgesScene s;
  s.mount(true);
  EXPECT_TRUE(s.tester.byKey(Key("pane-split-right")).empty());
  s.tester.hover({380, 150});
  s.tester.pump();
  ASSERT_EQ(s.tester.byKey(Key("pane-split-right")).size(), 1u);
  EXPECT_TRUE(s.tester.byKey(Key("pane-split-down")).empty());
  s.tester.tap(s.tester.one(s.tester.byKey(Key("pane-split-right"))));
  s.tester.pump();
  EXPECT_EQ(s.splits, std::vector<PaneResizeAxis>{PaneResizeAxis::x});
  EXPECT_TRUE(s.tester.byKey(Key("pane-split-right")).empty());
}

TEST(PaneSplitEdges, DisabledOrImpossible) {
  EdgesScene s;
  s.mount(false);
  s.tester.hover({200, 280});
  s.tester.pump();
  EXPECT_TRUE(s.tester.byKey(Key("pane-split-down")).empty());
  // Not possible: shown when revealed, but a press does nothing.
  s.mount(true, false);
  s.tester.hover({200, 285});
  s.tester.pump();
  ASSERT_EQ(s.tester.byKey(Key("pane-split-down")).size(), 1u);
  s.tester.tap(s.tester.one(s.tester.byKey(Key("pane-split-down"))));
  s.tester.pump();
  EXPECT_TRUE(s.splits.empty());
}

}  // namespace
}  // namespace corvane
