#include "app/state/workspace_state.h"

#include <gtest/gtest.h>

#include "app/state/state_test_support.h"
#include "app/state/workspace_test_support.h"

namespace corvane {
namespace {

using state_test::MemoryStore;
using workspace_test::WorkspaceRig;

struct WorkspaceStateTest : ::testing::Test {
  FakeLoop loop;
  MemoryStore document;
  WorkspaceRig rig{loop, document};
  WorkspaceState& w = rig.workspace;

  std::vector<std::string> tabIds() const { return workspace_test::tabIdsOf(w); }
  std::vector<int> paneIds(const Swarm& tab) const {
    std::vector<int> ids;
    for (const TerminalPanePtr& p : tab.panes) ids.push_back(p->id);
    return ids;
  }
  boost::json::object saved() { return boost::json::parse(document.values.at(kSwarmLayoutKey)).as_object(); }
};

TEST_F(WorkspaceStateTest, StartsWithOneDefaultTab) {
  ASSERT_EQ(w.swarms().size(), 1u);
  const Swarm& tab = w.activeSwarm();
  EXPECT_EQ(tab.id, "swarm-1");
  EXPECT_EQ(tab.kind, "corvane");
  EXPECT_EQ(tab.name, "New Tab");
  EXPECT_FALSE(tab.nameIsCustom);
  EXPECT_EQ(w.nextSwarmNumber(), 2);
  EXPECT_EQ(w.tabs().front().id, "swarm-1");
}

TEST_F(WorkspaceStateTest, NewSwarmReusesAnEmptyStarterUnlessAPageIsAsked) {
  w.newSwarm();
  EXPECT_EQ(tabIds(), (std::vector<std::string>{"swarm-1"}));
  w.newSwarm({.name = "New Agent", .newTabPage = false, .draft = true});
  EXPECT_EQ(tabIds(), (std::vector<std::string>{"swarm-1"}));
  EXPECT_TRUE(w.swarmDrafts().empty());
  w.newSwarm({.name = "New Tab", .newTabPage = true, .draft = false});
  EXPECT_EQ(tabIds(), (std::vector<std::string>{"swarm-1", "swarm-2"}));
  EXPECT_EQ(w.activeSwarmId(), "swarm-2");
  EXPECT_TRUE(w.activeSwarm().isNewTabPage);
}

TEST_F(WorkspaceStateTest, NewSwarmSkipsTakenNumbers) {
  rig.place("m", "a");  // swarm-1 is no longer an empty starter
  w.ensureBackgroundTab("swarm-2", "x");
  w.ensureBackgroundTab("swarm-3", "y");
  w.newSwarm({.name = "Build"});
  EXPECT_EQ(w.activeSwarmId(), "swarm-4");
  EXPECT_EQ(w.nextSwarmNumber(), 5);
  EXPECT_EQ(w.activeSwarm().name, "Build");
  EXPECT_TRUE(w.activeSwarm().nameIsCustom);
}

TEST_F(WorkspaceStateTest, DraftsLeadBackToTheirOriginAndGoWhenLeft) {
  rig.place("m", "a");
  w.newSwarm({.name = "New Tab", .newTabPage = true, .draft = true});
  const std::string draft = w.activeSwarmId();
  EXPECT_TRUE(w.isDraftSwarm(draft));
  // A save while the draft is active names its origin.
  EXPECT_EQ(saved()["activeId"], "swarm-1");
  EXPECT_EQ(saved()["swarms"].as_array().size(), 1u);
  w.selectSwarm(draft);  // selecting the draft itself keeps it
  EXPECT_TRUE(w.swarmById(draft));
  w.selectSwarm("nope");  // unknown: nothing, not even the draft goes
  EXPECT_TRUE(w.swarmById(draft));
  w.selectSwarm("swarm-1");
  EXPECT_FALSE(w.swarmById(draft));

  w.newSwarm({.name = "New Tab", .newTabPage = true, .draft = true});
  const std::string second = w.activeSwarmId();
  EXPECT_TRUE(w.cancelSwarmDraft(second));
  EXPECT_EQ(w.activeSwarmId(), "swarm-1");
  EXPECT_FALSE(w.cancelSwarmDraft("swarm-1"));
}

TEST_F(WorkspaceStateTest, ClosingTabs) {
  // The last empty starter stays.
  w.closeSwarm("swarm-1").ignore();
  loop.runUntilIdle();
  EXPECT_EQ(tabIds(), (std::vector<std::string>{"swarm-1"}));

  // The only tab with panes is replaced by a fresh default tab, without the hold.
  rig.place("m", "a");
  w.closeSwarm("swarm-1").ignore();
  loop.runUntilIdle();
  EXPECT_EQ(tabIds(), (std::vector<std::string>{"swarm-2"}));
  EXPECT_EQ(w.activeSwarmId(), "swarm-2");
  EXPECT_FALSE(w.tabStripHold());
}

TEST_F(WorkspaceStateTest, ClosingTheActiveTabPicksTheNextAndHoldsTheStrip) {
  rig.place("m", "a1");
  w.newSwarm({.name = "Two"});
  rig.place("m", "a2");
  w.newSwarm({.name = "Three"});
  rig.place("m", "a3");
  w.selectSwarm("swarm-2");
  w.closeSwarm("swarm-2").ignore();
  loop.runUntilIdle();
  EXPECT_EQ(tabIds(), (std::vector<std::string>{"swarm-1", "swarm-3"}));
  EXPECT_EQ(w.activeSwarmId(), "swarm-3");
  EXPECT_TRUE(w.tabStripFocused());
}

TEST_F(WorkspaceStateTest, AnAgentInTwoTabsIsOnePane) {
  rig.place("m", "a");
  w.newSwarm({.name = "Other"});
  rig.place("m", "a");
  ASSERT_EQ(w.allPanes().size(), 1u);
  TerminalPanePtr pane = w.allPanes().front();
  EXPECT_TRUE(w.swarmById("swarm-1")->holds(*pane));
  EXPECT_TRUE(w.swarmById("swarm-2")->holds(*pane));
  w.closeSwarm("swarm-2").ignore();
  loop.runUntilIdle();
  EXPECT_TRUE(w.swarmById("swarm-1")->holds(*pane));
  EXPECT_EQ(w.panesFor("m"), (std::vector<TerminalPanePtr>{pane}));
}

TEST_F(WorkspaceStateTest, StepsWrapAround) {
  w.newSwarm({.name = "Two"});
  w.newSwarm({.name = "Three"});
  struct Case {
    std::string from;
    int step;
    std::string to;
  };
  const Case cases[] = {{"swarm-3", 1, "swarm-1"}, {"swarm-1", -1, "swarm-3"}, {"swarm-1", 1, "swarm-2"}};
  for (const Case& c : cases) {
    w.selectSwarm(c.from);
    w.stepSwarm(c.step);
    EXPECT_EQ(w.activeSwarmId(), c.to) << c.from << " " << c.step;
  }
  w.selectSwarmByIndex(0);
  EXPECT_EQ(w.activeSwarmId(), "swarm-1");
  w.selectSwarmByIndex(7);
  EXPECT_EQ(w.activeSwarmId(), "swarm-1");
}

TEST_F(WorkspaceStateTest, Renames) {
  struct Case {
    std::string name;
    std::string stored;
  };
  const Case cases[] = {
      {"   ", "New Tab"},
      {"  Build  ", "Build"},
      {std::string(100, 'x'), std::string(80, 'x')},
      {std::string(79, 'x') + "\xF0\x9F\x98\x80", std::string(79, 'x')},  // the pair is not split
      {"New Tab", "New Tab"},
  };
  for (const Case& c : cases) {
    w.renameSwarm("swarm-1", c.name);
    EXPECT_EQ(w.activeSwarm().name, c.stored) << c.name;
  }
  EXPECT_TRUE(w.activeSwarm().nameIsCustom);  // renamed to "New Tab" it stays custom
}

TEST_F(WorkspaceStateTest, SeedingNamesTheActiveTabAndPlacesEveryMember) {
  rig.host.addAgent("m1", "a");
  rig.host.addAgent("m2", "b");
  auto seeded = w.seedSwarm("Login", {{"a", "m1"}, {"b", "m2"}});
  loop.runUntilIdle();
  ASSERT_TRUE(seeded.isComplete());
  EXPECT_EQ(w.activeSwarm().name, "Login");
  EXPECT_TRUE(w.activeSwarm().nameIsCustom);
  ASSERT_EQ(w.activeSwarm().panes.size(), 2u);
  EXPECT_EQ(w.activeSwarm().panes[0]->agentId, "a");
  EXPECT_EQ(w.activeSwarm().panes[1]->machineId, "m2");
}

TEST_F(WorkspaceStateTest, AGoneAgentLeavesEveryTabAndEmptiedTabsClose) {
  rig.place("m1", "a");
  rig.place("m1", "b");
  w.newSwarm({.name = "Two"});
  rig.place("m1", "a", {.swarmId = w.activeSwarm().id});
  const std::string two = w.activeSwarm().id;
  auto closing = w.closeAgentPanes("m1", "a");
  loop.runUntilIdle();
  ASSERT_TRUE(closing.isComplete());
  // The tab it emptied goes, without a closed-work entry; the other keeps b.
  EXPECT_EQ(w.swarmById(two), nullptr);
  ASSERT_EQ(w.swarms().size(), 1u);
  ASSERT_EQ(w.activeSwarm().panes.size(), 1u);
  EXPECT_EQ(w.activeSwarm().panes[0]->agentId, "b");
  EXPECT_EQ(w.paneOfAgent("m1", "a"), nullptr);
  // The last pane gone: a default tab takes the place of the last tab.
  w.closeAgentPanes("m1", "b").ignore();
  loop.runUntilIdle();
  ASSERT_EQ(w.swarms().size(), 1u);
  EXPECT_TRUE(w.activeSwarm().panes.empty());
}

TEST_F(WorkspaceStateTest, ReordersTabs) {
  w.newSwarm({.name = "Two"});
  w.newSwarm({.name = "Three"});
  w.reorderSwarm("swarm-3", 0);
  EXPECT_EQ(tabIds(), (std::vector<std::string>{"swarm-3", "swarm-1", "swarm-2"}));
  w.reorderSwarm("swarm-3", 99);
  EXPECT_EQ(tabIds(), (std::vector<std::string>{"swarm-1", "swarm-2", "swarm-3"}));
}

TEST_F(WorkspaceStateTest, PresetChoices) {
  int arranged = 0;
  w.arrangementListeners().push_back([&](Swarm&) { ++arranged; });
  EXPECT_EQ(w.presetFor(2), PanePreset::splitLong);
  EXPECT_EQ(w.presetFor(1), std::nullopt);

  // The preset in force, no shapes: counted and told, nothing saved.
  int changes = rig.host.changes;
  w.setPreset(4, PanePreset::quad);
  EXPECT_EQ(w.layoutRevision(), 1);
  EXPECT_EQ(rig.host.changes, changes + 1);
  EXPECT_EQ(document.values.count(kSwarmLayoutKey), 0u);
  EXPECT_EQ(arranged, 0);

  Swarm& tab = w.activeSwarm();
  auto shape = PaneArrangement::make(tilesFor(PanePreset::quad, 4));
  tab.savePaneSizes("4:manual", shape);
  tab.savePaneSizes("4:quad:0:quad", shape);
  tab.savePaneSizes("3:manual", PaneArrangement::make(tilesFor(PanePreset::mainLeft, 3)));
  tab.arranged = shape;
  w.setPreset(4, PanePreset::rows);
  ASSERT_EQ(tab.arrangements.size(), 1u);
  EXPECT_EQ(tab.arrangements[0].first, "3:manual");
  EXPECT_EQ(w.presetFor(4), PanePreset::rows);
  EXPECT_FALSE(tab.arranged);
  EXPECT_EQ(arranged, 1);
  EXPECT_EQ(saved()["swarms"].as_array()[0].as_object()["presets"].as_object()["4"], "rows");

  w.setPreset(4, PanePreset::splitLong);  // not for 4 panes
  EXPECT_EQ(w.layoutRevision(), 2);
}

TEST_F(WorkspaceStateTest, TileShapeOfTheActiveTab) {
  EXPECT_EQ(w.activeTileShape(), std::nullopt);
  for (int i = 0; i < 5; ++i) rig.place("m", "a" + std::to_string(i));
  EXPECT_EQ(w.activeTileShape(), tilesFor(PanePreset::middleMain, 5));
  w.activeSwarm().presets[5] = PanePreset::automatic;
  w.setGridColumns(2);
  EXPECT_EQ(w.activeTileShape(), tilesFor(PanePreset::automatic, 5, 2));
  w.activeSwarm().presets[5] = PanePreset::quad;  // four tiles for five panes
  EXPECT_EQ(w.activeTileShape(), std::nullopt);
}

TEST_F(WorkspaceStateTest, PlacementLimitsAndTitles) {
  for (int i = 0; i < 64; ++i) rig.place("m", "a" + std::to_string(i), {.intent = AttachIntent::automatic});
  EXPECT_EQ(w.activeSwarm().panes.size(), 64u);
  EXPECT_FALSE(w.workspaceBanner());
  rig.place("m", "a64", {.intent = AttachIntent::automatic});
  EXPECT_EQ(w.activeSwarm().panes.size(), 64u);
  EXPECT_EQ(w.workspaceBanner(), kTabFullBanner);
  EXPECT_FALSE(w.workspaceBannerRetry());
  // Unknown machines and agents are not placed.
  w.assignAgentToPane(std::nullopt, "ghost", "a").ignore();
  loop.runUntilIdle();
  EXPECT_EQ(w.allPanes().size(), 64u);
}

TEST_F(WorkspaceStateTest, TheFirstAgentNamesAnOrdinaryTab) {
  struct Case {
    std::string kind;
    std::string id;
    std::string name;
    std::optional<bool> custom;
    std::string after;
  };
  const std::string project = "project-" + std::string(24, 'a');
  const Case cases[] = {
      {kCorvaneTabKind, "t1", "New Tab", std::nullopt, "Fixer"},
      {kCorvaneTabKind, "t2", "Mine", true, "Mine"},
      {kCompanionsTabKind, "t3", "Companions", std::nullopt, "Companions"},
      {kSuperTabKind, "t4", "New Tab", false, "New Tab"},
      {kCorvaneTabKind, project, "New Tab", std::nullopt, "New Tab"},
  };
  rig.host.addAgent("m", "fixer", "Fixer");
  for (const Case& c : cases) {
    w.ensureBackgroundTab(c.id, c.name);
    SwarmPtr tab = w.swarmById(c.id);
    tab->kind = c.kind;
    if (c.custom) tab->nameIsCustom = *c.custom;
    rig.place("m", "fixer", {.swarmId = c.id});
    EXPECT_EQ(tab->name, c.after) << c.id;
    EXPECT_EQ(tab->titleAgentId == "fixer", c.after == "Fixer") << c.id;
  }
}

TEST_F(WorkspaceStateTest, FillingAnEmptyPaneKeepsItsPlaceAndShape) {
  rig.place("m", "a1");
  rig.place("m", "a2");
  Swarm& tab = w.activeSwarm();
  auto placeholder = std::make_shared<TerminalPane>(99, "m");
  tab.panes.insert(tab.panes.begin() + 1, placeholder);
  auto shape = PaneArrangement::make(tilesFor(PanePreset::mainLeft, 3));
  tab.savePaneSizes("3:manual", shape);
  rig.place("m", "a3", {}, 99);
  ASSERT_EQ(tab.panes.size(), 3u);
  EXPECT_EQ(tab.panes[1]->agentId, "a3");
  EXPECT_EQ(tab.manualLayout(), shape);
}

TEST_F(WorkspaceStateTest, PlacingBesideReordersAndRenumbersPins) {
  for (const char* a : {"a1", "a2", "a3"}) rig.place("m", a);
  Swarm& tab = w.activeSwarm();
  // Reading order: a3 on top, then a1, then a2.
  tab.arranged = PaneArrangement::make({{0, 0.5, 0.5, 1}, {0.5, 0.5, 1, 1}, {0, 0, 1, 0.5}});
  tab.pinnedSlots = {{tab.panes[0]->id, 0}};
  const int a1 = tab.panes[0]->id;
  const int a3 = tab.panes[2]->id;
  rig.place("m", "a4", {.besidePaneId = a3});
  ASSERT_EQ(tab.panes.size(), 4u);
  EXPECT_EQ(tab.panes[0]->id, a3);
  EXPECT_EQ(tab.panes[1]->agentId, "a4");
  EXPECT_EQ(tab.pinnedSlots, (std::map<int, int>{{a1, 2}}));
}

TEST_F(WorkspaceStateTest, FocusZoomAndPins) {
  for (const char* a : {"a1", "a2", "a3"}) rig.place("m", a);
  Swarm& tab = w.activeSwarm();
  const int p1 = tab.panes[0]->id, p2 = tab.panes[1]->id, p3 = tab.panes[2]->id;
  EXPECT_EQ(tab.focusedPaneId, p3);

  // The focused pane again: nothing without reveal, a focus request with it.
  int changes = rig.host.changes, writes = rig.host.writeRequests;
  w.focusPane(p3);
  EXPECT_EQ(rig.host.changes, changes);
  EXPECT_EQ(rig.host.writeRequests, writes);
  w.focusPane(p3, true);
  EXPECT_EQ(w.focusRequest(), 1);
  EXPECT_EQ(rig.host.changes, changes + 1);
  EXPECT_EQ(rig.host.writeRequests, writes);

  w.focusPane(p1);
  EXPECT_EQ(tab.previousPaneId, p3);
  w.focusLastPane();
  EXPECT_EQ(tab.focusedPaneId, p3);
  EXPECT_EQ(tab.previousPaneId, p1);

  w.toggleZoomPane();
  EXPECT_EQ(tab.zoomedPaneId, p3);
  EXPECT_EQ(w.visibleOnTab(), (std::vector<std::pair<std::string, std::string>>{{"a3", "m"}}));
  w.focusPane(p2);
  EXPECT_EQ(tab.zoomedPaneId, p2);  // the zoom follows the focus
  w.toggleZoomPane();
  EXPECT_EQ(tab.zoomedPaneId, std::nullopt);

  w.togglePinPane(p3);
  EXPECT_EQ(w.pinnedSlotFor(*tab.panes[2]), 2);
  w.reorderPane(p3, p1);
  EXPECT_EQ(tab.panes[0]->id, p3);
  EXPECT_EQ(w.pinnedSlotFor(*tab.panes[0]), 0);
  w.reorderPane(p3, 12345);
  EXPECT_EQ(tab.panes[0]->id, p3);

  // The previous pane closed: the memory goes, nothing else happens.
  w.focusPane(p1);
  tab.remove(tab.paneById(p2));
  tab.previousPaneId = p2;
  w.focusLastPane();
  EXPECT_EQ(tab.previousPaneId, std::nullopt);
  EXPECT_EQ(tab.focusedPaneId, p1);
}

TEST_F(WorkspaceStateTest, ZoomNeedsTwoPanesOutsideHostedSwarms) {
  rig.place("m", "a1");
  w.toggleZoomPane();
  EXPECT_EQ(w.activeSwarm().zoomedPaneId, std::nullopt);
  rig.place("m", "a2");
  w.activeSwarm().kind = kSuperTabKind;
  w.toggleZoomPane();
  EXPECT_EQ(w.activeSwarm().zoomedPaneId, std::nullopt);
}

TEST_F(WorkspaceStateTest, KeyboardMovementByGeometry) {
  for (const char* a : {"a1", "a2", "a3", "a4"}) rig.place("m", a);
  Swarm& tab = w.activeSwarm();  // quad: 0 1 / 2 3
  std::vector<int> ids = paneIds(tab);
  w.leaveRailLayout();
  struct Case {
    int from;
    int dx;
    int dy;
    int to;
  };
  const Case cases[] = {
      {0, 1, 0, 1},   // right
      {1, 1, 0, 0},   // right from the rightmost wraps to the first in tab order
      {3, 1, 0, 0},
      {0, 0, 1, 2},   // down
      {2, 0, 1, 0},   // down from the bottom wraps to the top of the column
      {0, 0, -1, 2},  // up from the top wraps to the bottom
      {3, -1, 0, 2},
  };
  for (const Case& c : cases) {
    w.focusPane(ids[static_cast<std::size_t>(c.from)]);
    if (c.dx) {
      w.focusPaneHorizontally(c.dx);
    } else {
      w.focusPaneVertically(c.dy);
    }
    EXPECT_EQ(tab.focusedPaneId, ids[static_cast<std::size_t>(c.to)]) << c.from << " " << c.dx << "," << c.dy;
  }
  // Equal distances: the earlier pane wins.
  tab.arranged = PaneArrangement::make({{0, 0, 0.5, 1}, {0.5, 0, 1, 0.5}, {0.5, 0.5, 1, 1}, {0.9995, 0, 1, 0.001}});
  w.focusPane(ids[0]);
  w.focusPaneHorizontally(1);
  EXPECT_EQ(tab.focusedPaneId, ids[1]);
  w.focusPane(ids[2]);
  w.movePaneDirection(0, -1);
  EXPECT_EQ(tab.panes[1]->id, ids[2]);
  EXPECT_EQ(w.focusRequest() > 0, true);
}

TEST_F(WorkspaceStateTest, TheRailTakesFocusPastTheLeftEdge) {
  rig.place("m", "a1");
  rig.place("m", "a2");
  Swarm& tab = w.activeSwarm();
  rig.host.rail = {{.machineId = "m", .agentIds = {}}};
  w.focusPane(tab.panes[0]->id);
  w.focusPaneHorizontally(-1);  // no neighbour on the left: the rail
  EXPECT_TRUE(w.railFocused());
  EXPECT_FALSE(w.isPaneFocused(tab.panes[0]->id));
  w.focusPaneHorizontally(1);
  EXPECT_FALSE(w.railFocused());
  EXPECT_EQ(tab.focusedPaneId, tab.panes[0]->id);
  w.focusRail();
  w.focusPaneHorizontally(-1);
  EXPECT_EQ(tab.focusedPaneId, tab.panes[1]->id);

  // Focusing the focused pane while the rail has focus is a change.
  w.focusRail();
  int writes = rig.host.writeRequests;
  w.focusPane(tab.panes[1]->id);
  EXPECT_EQ(tab.previousPaneId, tab.panes[1]->id);
  EXPECT_EQ(rig.host.writeRequests, writes + 1);
}

TEST_F(WorkspaceStateTest, EmphasisCoversAnAgentsViewers) {
  rig.place("m", "a1");
  rig.place("m", "a2");
  Swarm& tab = w.activeSwarm();
  auto viewer = std::make_shared<TerminalPane>(50, "m", std::nullopt, PaneKind::web);
  viewer->ownerAgentId = "a1";
  tab.panes.push_back(viewer);
  w.focusPane(tab.panes[0]->id);
  EXPECT_TRUE(w.isPaneEmphasized(*viewer));
  EXPECT_FALSE(w.isPaneEmphasized(*tab.panes[1]));
  EXPECT_TRUE(viewer->viewsAgent("m", std::string("a1")));
  EXPECT_FALSE(viewer->viewsAgent("m", std::nullopt));
}

TEST_F(WorkspaceStateTest, ASaveOfOnlyDraftsWritesNothing) {
  rig.host.holdWrites = false;
  w.newSwarm({.name = "New Tab", .newTabPage = true, .draft = true});
  // The origin tab is an empty starter and the draft is the active tab.
  document.values.clear();
  w.closeSwarm("swarm-1").ignore();
  loop.runUntilIdle();
  int64_t generation = w.layoutGeneration();
  w.persistLayout();
  EXPECT_EQ(w.layoutGeneration(), generation + 1);
  EXPECT_EQ(document.values.count(kSwarmLayoutKey), 0u);
}

TEST_F(WorkspaceStateTest, AHeldWriteIsOwedButTheBookkeepingRuns) {
  rig.host.holdWrites = true;
  rig.place("m", "a1");
  EXPECT_TRUE(rig.host.owedWrite);
  EXPECT_EQ(document.values.count(kSwarmLayoutKey), 0u);
  EXPECT_EQ(rig.host.opened, (std::vector<std::pair<std::string, std::string>>{{"m", "a1"}}));
}

TEST_F(WorkspaceStateTest, RailRowsPutThisComputerFirstAndListAgentsOfConnectedMachines) {
  EXPECT_TRUE(w.railRows().empty());
  w.focusRail();
  EXPECT_FALSE(w.railFocused());  // no rows: nothing to focus
  rig.host.rail = {{.machineId = "far", .keptConnected = true, .agentIds = {"f1"}},
                   {.machineId = "idle", .keptConnected = false, .agentIds = {"i1"}},
                   {.machineId = "here", .thisComputer = true, .keptConnected = true, .agentIds = {"h2", "h1"}}};
  const std::vector<RailRow> expected{{"here", std::nullopt}, {"here", "h2"},        {"here", "h1"},
                                      {"far", std::nullopt},  {"far", "f1"},         {"idle", std::nullopt}};
  EXPECT_EQ(w.railRows(), expected);
}

TEST_F(WorkspaceStateTest, ARendererTakingFocusIsADeviceAction) {
  rig.place("m", "a1");
  rig.place("m", "a2");
  Swarm& tab = w.activeSwarm();
  const int first = tab.panes[0]->id;
  const int second = tab.panes[1]->id;
  w.focusPane(first);
  ASSERT_TRUE(w.focusClaimsInput());
  const int navigations = rig.host.navigations;
  const int64_t requests = w.focusRequest();
  w.focusPaneFromRenderer(second);
  EXPECT_EQ(tab.focusedPaneId, second);
  EXPECT_EQ(tab.previousPaneId, first);
  EXPECT_FALSE(w.focusClaimsInput());
  EXPECT_EQ(rig.host.navigations, navigations);  // the agent is not marked seen
  EXPECT_EQ(w.focusRequest(), requests);         // no reveal

  // The focused pane again changes nothing; a person's focus claims input again.
  const int changes = rig.host.changes;
  w.focusPaneFromRenderer(second);
  EXPECT_EQ(rig.host.changes, changes);
  w.focusPane(first);
  EXPECT_TRUE(w.focusClaimsInput());
  EXPECT_EQ(rig.host.navigations, navigations + 1);
}

}  // namespace
}  // namespace corvane
