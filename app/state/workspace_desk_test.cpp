#include <gtest/gtest.h>

#include "app/state/desk_test_support.h"
#include "app/state/state_test_support.h"
#include "app/state/workspace_state.h"
#include "app/state/workspace_test_support.h"

namespace corvane {
namespace {

using desk_test::FakeDeskService;
using state_test::MemoryStore;
using workspace_test::WorkspaceRig;

struct WorkspaceDeskTest : ::testing::Test {
  FakeLoop loop;
  MemoryStore document;
  WorkspaceRig rig{loop, document};
  WorkspaceState& w = rig.workspace;
  FakeDeskService service;

  void joinDesk() {
    w.useDesk(service);
    w.allowDesk(true);
    loop.runUntilIdle();
  }
};

TEST_F(WorkspaceDeskTest, TheJoinGivesTheActiveTabADeskIdAndSeedsIt) {
  for (const char* a : {"a1", "a2", "a3"}) rig.place("m", a);
  w.newSwarm({.name = "New Tab", .newTabPage = true, .draft = true});
  const std::string draft = w.activeSwarmId();
  w.selectSwarm(draft);
  joinDesk();
  ASSERT_TRUE(w.desk()->joined());
  const std::string id = w.swarms()[0]->id;
  EXPECT_TRUE(isDeskId(id));
  EXPECT_EQ(w.swarmDrafts().at(draft), id);  // the draft leads back to the new id
  ASSERT_EQ(service.tabs.size(), 1u);        // the draft stays local
  EXPECT_EQ(service.tabs[0].id, id);
  EXPECT_EQ(service.tabs[0].panes.size(), 3u);

  // The next save fixes the shown cols3 tiles as the tab's manual shape.
  w.selectSwarm(id);
  loop.runUntilIdle();
  ASSERT_TRUE(service.tabs[0].layout);
  ASSERT_EQ(service.tabs[0].layout->sizes.size(), 1u);
  EXPECT_EQ(service.tabs[0].layout->sizes[0].first, "3:manual");
  EXPECT_EQ(w.swarms()[0]->manualLayout()->rects(), tilesFor(PanePreset::cols3, 3));

  w.newSwarm({.name = "Fresh"});
  loop.runUntilIdle();
  EXPECT_TRUE(isDeskId(w.activeSwarmId()));
  EXPECT_EQ(service.tabs.size(), 2u);
}

TEST_F(WorkspaceDeskTest, OnlyTabsOfTwoToNineAgentPanesAreFrozen) {
  joinDesk();
  struct Case {
    int agents;
    bool viewer;
    bool frozen;
  };
  const Case cases[] = {{1, false, false}, {2, false, true}, {9, false, true}, {10, false, false}, {3, true, false}};
  int n = 0;
  for (const Case& c : cases) {
    w.newSwarm({.name = "Tab " + std::to_string(n++)});
    for (int i = 0; i < c.agents; ++i) rig.place("m", "a" + std::to_string(n) + "-" + std::to_string(i));
    Swarm& tab = w.activeSwarm();
    if (c.viewer) tab.panes.push_back(std::make_shared<TerminalPane>(900 + n, "m", std::nullopt, PaneKind::web));
    w.persistLayout();
    EXPECT_EQ(tab.manualLayout() != nullptr, c.frozen) << c.agents << (c.viewer ? " with a viewer" : "");
  }
}

TEST_F(WorkspaceDeskTest, OtherKindsStayLocal) {
  rig.place("m", "a1");
  Swarm& store = w.ensureBackgroundTab("store", "Corvane Store");
  store.kind = kStoreTabKind;
  joinDesk();
  ASSERT_EQ(service.tabs.size(), 1u);
  EXPECT_EQ(w.swarmById("store")->id, "store");
  w.dropSharedWork();
  EXPECT_FALSE(w.desk()->joined());
}

}  // namespace
}  // namespace corvane
