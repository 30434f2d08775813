#include <gtest/gtest.h>

#include "app/state/state_test_support.h"
#include "app/state/workspace_state.h"
#include "app/state/workspace_test_support.h"

namespace corvane {
namespace {

using state_test::MemoryStore;
using workspace_test::WorkspaceRig;

struct LayoutRestoreTest : ::testing::Test {
  FakeLoop loop;
  MemoryStore document;
  WorkspaceRig rig{loop, document};
  WorkspaceState& w = rig.workspace;

  void saveDocument(const std::string& swarmsJson, const std::string& activeId = "",
                    const std::string& extra = "") {
    document.values[kSwarmLayoutKey] =
        R"({"version":1)" + extra + R"(,"activeId":")" + activeId + R"(","swarms":)" + swarmsJson + "}";
  }
  std::vector<std::string> tabIds() const { return workspace_test::tabIdsOf(w); }
};

TEST_F(LayoutRestoreTest, OneAgentIsOnePaneAcrossTabs) {
  saveDocument(R"([{"id":"t1","focus":-1,"panes":[{"machineId":"m","agentId":"a"},{"machineId":"m","agentId":"a"}]},)"
               R"({"id":"t2","panes":[{"machineId":"m","agentId":"b"},{"machineId":"m","agentId":"a","pinnedSlot":1}]}])",
               "t2");
  rig.restore();
  ASSERT_EQ(tabIds(), (std::vector<std::string>{"t1", "t2"}));
  SwarmPtr t1 = w.swarmById("t1");
  SwarmPtr t2 = w.swarmById("t2");
  ASSERT_EQ(t1->panes.size(), 1u);
  ASSERT_EQ(t2->panes.size(), 2u);
  EXPECT_EQ(t1->panes[0], t2->panes[1]);
  EXPECT_TRUE(t1->panes[0]->claimOnAttach);
  EXPECT_EQ(t1->focusedPaneId, t1->panes[0]->id);  // -1 falls back to the first pane
  EXPECT_EQ(t2->pinnedSlots, (std::map<int, int>{{t2->panes[1]->id, 1}}));
  EXPECT_EQ(w.activeSwarmId(), "t2");
  // A tab without a custom name takes its first pane as title agent.
  EXPECT_EQ(t2->titleAgentId, "b");
  EXPECT_EQ(w.allPanes().size(), 2u);
}

TEST_F(LayoutRestoreTest, SurplusBlankStartersGoAndTheLayoutIsSaved) {
  saveDocument(R"([{"id":"t1","name":"New Tab","panes":[]},{"id":"t2","name":"New Tab","panes":[]},)"
               R"({"id":"t3","name":"New Tab","panes":[]},{"id":"t4","name":"Kept","panes":[]}])",
               "t2");
  rig.restore();
  EXPECT_EQ(tabIds(), (std::vector<std::string>{"t2", "t4"}));
  EXPECT_EQ(w.activeSwarmId(), "t2");
  EXPECT_NE(document.values[kSwarmLayoutKey].find(R"("activeId":"t2","swarms":[{"id":"t2")"), std::string::npos);
}

TEST_F(LayoutRestoreTest, ASaveDuringTheRestoreWins) {
  saveDocument(R"([{"id":"t1","name":"Saved","panes":[]}])", "t1");
  document.holdReads = true;
  w.restorePaneLayout(true).ignore();
  loop.runUntilIdle();
  w.newSwarm({.name = "Mine"});
  document.holdReads = false;
  document.releaseReads();
  loop.runUntilIdle();
  document.releaseReads();
  loop.runUntilIdle();
  EXPECT_EQ(tabIds(), (std::vector<std::string>{"swarm-1", "swarm-2"}));
  EXPECT_NE(document.values[kSwarmLayoutKey].find("Mine"), std::string::npos);
  EXPECT_EQ(document.values[kSwarmLayoutKey].find("Saved"), std::string::npos);
}

TEST_F(LayoutRestoreTest, ASignOutDuringTheRestoreAppliesAndSavesNothing) {
  saveDocument(R"([{"id":"t1","name":"Saved","panes":[]}])", "t1");
  const std::string before = document.values[kSwarmLayoutKey];
  document.holdReads = true;
  w.restorePaneLayout(true).ignore();
  loop.runUntilIdle();
  rig.host.epochValue = 2;
  document.holdReads = false;
  document.releaseReads();
  loop.runUntilIdle();
  document.releaseReads();
  loop.runUntilIdle();
  EXPECT_EQ(tabIds(), (std::vector<std::string>{"swarm-1"}));
  EXPECT_EQ(document.values[kSwarmLayoutKey], before);
  EXPECT_EQ(w.layoutRestoresRunning(), 0);
}

TEST_F(LayoutRestoreTest, AProfileMovesTheActiveTabToItsFirstTab) {
  saveDocument(R"([{"id":"n","panes":[{"machineId":"N","agentId":"a"}]},{"id":"m","panes":[{"machineId":"M","agentId":"b"}]}])",
               "n");
  document.values[kMachineProfileKey] = "M";
  rig.restore();
  EXPECT_EQ(w.machineProfile(), "M");
  EXPECT_EQ(w.activeSwarmId(), "m");
  EXPECT_NE(document.values[kSwarmLayoutKey].find(R"("activeId":"m")"), std::string::npos);
}

TEST_F(LayoutRestoreTest, ChoosingAProfileSavesItAndFocusesOneOfItsTabs) {
  struct Case {
    const char* name;
    const char* activeId;
    std::optional<std::string> before;
    std::optional<std::string> chosen;
    std::optional<std::string> profile;
    const char* active;
    bool told;
  };
  const Case cases[] = {
      {"another machine's tab was active", "n", std::nullopt, "M", "M", "m", true},
      {"a tab of no machine stays", "u", std::nullopt, "M", "M", "u", true},
      {"the profile's tab stays", "m", std::nullopt, "M", "M", "m", true},
      {"empty means none", "m", "M", "", std::nullopt, "m", true},
      {"the same profile", "n", "N", "N", "N", "n", false},
      {"none and empty are alike", "n", std::nullopt, "", std::nullopt, "n", false},
  };
  for (const Case& c : cases) {
    FakeLoop caseLoop;
    MemoryStore doc;
    doc.values[kSwarmLayoutKey] =
        std::string(R"({"version":1,"activeId":")") + c.activeId +
        R"(","swarms":[{"id":"n","panes":[{"machineId":"N","agentId":"a"}]},)"
        R"({"id":"m","panes":[{"machineId":"M","agentId":"b"}]},{"id":"u","name":"U","panes":[]}]})";
    if (c.before) doc.values[kMachineProfileKey] = *c.before;
    WorkspaceRig r{caseLoop, doc};
    r.restore();
    ASSERT_EQ(r.workspace.activeSwarmId(), c.activeId) << c.name;
    const int changes = r.host.changes;
    r.workspace.setMachineProfile(c.chosen);
    caseLoop.runUntilIdle();
    EXPECT_EQ(r.workspace.machineProfile(), c.profile) << c.name;
    EXPECT_EQ(r.workspace.activeSwarmId(), c.active) << c.name;
    EXPECT_EQ(r.host.changes > changes, c.told) << c.name;
    if (c.told) {
      EXPECT_EQ(doc.values[kMachineProfileKey], c.profile.value_or("")) << c.name;
      EXPECT_NE(doc.values[kSwarmLayoutKey].find(std::string(R"("activeId":")") + c.active + "\""), std::string::npos)
          << c.name;
    }
  }
}

TEST_F(LayoutRestoreTest, NumberedIdsMoveTheCounter) {
  saveDocument(R"([{"id":"swarm-1","name":"A","panes":[]},{"id":"swarm-2","name":"B","panes":[]},{"id":"swarm-4","name":"C","panes":[]}])",
               "swarm-1");
  rig.restore();
  EXPECT_EQ(w.nextSwarmNumber(), 3);
  w.newSwarm({.name = "D"});
  EXPECT_EQ(w.activeSwarmId(), "swarm-3");
}

TEST_F(LayoutRestoreTest, OnlyOneUtilityTabOfEachKind) {
  saveDocument(R"([{"id":"s1","kind":"store","name":"Corvane Store","panes":[]},)"
               R"({"id":"s2","name":"Corvane Store","panes":[]},{"id":"d1","kind":"devices","name":"Devices","panes":[]},)"
               R"({"id":"x","name":"X","panes":[]},{"id":"x","name":"Y","panes":[]}])",
               "x");
  rig.restore();
  EXPECT_EQ(tabIds(), (std::vector<std::string>{"s1", "d1", "x"}));
  EXPECT_EQ(w.swarmById("x")->name, "X");
}

TEST_F(LayoutRestoreTest, AnotherAccountsLayoutFallsBackToTheOlderFormat) {
  rig.host.user = "u2";
  saveDocument(R"([{"id":"t1","name":"Theirs","panes":[]}])", "t1", R"(,"owner":"u1")");
  document.values[kLegacyPaneLayoutKey] =
      R"([{"machineId":"m","agentId":"a1"},{"machineId":"m","agentId":"a2","pinnedSlot":0},{"machineId":"m","agentId":"a3"}])";
  document.values[kLegacyPanePresetsKey] = R"({"3":"rows"})";
  rig.restore();
  ASSERT_EQ(tabIds(), (std::vector<std::string>{"swarm-1"}));
  const Swarm& tab = w.activeSwarm();
  ASSERT_EQ(tab.panes.size(), 3u);
  // The pinned pane settles on its slot, then the first pane takes the focus.
  EXPECT_EQ(tab.panes[0]->agentId, "a2");
  EXPECT_EQ(tab.pinnedSlots.at(tab.panes[0]->id), 0);
  EXPECT_EQ(tab.focusedPaneId, tab.panes[0]->id);
  EXPECT_FALSE(tab.panes[0]->claimOnAttach);
  EXPECT_EQ(tab.presets, (std::map<int, PanePreset>{{3, PanePreset::rows}}));
}

TEST_F(LayoutRestoreTest, MonitoredPairsAreRemembered) {
  saveDocument(R"([{"id":"t1","panes":[]}])", "t1", R"(,"monitorCorvanes":[["m","a"],["m","b"]])");
  rig.restore();
  EXPECT_EQ(rig.host.opened, (std::vector<std::pair<std::string, std::string>>{{"m", "a"}, {"m", "b"}}));
}

TEST_F(LayoutRestoreTest, ClosingAllPanesEmptiesEveryTab) {
  rig.place("m", "a1");
  w.newSwarm({.name = "Two"});
  rig.place("m", "a2");
  w.closeAllPanes().ignore();
  loop.runUntilIdle();
  EXPECT_TRUE(w.allPanes().empty());
  for (const SwarmPtr& tab : w.swarms()) EXPECT_EQ(tab->focusedPaneId, std::nullopt);
}

// The workspace survives a restart: three tabs with splits, focus, zoom and
// pins are written to the state folder, flushed at exit and read back by a
// new run on the same folder.
TEST(WorkspaceRestartTest, TabsPanesSizesAndFocusComeBack) {
  TempDir tmp;
  const std::string folder = tmp / "state";
  FakeLoop loop;
  struct Expected {
    std::string id;
    std::string name;
    std::vector<std::string> agents;
    std::vector<std::pair<std::string, std::vector<PaneRect>>> shapes;
    std::map<int, PanePreset> presets;
    std::optional<std::string> focused;
    std::optional<std::string> zoomed;
    std::map<std::string, int> pins;
  };
  std::vector<Expected> expected;
  std::string activeId;
  {
    CorvaneFileStore files(folder);
    WorkspaceRig first(loop, files);
    WorkspaceState& w = first.workspace;
    first.host.user = "u1";

    // Tab 1: two agents, the second split off the first's right half.
    first.place("m1", "a1");
    first.place("m1", "a2");
    Swarm& one = w.activeSwarm();
    auto split = PaneArrangement::make({{0, 0, 1, 1}})->split(0, PaneResizeAxis::x, {0.1, 0.1});
    split = split->resize(split->dividers()[0], {0.1, 0.1}, 0.62);
    one.savePaneSizes("2:manual", split);
    w.focusPane(one.panes[0]->id);
    w.renameSwarm(one.id, "Build");

    // Tab 2: three agents, split twice, with a preset for three.
    w.newSwarm({.name = "Review"});
    for (const char* a : {"b1", "b2", "b3"}) first.place("m2", a);
    Swarm& two = w.activeSwarm();
    auto three = PaneArrangement::make({{0, 0, 1, 1}})
                     ->split(0, PaneResizeAxis::y, {0, 0})
                     ->split(1, PaneResizeAxis::x, {0, 0});
    two.savePaneSizes("3:manual", three);
    w.setPreset(3, PanePreset::mainLeft);
    two.savePaneSizes("3:manual", three);
    w.focusPane(two.panes[1]->id);

    // Tab 3: four agents (one also in tab 1), zoomed, one pinned.
    w.newSwarm({.name = "Ops"});
    for (const char* a : {"c1", "c2", "c3"}) first.place("m1", a);
    first.place("m1", "a1");
    Swarm& ops = w.activeSwarm();
    w.focusPane(ops.panes[2]->id);
    w.toggleZoomPane();
    w.togglePinPane(ops.panes[1]->id);
    w.selectSwarm(two.id);
    w.persistLayout();

    for (const SwarmPtr& tab : w.swarms()) {
      Expected e{tab->id, tab->name, {}, {}, tab->presets, {}, {}, {}};
      for (const TerminalPanePtr& p : tab->panes) {
        e.agents.push_back(*p->agentId);
        if (tab->focusedPaneId == p->id) e.focused = p->agentId;
        if (tab->zoomedPaneId == p->id) e.zoomed = p->agentId;
        if (auto pin = tab->pinnedSlots.find(p->id); pin != tab->pinnedSlots.end()) e.pins[*p->agentId] = pin->second;
      }
      for (const auto& [key, a] : tab->arrangements) e.shapes.emplace_back(key, a->rects());
      expected.push_back(std::move(e));
    }
    activeId = w.activeSwarmId();
    auto flushing = w.flushPaneLayout();
    loop.runUntilIdle();
    ASSERT_TRUE(flushing.isComplete());
  }
  ASSERT_EQ(expected.size(), 3u);
  ASSERT_EQ(expected[1].shapes.size(), 1u);

  CorvaneFileStore files(folder);
  WorkspaceRig second(loop, files);
  second.host.user = "u1";
  second.restore();
  WorkspaceState& w = second.workspace;
  EXPECT_EQ(w.activeSwarmId(), activeId);
  ASSERT_EQ(w.swarms().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Swarm& tab = *w.swarms()[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(e.id);
    EXPECT_EQ(tab.id, e.id);
    EXPECT_EQ(tab.name, e.name);
    std::vector<std::string> agents;
    std::optional<std::string> focused, zoomed;
    std::map<std::string, int> pins;
    for (const TerminalPanePtr& p : tab.panes) {
      agents.push_back(*p->agentId);
      if (tab.focusedPaneId == p->id) focused = p->agentId;
      if (tab.zoomedPaneId == p->id) zoomed = p->agentId;
      if (auto pin = tab.pinnedSlots.find(p->id); pin != tab.pinnedSlots.end()) pins[*p->agentId] = pin->second;
    }
    EXPECT_EQ(agents, e.agents);
    EXPECT_EQ(focused, e.focused);
    EXPECT_EQ(zoomed, e.zoomed);
    EXPECT_EQ(pins, e.pins);
    EXPECT_EQ(tab.presets, e.presets);
    std::vector<std::pair<std::string, std::vector<PaneRect>>> shapes;
    for (const auto& [key, a] : tab.arrangements) shapes.emplace_back(key, a->rects());
    EXPECT_EQ(shapes, e.shapes);  // exact: the saved numbers read back bit for bit
  }
  // The agent shown in tabs one and three is one pane again.
  EXPECT_EQ(w.swarms()[0]->panes[0], w.swarms()[2]->panes[3]);
}

}  // namespace
}  // namespace corvane
