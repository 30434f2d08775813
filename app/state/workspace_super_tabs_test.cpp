#include <gtest/gtest.h>

#include "app/state/state_test_support.h"
#include "app/state/workspace_test_support.h"

namespace corvane {
namespace {

using state_test::MemoryStore;
using workspace_test::tabIdsOf;
using workspace_test::WorkspaceRig;

constexpr char kS1[] = "aaaaaaaaaaaaaaaaaaaaaaaa";
constexpr char kS2[] = "bbbbbbbbbbbbbbbbbbbbbbbb";

}  // namespace

void PrintTo(const ClosedSuperTab& c, std::ostream* os) { *os << c.id << " " << c.name; }

namespace {

// What the Swarm side heard of the tabs.
struct FakeHosting {
  int entered = 0;
  std::vector<std::string> opened;
  std::vector<std::pair<std::string, bool>> visibility;
  std::vector<std::string> released;
  std::set<std::tuple<std::string, std::string, std::string>> listed;  // Swarm, machine, corvane
  std::vector<std::string> hidden;
  int announced = 0;

  SuperTabHosting hooks() {
    SuperTabHosting h;
    h.enter = [this] { ++entered; };
    h.noteOpenedInRun = [this](const std::string& id) { opened.push_back(id); };
    h.rememberVisibility = [this](const std::string& id, bool v) { visibility.emplace_back(id, v); };
    h.release = [this](const std::string& id) { released.push_back(id); };
    h.listsAgent = [this](const std::string& s, const std::string& m, const std::string& a) {
      return listed.count({s, m, a}) != 0;
    };
    h.hiddenIds = [this] { return hidden; };
    h.announceVisibleAgents = [this] { ++announced; };
    return h;
  }
};

struct SuperTabsTest : ::testing::Test {
  FakeLoop loop;
  MemoryStore document;
  WorkspaceRig rig{loop, document};
  WorkspaceState& w = rig.workspace;
  FakeHosting hosting;

  SuperTabsTest() { w.useSuperTabHosting(hosting.hooks()); }

