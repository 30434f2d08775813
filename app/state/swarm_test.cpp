#include "app/state/swarm.h"

#include <gtest/gtest.h>

#include "app/core/agent.h"

namespace corvane {
namespace {

TEST(SwarmTest, ConstructionSettlesNameAndCustomFlag) {
  struct Case {
    const char* kind;
    const char* name;
    std::optional<bool> custom;
    const char* storedName;
    bool storedCustom;
  };
  const Case cases[] = {
      {kCorvaneTabKind, "New Tab", std::nullopt, "New Tab", false},
      {kCorvaneTabKind, "Untitled Tab", std::nullopt, "New Tab", false},
      {kCorvaneTabKind, "Untitled Tab", true, "Untitled Tab", true},
      {kCorvaneTabKind, "corvane-3", std::nullopt, "New Tab", false},
      {kCorvaneTabKind, "Build", std::nullopt, "Build", true},
      {kCorvaneTabKind, " New Tab", std::nullopt, " New Tab", true},  // nothing is trimmed
      {kStoreTabKind, "Corvane Store", std::nullopt, "Corvane Store", false},
      {kStoreTabKind, "Shop", std::nullopt, "Shop", true},
      {kDevicesTabKind, "Devices", std::nullopt, "Devices", false},
      {kCompanionsTabKind, "Companions", std::nullopt, "Companions", false},
      {kCorvaneTabKind, "Devices", std::nullopt, "Devices", true},
      {kCorvaneTabKind, "Build", false, "Build", false},
  };
  for (const Case& c : cases) {
    Swarm s("swarm-1", c.kind, false, c.name, c.custom);
    EXPECT_EQ(s.name, c.storedName) << c.kind << " " << c.name;
    EXPECT_EQ(s.nameIsCustom, c.storedCustom) << c.kind << " " << c.name;
  }
  Swarm plain("swarm-1");
  EXPECT_EQ(plain.kind, "corvane");
  EXPECT_EQ(plain.name, "New Tab");
  EXPECT_FALSE(plain.nameIsCustom);
}

TEST(SwarmTest, TitleForAnAgent) {
  auto agent = [](std::string name, std::optional<std::string> title, std::optional<std::string> cwd) {
    Agent a;
    a.id = "a1";
    a.name = std::move(name);
    a.title = std::move(title);
    if (cwd) a.project = AgentProject{.name = "p", .cwd = *cwd, .root = {}, .remote = {}, .repository = {},
                                      .branch = {}, .worktree = false, .branchPending = false};
    return a;
  };
  struct Case {
    const char* what;
    std::optional<Agent> agent;
    const char* title;
  };
  const Case cases[] = {
      {"no agent", std::nullopt, "New Tab"},
      {"project label", agent("corvane-1", std::nullopt, "/src/widgets"), "widgets"},
      {"blank label falls to the name", agent("Fixer", std::nullopt, "/src/   "), "Fixer"},
      {"untitled pane", agent("corvane-1", std::nullopt, std::nullopt), "New Tab"},
      {"automatic name shows its title", agent("corvane-1", "Refactor", std::nullopt), "Refactor"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Swarm::titleFor(c.agent ? &*c.agent : nullptr), c.title) << c.what;
  }
}

TEST(SwarmTest, ProjectTabIds) {
  const std::string hex(24, 'a');
  struct Case {
    std::string id;
    bool matches;
  };
  const Case cases[] = {
      {"project-" + hex, true},          {"project-" + hex + "-2", true},  {"project-" + hex + "-10", true},
      {"project-" + hex + "-1", false},  {"project-" + hex + "-01", false}, {"project-" + hex + "-", false},
      {"project-" + std::string(24, 'A'), false}, {"project-" + hex + "a", false}, {"swarm-1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Swarm::isProjectTabId(c.id), c.matches) << c.id;
}

TEST(SwarmTest, StarterAndBlankTests) {
  Swarm s("swarm-1");
  EXPECT_TRUE(s.isEmptyStarter());
  EXPECT_FALSE(s.isBlankNewTab());
  s.isNewTabPage = true;
  EXPECT_TRUE(s.isBlankNewTab());
  s.presets[2] = PanePreset::columns;
  EXPECT_FALSE(s.isEmptyStarter());
  EXPECT_FALSE(s.isBlankNewTab());
  Swarm hosted("t", kSuperTabKind, true, "Team", true);
  EXPECT_TRUE(hosted.isBlankNewTab());
  hosted.superTabId = std::string(24, 'b');
  EXPECT_FALSE(hosted.isBlankNewTab());
  EXPECT_FALSE(Swarm("t", kSuperTabKind).isEmptyStarter());
}

TEST(SwarmTest, ShapeKeysKeepTheirPlaceAndTheOldestGoes) {
  Swarm s("swarm-1");
  auto a = PaneArrangement::make({{0, 0, 0.5, 1}, {0.5, 0, 1, 1}});
  for (int i = 0; i < 64; ++i) s.savePaneSizes("2:k" + std::to_string(i), a);
  s.savePaneSizes("2:k0", PaneArrangement::viewerBesideTerminal());  // stays the oldest
  EXPECT_EQ(s.arrangements.front().first, "2:k0");
  s.savePaneSizes("2:k64", a);
  EXPECT_EQ(s.arrangements.size(), 64u);
  EXPECT_EQ(s.arrangements.front().first, "2:k1");
  EXPECT_EQ(s.arrangements.back().first, "2:k64");
}

struct TabOfPanes {
  Swarm tab{"swarm-1"};
  std::vector<TerminalPanePtr> panes;
  explicit TabOfPanes(int n) {
    for (int i = 0; i < n; ++i) {
      panes.push_back(std::make_shared<TerminalPane>(i + 1, "m", "a" + std::to_string(i + 1)));
      tab.panes.push_back(panes.back());
    }
  }
};

TEST(SwarmTest, ReadingOrderFollowsTheLaidOutShape) {
  TabOfPanes t(3);
  EXPECT_EQ(t.tab.panesInReadingOrder(), t.panes);
  // Pane 1 below, pane 2 top right, pane 3 top left.
  t.tab.arranged = PaneArrangement::make({{0, 0.5, 1, 1}, {0.5, 0, 1, 0.5}, {0, 0, 0.5, 0.5}});
  EXPECT_EQ(t.tab.panesInReadingOrder(), (std::vector<TerminalPanePtr>{t.panes[2], t.panes[1], t.panes[0]}));
  t.tab.arranged = PaneArrangement::make({{0, 0, 0.5, 1}, {0.5, 0, 1, 1}});  // wrong count
  EXPECT_EQ(t.tab.panesInReadingOrder(), t.panes);
  t.tab.savePaneSizes("3:manual", PaneArrangement::make({{0, 0.5, 1, 1}, {0, 0, 0.5, 0.5}, {0.5, 0, 1, 0.5}}));
  EXPECT_EQ(t.tab.panesInReadingOrder(), (std::vector<TerminalPanePtr>{t.panes[1], t.panes[2], t.panes[0]}));
}

TEST(SwarmTest, RemoveRepairsFocusPinsAndShapes) {
  struct Case {
    const char* what;
    int panes;
    int removed;      // index into the panes
    std::optional<int> focusedBefore;
    std::optional<int> focusedAfter;  // pane id
  };
  const Case cases[] = {
      {"focused last pane moves to the new last", 3, 2, 3, 2},
      {"focused middle pane moves to the next", 3, 1, 2, 3},
      {"the only pane leaves no focus", 1, 0, 1, std::nullopt},
      {"another pane keeps its focus", 3, 0, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TabOfPanes t(c.panes);
    t.tab.focusedPaneId = c.focusedBefore;
    t.tab.remove(t.panes[static_cast<std::size_t>(c.removed)]);
    EXPECT_EQ(t.tab.focusedPaneId, c.focusedAfter);
    EXPECT_EQ(t.tab.panes.size(), static_cast<std::size_t>(c.panes - 1));
  }

  TabOfPanes t(4);
  t.tab.pinnedSlots = {{1, 9}, {2, 9}, {4, 9}};
  t.tab.zoomedPaneId = 2;
  t.tab.previousPaneId = 2;
  t.tab.presets = {{3, PanePreset::rows}, {4, PanePreset::quad}};
  t.tab.savePaneSizes("3:manual", PaneArrangement::make({{0, 0, 0.5, 1}, {0.5, 0, 1, 0.5}, {0.5, 0.5, 1, 1}}));
  t.tab.savePaneSizes("3:cols3:3:cols3", PaneArrangement::make({{0, 0, 0.5, 1}, {0.5, 0, 1, 0.5}, {0.5, 0.5, 1, 1}}));
  t.tab.savePaneSizes("4:manual", PaneArrangement::make(tilesFor(PanePreset::quad, 4)));
  t.tab.arranged = PaneArrangement::make(tilesFor(PanePreset::quad, 4));
  t.tab.gridColumns = 2;
  t.tab.remove(t.panes[1]);
  EXPECT_EQ(t.tab.pinnedSlots, (std::map<int, int>{{1, 0}, {4, 2}}));
  EXPECT_EQ(t.tab.zoomedPaneId, std::nullopt);
  EXPECT_EQ(t.tab.previousPaneId, std::nullopt);
  EXPECT_EQ(t.tab.presets, (std::map<int, PanePreset>{{4, PanePreset::quad}}));
  ASSERT_EQ(t.tab.arrangements.size(), 1u);
  EXPECT_EQ(t.tab.arrangements[0].first, "4:manual");
  EXPECT_FALSE(t.tab.arranged);
  EXPECT_EQ(t.tab.gridColumns, std::nullopt);
}

TEST(SwarmTest, RemoveDropsTheViewerShapeWhenOnePaneIsLeft) {
  TabOfPanes t(2);
  t.tab.savePaneSizes("2:manual", PaneArrangement::viewerBesideTerminal());
  t.tab.remove(t.panes[1]);
  EXPECT_TRUE(t.tab.arrangements.empty());

  TabOfPanes restored(2);  // a copy read back from the saved layout
  restored.tab.savePaneSizes("2:manual", PaneArrangement::make({{0, 0, 0.7, 1}, {0.7, 0, 1, 1}}));
  restored.tab.remove(restored.panes[1]);
  EXPECT_TRUE(restored.tab.arrangements.empty());

  TabOfPanes handMade(2);
  handMade.tab.savePaneSizes("2:manual", PaneArrangement::make({{0, 0, 0.6, 1}, {0.6, 0, 1, 1}}));
  handMade.tab.remove(handMade.panes[1]);
  EXPECT_EQ(handMade.tab.arrangements.size(), 1u);
}

TEST(SwarmTest, RemovingAPaneNotHeldChangesNothing) {
  TabOfPanes t(3);
  t.tab.arranged = PaneArrangement::make({{0, 0.5, 1, 1}, {0.5, 0, 1, 0.5}, {0, 0, 0.5, 0.5}});
  t.tab.remove(std::make_shared<TerminalPane>(99, "m", "x"));
  EXPECT_EQ(t.tab.panes, t.panes);
  EXPECT_TRUE(t.tab.arranged);
}

}  // namespace
}  // namespace corvane
