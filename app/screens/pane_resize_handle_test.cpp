#include "app/screens/pane_resize_handle.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"

namespace corvane {
namespace {

using namespace ui;

struct HandleScene {
  explicit HandleScene(double at = 0.5, PaneSize minFraction = {0.1, 0.1}) {
    arrangement = PaneArrangement::make({{0, 0, at, 1}, {at, 0, 1, 1}});
    tester.mount(make<Stack>(
        {.children = {make<Positioned>(
             {.left = 195.0,
              .top = 0.0,
              .width = 10.0,
              .height = 400.0,
              .child = make<PaneResizeHandle>({.arrangement = arrangement,
                                               .divider = arrangement->dividers()[0],
                                               .extent = {400, 400},
                                               .minFraction = minFraction,
                                               .onChange =
                                                   [this](const PaneArrangementPtr& a, bool commit) {
                                                     reports.emplace_back(a->dividers()[0].at, commit);
                                                   },
                                               .onDone = [this] { ++done; },
                                               .focusNode = &node,
                                               .key = Key("handle")})})}}));
    tester.pump();
    node.requestFocus();
    tester.pump();
  }
  bool press(LogicalKey k, std::optional<LogicalKey> held = std::nullopt) {
    if (held) tester.keyDown(*held, {});
    const bool handled = tester.pressKey(k);
    if (held) tester.keyUp(*held, {});
    tester.pump();
    return handled;
  }

  ViewTester tester{{400, 400}};
  FocusNode node{"test handle"};
  PaneArrangementPtr arrangement;
  std::vector<std::pair<double, bool>> reports;
  int done = 0;
};

TEST(PaneResizeHandle, Keys) {
  struct Case {
    const char* name;
    double at;
    LogicalKey key;
    std::optional<LogicalKey> held;
    bool handled;
    std::vector<std::pair<double, bool>> reports;
  };
  const Case cases[] = {
      {"right steps 0.02", 0.5, LogicalKey::arrowRight(), {}, true, {{0.52, true}}},
      {"left steps back", 0.5, LogicalKey::arrowLeft(), {}, true, {{0.48, true}}},
      {"shift takes 0.1", 0.5, LogicalKey::arrowRight(), LogicalKey::shiftLeft(), true, {{0.6, true}}},
      {"control is not ours", 0.5, LogicalKey::arrowRight(), LogicalKey::controlLeft(), false, {}},
      {"up is the other axis", 0.5, LogicalKey::arrowUp(), {}, false, {}},
      {"at the minimum nothing is reported", 0.1, LogicalKey::arrowLeft(), {}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandleScene s(c.at);
    EXPECT_EQ(s.press(c.key, c.held), c.handled);
    ASSERT_EQ(s.reports.size(), c.reports.size());
    for (std::size_t i = 0; i < c.reports.size(); ++i) {
      EXPECT_NEAR(s.reports[i].first, c.reports[i].first, 1e-9);
      EXPECT_EQ(s.reports[i].second, c.reports[i].second);
    }
  }
}

TEST(PaneResizeHandle, EscapeIsDoneAndDoubleClickBalances) {
  HandleScene s(0.3);
  EXPECT_TRUE(s.press(LogicalKey::escape()));
  EXPECT_EQ(s.done, 1);
  EXPECT_TRUE(s.reports.empty());
  s.tester.doubleTapAt(s.tester.rectOf(s.tester.one(s.tester.byKey(Key("handle")))).center());
  s.tester.pump();
  ASSERT_EQ(s.reports.size(), 1u);
  EXPECT_NEAR(s.reports[0].first, 0.5, 1e-9);
  EXPECT_TRUE(s.reports[0].second);
}

TEST(PaneResizeHandle, ADragReportsAsItGoesThenCommits) {
  HandleScene s;
  s.tester.drag({200, 200}, {40, 0});
  ASSERT_FALSE(s.reports.empty());
  EXPECT_FALSE(s.reports.front().second);
  EXPECT_NEAR(s.reports.back().first, 0.6, 1e-9);
  EXPECT_TRUE(s.reports.back().second);
}

TEST(PaneResizeHandle, ValueText) {
  PaneArrangementPtr a = PaneArrangement::make({{0, 0, 0.5, 1}, {0.5, 0, 1, 1}});
  EXPECT_EQ(paneResizeValueText(*a, a->dividers()[0]), "50 percent");
  PaneArrangementPtr rows = PaneArrangement::make({{0, 0, 1, 0.333}, {0, 0.333, 1, 1}});
  EXPECT_EQ(paneResizeValueText(*rows, rows->dividers()[0]), "33 percent");
}

}  // namespace
}  // namespace corvane
