#include <gtest/gtest.h>

#include "app/state/state_test_support.h"
#include "app/state/workspace_state.h"
#include "app/state/workspace_test_support.h"

namespace corvane {
namespace {

using state_test::MemoryStore;
using workspace_test::WorkspaceRig;

struct PaneSplitsTest : ::testing::Test {
  FakeLoop loop;
  MemoryStore document;
  WorkspaceRig rig{loop, document};
  WorkspaceState& w = rig.workspace;

  // Places `n` agents and lays the tab out as the pane grid would.
  Swarm& laidOut(int n, PaneArrangementPtr shape, std::string key, PaneSize min = {0.01, 0.01}) {
    for (int i = 0; i < n; ++i) rig.place("m", "a" + std::to_string(i));
    Swarm& tab = w.activeSwarm();
    tab.arranged = std::move(shape);
    tab.arrangedKey = std::move(key);
    tab.minTileFraction = min;
    return tab;
  }
};

TEST_F(PaneSplitsTest, SplitsArePreparedOnlyForLaidOutAgentPanes) {
  EXPECT_FALSE(w.preparePaneSplit(PaneResizeAxis::x));  // no pane
  rig.place("m", "a0");
  EXPECT_FALSE(w.preparePaneSplit(PaneResizeAxis::x));  // not laid out yet
  Swarm& tab = w.activeSwarm();
  tab.arranged = PaneArrangement::make({{0, 0, 1, 1}});
  tab.minTileFraction = PaneSize{0.1, 0.1};
  auto request = w.preparePaneSplit(PaneResizeAxis::x);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->paneIds, (std::vector<int>{tab.panes[0]->id}));
  EXPECT_EQ(request->result->size(), 2u);
  auto placeholder = std::make_shared<TerminalPane>(77, "m");
  tab.panes.push_back(placeholder);
  tab.arranged = PaneArrangement::make({{0, 0, 0.5, 1}, {0.5, 0, 1, 1}});
  EXPECT_FALSE(w.preparePaneSplit(PaneResizeAxis::y, 77));  // no agent
  tab.zoomedPaneId = tab.panes[0]->id;
  EXPECT_FALSE(w.preparePaneSplit(PaneResizeAxis::y));
}

TEST_F(PaneSplitsTest, RequestsGoStale) {
  struct Case {
    const char* what;
    std::function<void(WorkspaceState&, Swarm&)> change;
  };
  const Case cases[] = {
      {"nothing changed", [](WorkspaceState&, Swarm&) {}},
      {"a pane added", [](WorkspaceState&, Swarm& t) { t.panes.push_back(std::make_shared<TerminalPane>(90, "m")); }},
      {"panes reordered", [](WorkspaceState&, Swarm& t) { std::swap(t.panes[0], t.panes[1]); }},
      {"a divider dragged",
       [](WorkspaceState&, Swarm& t) { t.arranged = PaneArrangement::make({{0, 0, 0.6, 1}, {0.6, 0, 1, 1}}); }},
      {"zoomed", [](WorkspaceState&, Swarm& t) { t.zoomedPaneId = t.panes[0]->id; }},
      {"the same shape again", [](WorkspaceState&, Swarm& t) { t.arranged = PaneArrangement::make(t.arranged->rects()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeLoop caseLoop;
    MemoryStore caseDocument;
    WorkspaceRig r{caseLoop, caseDocument};
    r.place("m", "a0");
    r.place("m", "a1");
    Swarm& tab = r.workspace.activeSwarm();
    tab.arranged = PaneArrangement::make({{0, 0, 0.5, 1}, {0.5, 0, 1, 1}});
    tab.minTileFraction = PaneSize{0.01, 0.01};
    auto request = r.workspace.preparePaneSplit(PaneResizeAxis::y, tab.panes[0]->id);
    ASSERT_TRUE(request);
    c.change(r.workspace, tab);
    bool current = std::string(c.what) == "nothing changed" || std::string(c.what) == "the same shape again";
    EXPECT_EQ(r.workspace.isPaneSplitCurrent(*request), current);
  }
}

TEST_F(PaneSplitsTest, ASplitPlacementBalancesWhenAsked) {
  struct Case {
    bool autobalance;
    std::vector<double> widths;
    double tolerance;
  };
  const Case cases[] = {{true, {1.0 / 3, 1.0 / 3, 1.0 / 3}, 3e-6}, {false, {0.4, 0.4, 0.2}, 1e-12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.autobalance);
    FakeLoop caseLoop;
    MemoryStore caseDocument;
    WorkspaceRig r{caseLoop, caseDocument};
    r.host.autobalance = c.autobalance;
    r.place("m", "a0");
    r.place("m", "a1");
    Swarm& tab = r.workspace.activeSwarm();
    tab.arranged = PaneArrangement::make({{0, 0, 0.8, 1}, {0.8, 0, 1, 1}});
    tab.arrangedKey = "2:manual";
    tab.minTileFraction = PaneSize{0.01, 0.01};
    tab.pinnedSlots = {{tab.panes[1]->id, 1}};
    const int pinned = tab.panes[1]->id;
    auto request = r.workspace.preparePaneSplit(PaneResizeAxis::x, tab.panes[0]->id);
    ASSERT_TRUE(request);
    AssignOptions options;
    options.split = request;
    r.place("m", "new", options);
    ASSERT_EQ(tab.panes.size(), 3u);
    EXPECT_EQ(tab.panes[1]->agentId, "new");
    EXPECT_EQ(tab.pinnedSlots.at(pinned), 2);
    PaneArrangementPtr stored = tab.arrangement("3:manual");
    ASSERT_TRUE(stored);
    EXPECT_EQ(tab.arranged, stored);
    EXPECT_EQ(tab.arrangedKey, "3:manual");
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(stored->rects()[i].width(), c.widths[i], c.tolerance) << i;
    // The same request is stale now.
    r.place("m", "other", options);
    EXPECT_EQ(tab.panes.size(), 3u);
  }
}

TEST_F(PaneSplitsTest, ResizedShapesAreStoredUnderTheDrawnKey) {
  auto shape = PaneArrangement::make({{0, 0, 0.5, 1}, {0.5, 0, 1, 1}});
  Swarm& tab = laidOut(2, shape, "2:splitLong:0:splitLong");
  int arranged = 0;
  w.arrangementListeners().push_back([&](Swarm&) { ++arranged; });
  auto dragged = shape->resize(shape->dividers()[0], {0.1, 0.1}, 0.3);
  EXPECT_FALSE(w.resizePanes(tab.id, "2:manual", dragged, true));  // the grid drew another shape
  EXPECT_FALSE(w.resizePanes("elsewhere", "2:splitLong:0:splitLong", dragged, true));
  EXPECT_EQ(w.layoutRevision(), 0);
  EXPECT_TRUE(w.resizePanes(tab.id, "2:splitLong:0:splitLong", dragged, false));
  EXPECT_EQ(w.layoutRevision(), 1);
  EXPECT_EQ(arranged, 0);
  int writes = rig.host.writeRequests;
  EXPECT_TRUE(w.resizePanes(tab.id, "2:splitLong:0:splitLong", dragged, true));  // the very arrangement
  EXPECT_EQ(w.layoutRevision(), 1);
  EXPECT_EQ(arranged, 1);
  EXPECT_EQ(rig.host.writeRequests, writes + 1);
  EXPECT_EQ(tab.arrangement("2:splitLong:0:splitLong"), dragged);
}

TEST_F(PaneSplitsTest, MovingBesideInAQuad) {
  rig.host.autobalance = false;
  Swarm& tab = laidOut(4, PaneArrangement::make(tilesFor(PanePreset::quad, 4)), "4:quad:0:quad");
  std::vector<int> ids;
  for (const TerminalPanePtr& p : tab.panes) ids.push_back(p->id);
  w.togglePinPane(ids[1]);
  ASSERT_TRUE(w.movePaneBeside(ids[3], ids[0], PaneSide::left));
  std::vector<int> order;
  for (const TerminalPanePtr& p : tab.panes) order.push_back(p->id);
  EXPECT_EQ(order, (std::vector<int>{ids[3], ids[0], ids[1], ids[2]}));
  EXPECT_EQ(tab.arrangedKey, "4:manual");
  EXPECT_EQ(tab.arrangement("4:manual")->rects(),
            (std::vector<PaneRect>{{0, 0, 0.25, 0.5}, {0.25, 0, 0.5, 0.5}, {0.5, 0, 1, 0.5}, {0, 0.5, 1, 1}}));
  EXPECT_EQ(w.pinnedSlotFor(*tab.panes[2]), 2);
  EXPECT_EQ(w.layoutRevision(), 1);
}

TEST_F(PaneSplitsTest, MovesBesideThatCannotHappen) {
  Swarm& tab = laidOut(2, PaneArrangement::make({{0, 0, 0.5, 1}, {0.5, 0, 1, 1}}), "2:manual");
  const int a = tab.panes[0]->id, b = tab.panes[1]->id;
  EXPECT_TRUE(w.isPaneBeside(a, b, PaneSide::left));
  EXPECT_FALSE(w.canMovePaneBeside(a, b, PaneSide::left));  // already there
  EXPECT_FALSE(w.movePaneBeside(a, a, PaneSide::right));
  EXPECT_TRUE(w.canMovePaneBeside(a, b, PaneSide::bottom));
  tab.kind = kCompanionsTabKind;
  EXPECT_FALSE(w.movePaneBeside(a, b, PaneSide::bottom));
}

TEST_F(PaneSplitsTest, KeyboardResizeAndFixedWidths) {
  rig.place("m", "a0");
  w.beginPaneResize();
  EXPECT_EQ(w.paneResizeRequests(), 0);
  rig.place("m", "a1");
  w.beginPaneResize();
  EXPECT_EQ(w.paneResizeRequests(), 1);
  const int id = w.activeSwarm().panes[0]->id;
  int changes = rig.host.changes;
  w.setPaneFixedWidth(id, 320);
  w.setPaneFixedWidth(id, 320);
  EXPECT_EQ(rig.host.changes, changes + 1);
  EXPECT_EQ(w.activeSwarm().panes[0]->fixedWidth, 320);
  w.setPaneFixedWidth(id, std::nullopt);
  EXPECT_EQ(w.activeSwarm().panes[0]->fixedWidth, std::nullopt);
}

}  // namespace
}  // namespace corvane