  SwarmPtr tabOf(const std::string& superTabId) const {
    for (const SwarmPtr& t : w.swarms())
      if (t->superTabId == superTabId) return t;
    return nullptr;
  }
  void closeTab(const std::string& id) {
    w.closeSwarm(id).ignore();
    loop.runUntilIdle();
  }
};

TEST_F(SuperTabsTest, OpeningAShownSwarmSelectsItsTabAndDropsItsClosedEntries) {
  w.openSuperTab(kS1, "Team");
  const std::string first = w.activeSwarmId();
  rig.place("m", "a1", {.swarmId = first});
  w.openSuperTab(kS2, "Other");
  w.newSwarm({.name = "Scratch"});
  SwarmPtr other = tabOf(kS2);
  closeTab(other->id);
  ASSERT_EQ(w.closedHistory().size(), 1u);
  EXPECT_EQ(hosting.visibility.back(), std::make_pair(std::string(kS2), false));
  EXPECT_EQ(hosting.released, std::vector<std::string>{kS2});

  w.openSuperTab(kS1, "Team");
  EXPECT_EQ(w.activeSwarmId(), first);
  w.openSuperTab(kS2, "Other");
  EXPECT_TRUE(w.closedHistory().empty());
  EXPECT_EQ(hosting.visibility.back(), std::make_pair(std::string(kS2), true));
  EXPECT_EQ(w.activeSwarm().superTabId, kS2);
  EXPECT_EQ(w.activeSwarm().name, "Other");
  EXPECT_TRUE(w.activeSwarm().nameIsCustom);
  EXPECT_EQ(w.superTabName(kS2), "Other");
}

TEST_F(SuperTabsTest, OpeningIntoATabReusesOnlyAnEmptyNewTabPageOrDraft) {
  struct Row {
    const char* what;
    bool newTabPage;
    bool draft;
    bool withPane;
    bool reused;
  };
  for (const Row& row : {Row{"new-tab page", true, false, false, true}, Row{"draft", false, true, false, true},
                         Row{"new-tab page with a pane", true, false, true, false},
                         Row{"ordinary empty tab", false, false, false, false}}) {
    SCOPED_TRACE(row.what);
    FakeLoop l;
    MemoryStore d;
    WorkspaceRig r{l, d};
    r.workspace.useSuperTabHosting(hosting.hooks());
    r.workspace.newSwarm({.name = "Into", .newTabPage = row.newTabPage});
    const std::string into = r.workspace.activeSwarmId();
    if (row.draft) r.workspace.markSuperTabDraft(into);
    if (row.withPane) r.place("m", "a1");
    r.workspace.newSwarm({.name = "Elsewhere"});
    const std::size_t before = r.workspace.swarms().size();
    r.workspace.openSuperTab(kS1, "Team", into);
    EXPECT_EQ(r.workspace.activeSwarm().superTabId, kS1);
    EXPECT_EQ(r.workspace.activeSwarmId() == into, row.reused);
    EXPECT_EQ(r.workspace.swarms().size(), row.reused ? before : before + 1);
    EXPECT_FALSE(r.workspace.activeSwarm().isNewTabPage);
  }
}

TEST_F(SuperTabsTest, BindingMergesTheOtherTabsOfTheSwarmWithoutDuplicates) {
  rig.place("m", "a1");
  const std::string target = w.activeSwarmId();
  w.newSwarm({.name = "Two"});
  rig.place("m", "a1");
  rig.place("m", "a2");
  w.bindSuperTab(w.activeSwarmId(), kS1, "Team");
  w.newSwarm({.name = "Three"});
  rig.place("m", "a3");
  const std::string three = w.activeSwarmId();
  w.swarmById(three)->superTabId = kS1;
  w.newSwarm({.name = "Four"});
  w.selectSwarm(three);

  w.bindSuperTab(target, kS1, "Team");
  std::vector<std::string> agents;
  for (const TerminalPanePtr& p : w.swarmById(target)->panes) agents.push_back(*p->agentId);
  EXPECT_EQ(agents, (std::vector<std::string>{"a1", "a2", "a3"}));
  EXPECT_EQ(w.swarms().size(), 2u);
  EXPECT_EQ(w.activeSwarmId(), target);
  EXPECT_EQ(w.swarmById(target)->kind, kSuperTabKind);
}

TEST_F(SuperTabsTest, ADraftBecomesAnOrdinaryTabOnlyOnceItHoldsAPane) {
  w.newSwarm({.newTabPage = true});
  const std::string draft = w.activeSwarmId();
  w.markSuperTabDraft(draft);
  EXPECT_EQ(hosting.entered, 1);
  w.finishSuperTabDraftNavigation(draft);
  EXPECT_EQ(w.activeSwarm().kind, kSuperTabKind);
  rig.place("m", "a1");
  w.finishSuperTabDraftNavigation(draft);
  EXPECT_EQ(w.activeSwarm().kind, kCorvaneTabKind);
}

TEST_F(SuperTabsTest, TheListGivesTabsToShownSwarmsOnlyAndNamesChangeOnlyWhenDifferent) {
  w.openSuperTab(kS1, "Team");
  std::vector<std::string> opened;
  const auto note = [&](const std::string& id) { opened.push_back(id); };
  const int writes = rig.host.writeRequests;
  const std::size_t tabs = w.swarms().size();
  w.applyListedSwarms({{kS1, "Team"}, {kS2, "Hidden"}}, {kS2}, note);
  EXPECT_EQ(rig.host.writeRequests, writes);
  EXPECT_EQ(w.swarms().size(), tabs);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(w.superTabName(kS2), "Hidden");

  w.applyListedSwarms({{kS1, "Renamed"}, {kS2, "Now shown"}}, {}, note);
  EXPECT_EQ(tabOf(kS1)->name, "Renamed");
  SwarmPtr added = tabOf(kS2);
  ASSERT_TRUE(added);
  EXPECT_TRUE(isDeskId(added->id));
  EXPECT_EQ(added->kind, kSuperTabKind);
  EXPECT_EQ(added->name, "Now shown");
  EXPECT_TRUE(added->nameIsCustom);
  EXPECT_EQ(w.swarms().back(), added);
  EXPECT_EQ(opened, std::vector<std::string>{kS2});
  EXPECT_GT(rig.host.writeRequests, writes);

  w.applyListedSwarms({{kS1, "Renamed"}}, {}, note);
  EXPECT_FALSE(w.superTabNames().count(kS2));
}

TEST_F(SuperTabsTest, AReservedPaneNeedsTheAgentInTheSnapshotAndRoom) {
  w.openSuperTab(kS1, "Team");
  const std::string tab = w.activeSwarmId();
  w.reserveSuperTabPane(tab, "m", "a1");
  EXPECT_TRUE(w.activeSwarm().panes.empty());

  hosting.listed.insert({kS1, "m", "a1"});
  const int writes = rig.host.writeRequests;
  w.reserveSuperTabPane(tab, "m", "a1");
  ASSERT_EQ(w.activeSwarm().panes.size(), 1u);
  EXPECT_TRUE(w.activeSwarm().panes[0]->watchOnly);
  EXPECT_EQ(rig.host.writeRequests, writes);

  w.activeSwarm().panes[0]->watchOnly = false;
  w.activeSwarm().panes[0]->inputContext = "ctx";
  w.reserveSuperTabPane(tab, "m", "a1");
  EXPECT_EQ(w.activeSwarm().panes.size(), 1u);
  EXPECT_TRUE(w.activeSwarm().panes[0]->watchOnly);
  EXPECT_FALSE(w.activeSwarm().panes[0]->inputContext);

  for (int i = 1; i < static_cast<int>(kMaxTabPanes); ++i)
    w.activeSwarm().panes.push_back(std::make_shared<TerminalPane>(1000 + i, "m", "x" + std::to_string(i)));
  hosting.listed.insert({kS1, "m", "a2"});
  w.reserveSuperTabPane(tab, "m", "a2");
  EXPECT_EQ(w.activeSwarm().panes.size(), kMaxTabPanes);
}

TEST_F(SuperTabsTest, ReleasingAViewClosesTheSessionOnlyWithTheLastCopy) {
  rig.host.giveTerminals("m", true);
  rig.place("m", "a1");
  TerminalPanePtr pane = w.activeSwarm().panes[0];
  ASSERT_TRUE(pane->session);
  w.openSuperTab(kS1, "Team");
  const std::string swarmTab = w.activeSwarmId();
  w.activeSwarm().panes.push_back(pane);

  w.releaseSuperTabView(swarmTab, pane->id).ignore();
  loop.runUntilIdle();
  EXPECT_TRUE(w.swarmById(swarmTab)->panes.empty());
  EXPECT_TRUE(pane->session) << "the first tab still shows it";

  w.swarmById(swarmTab)->panes.push_back(pane);
  const std::string first = w.swarms().front()->id;
  w.closeSwarm(first).ignore();
  loop.runUntilIdle();
  ASSERT_TRUE(pane->session);
  w.releaseSuperTabView(swarmTab, pane->id).ignore();
  loop.runUntilIdle();
  EXPECT_FALSE(pane->session);
}

TEST_F(SuperTabsTest, TerminalsShownFollowTheirTabAndCountForVisibleAgents) {
  w.openSuperTab(kS1, "Team");
  const std::string one = w.activeSwarmId();
  rig.place("m", "a1", {.swarmId = one});
  w.openSuperTab(kS2, "Other");
  const std::string two = w.activeSwarmId();
  w.selectSwarm(one);
  EXPECT_TRUE(w.visibleOnTab().empty());

  w.setSuperTabTerminalsShown(one, true);
  EXPECT_EQ(w.visibleOnTab().size(), 1u);
  w.setSuperTabTerminalsShown(two, false);
  EXPECT_EQ(w.superTabTerminalsShown(), one);
  EXPECT_EQ(hosting.announced, 1);
  w.setSuperTabTerminalsShown(one, false);
  EXPECT_FALSE(w.superTabTerminalsShown());
  EXPECT_EQ(hosting.announced, 2);
}

TEST_F(SuperTabsTest, SwitchingTheSwarmOfATabHidesAndReleasesTheOldOne) {
  w.openSuperTab(kS1, "Team");
  const std::string tab = w.activeSwarmId();
  hosting.visibility.clear();
  w.showSuperTabIn(tab, kS2, "Other");
  EXPECT_EQ(w.activeSwarm().superTabId, kS2);
  EXPECT_EQ(hosting.released, std::vector<std::string>{kS1});
  EXPECT_EQ(hosting.visibility.front(), std::make_pair(std::string(kS1), false));
  EXPECT_EQ(w.activeSwarmId(), tab);
}

TEST_F(SuperTabsTest, AppliedAndCopiedLayoutsKeepOnlyTheirPaneCount) {
  w.openSuperTab(kS1, "Team");
  const std::string tab = w.activeSwarmId();
  rig.place("m", "a1", {.swarmId = tab});
  rig.place("m", "a2", {.swarmId = tab});
  auto halves = PaneArrangement::make({{0, 0, 0.5, 1}, {0.5, 0, 1, 1}});
  auto three = PaneArrangement::make({{0, 0, 0.3, 1}, {0.3, 0, 0.6, 1}, {0.6, 0, 1, 1}});
  const int64_t revision = w.layoutRevision();
  w.applySuperTabLayout(tab, "2:manual", 2, 3, PanePreset::cols3, {{"2:manual", halves}, {"3:manual", three}});
  Swarm& t = *w.swarmById(tab);
  EXPECT_FALSE(t.presets.count(2)) << "cols3 takes three panes";
  EXPECT_EQ(t.arrangedKey, "2:manual");
  EXPECT_EQ(t.arranged, halves);
  EXPECT_FALSE(t.arrangement("3:manual"));
  EXPECT_EQ(t.gridColumns, 3);
  EXPECT_EQ(w.layoutRevision(), revision + 1);

  w.applySuperTabLayout(tab, "2:missing", 2, std::nullopt, std::nullopt, {});
  EXPECT_FALSE(t.arranged);
  EXPECT_FALSE(t.arrangedKey);

  Swarm source("src");
  source.panes = t.panes;
  source.presets[2] = PanePreset::rows;
  source.savePaneSizes("2:manual", halves);
  source.arranged = halves;
  source.arrangedKey = "2:manual";
  source.gridColumns = 2;
  w.copySuperTabLayout(tab, source);
  EXPECT_EQ(t.presets.at(2), PanePreset::rows);
  EXPECT_EQ(t.arrangedKey, "2:manual");
  EXPECT_EQ(t.gridColumns, 2);
  EXPECT_EQ(w.layoutRevision(), revision + 2);
}

TEST_F(SuperTabsTest, ClosedSwarmsAreHiddenNamedOnesThatNoTabShows) {
  w.applyListedSwarms({{kS1, "  "}, {kS2, "beta"}, {"cccccccccccccccccccccccc", "Alpha"}},
                      {kS1, kS2, "cccccccccccccccccccccccc"}, {});
  hosting.hidden = {kS1, kS2, "cccccccccccccccccccccccc", "dddddddddddddddddddddddd"};
  std::vector<ClosedSuperTab> want{{"cccccccccccccccccccccccc", "Alpha"}, {kS2, "beta"}, {kS1, "Swarm"}};
  EXPECT_EQ(w.closedSuperTabs(), want);

  EXPECT_FALSE(w.openClosedSuperTab("dddddddddddddddddddddddd", std::nullopt));
  EXPECT_TRUE(w.openClosedSuperTab(kS2, std::nullopt));
  EXPECT_EQ(w.activeSwarm().superTabId, kS2);
  EXPECT_EQ(w.closedSuperTabs().size(), 2u);
}

TEST_F(SuperTabsTest, ARestoredSwarmTabEntersSwarms) {
  w.openSuperTab(kS1, "Team");
  rig.place("m", "a1");
  FakeLoop l;
  WorkspaceRig again{l, document};
  FakeHosting h2;
  again.workspace.useSuperTabHosting(h2.hooks());
  again.restore();
  EXPECT_EQ(h2.entered, 1);
  EXPECT_EQ(tabIdsOf(again.workspace), tabIdsOf(w));
  EXPECT_EQ(again.workspace.activeSwarm().superTabId, kS1);
}

}  // namespace
}  // namespace corvane
