#include <gtest/gtest.h>

#include "app/state/per_user_json.h"

#include "app/state/state_test_support.h"
#include "app/state/workspace_state.h"
#include "app/state/workspace_test_support.h"
#include "app/ws/ws_frame.h"

namespace corvane {
namespace {

using state_test::MemoryStore;
using workspace_test::WorkspaceRig;
namespace json = boost::json;

struct ViewersTest : ::testing::Test {
  FakeLoop loop;
  MemoryStore document;
  WorkspaceRig rig{loop, document};
  WorkspaceState& w = rig.workspace;

  void publish(const std::string& agentId, std::optional<std::string> url, std::optional<std::string> error = {}) {
    Agent& a = rig.host.agents[{"m", agentId}];
    a.viewerUrl = std::move(url);
    a.viewerError = std::move(error);
    w.syncViewerPane("m", agentId);
  }
  std::vector<std::string> kinds(const Swarm& tab) const {
    std::vector<std::string> out;
    for (const TerminalPanePtr& p : tab.panes) out.push_back(p->kind == PaneKind::web ? "web:" + *p->ownerAgentId : *p->agentId);
    return out;
  }
  const PaneArrangementPtr* manualTwo(const Swarm& tab) const {
    for (const auto& e : tab.arrangements) {
      if (e.first == "2:manual") return &e.second;
    }
    return nullptr;
  }
};

TEST_F(ViewersTest, AViewerOpensInFrontOfItsAgentAtSeventyThirty) {
  rig.place("m", "a");
  publish("a", "http://127.0.0.1:8123/");
  const Swarm& tab = w.activeSwarm();
  EXPECT_EQ(kinds(tab), (std::vector<std::string>{"web:a", "a"}));
  EXPECT_EQ(tab.panes[0]->url, std::optional<std::string>("http://127.0.0.1:8123/"));
  ASSERT_TRUE(manualTwo(tab));
  EXPECT_TRUE((*manualTwo(tab))->sameRects(*PaneArrangement::viewerBesideTerminal()));
  EXPECT_EQ(rig.host.viewerOpens, std::vector<bool>{true});

  // A new address updates the pane in place; losing both removes it.
  publish("a", "http://127.0.0.1:9000/");
  EXPECT_EQ(tab.panes[0]->url, std::optional<std::string>("http://127.0.0.1:9000/"));
  EXPECT_EQ(tab.panes.size(), 2u);
  publish("a", std::nullopt);
  EXPECT_EQ(kinds(tab), (std::vector<std::string>{"a"}));
}

TEST_F(ViewersTest, AnErrorAloneStillOpensAViewerAndAKeptShapeStays) {
  rig.place("m", "a");
  Swarm& tab = w.activeSwarm();
  auto kept = PaneArrangement::make({{0, 0, 0.5, 1}, {0.5, 0, 1, 1}});
  tab.savePaneSizes("2:manual", kept);
  publish("a", std::nullopt, "The viewer is starting.");
  ASSERT_EQ(tab.panes.size(), 2u);
  EXPECT_EQ(tab.panes[0]->viewerError, std::optional<std::string>("The viewer is starting."));
  EXPECT_EQ(rig.host.viewerOpens, std::vector<bool>{false});
  EXPECT_EQ(*manualTwo(tab), kept);
}

TEST_F(ViewersTest, AClosedViewerStaysClosedUntilItsPageChanges) {
  rig.place("m", "a");
  publish("a", "http://127.0.0.1:8123/");
  Swarm& tab = w.activeSwarm();
  w.closePane(tab.panes[0]->id).ignore();
  loop.runUntilIdle();
  EXPECT_EQ(w.dismissedViewers().at("m/a"), "http://127.0.0.1:8123/");
  publish("a", "http://127.0.0.1:8123/");
  EXPECT_FALSE(w.viewerPaneShown("m", "a"));
  publish("a", "http://127.0.0.1:8124/");
  EXPECT_TRUE(w.viewerPaneShown("m", "a"));

  // The toggle closes it, and brings it back at once.
  w.toggleViewerPane("m", "a").ignore();
  loop.runUntilIdle();
  EXPECT_FALSE(w.viewerPaneShown("m", "a"));
  w.toggleViewerPane("m", "a").ignore();
  loop.runUntilIdle();
  EXPECT_TRUE(w.viewerPaneShown("m", "a"));
  EXPECT_FALSE(w.dismissedViewers().count("m/a"));
}

TEST_F(ViewersTest, AViewerInsertedBeforeAPinnedPaneMovesItsSlot) {
  rig.place("m", "a");
  rig.place("m", "b");
  Swarm& tab = w.activeSwarm();
  const int b = tab.panes[1]->id;
  w.togglePinPane(b);
  ASSERT_EQ(tab.pinnedSlots.at(b), 1);
  publish("a", "http://127.0.0.1:8123/");
  EXPECT_EQ(kinds(tab), (std::vector<std::string>{"web:a", "a", "b"}));
  EXPECT_EQ(tab.pinnedSlots.at(b), 2);
  EXPECT_EQ(manualTwo(tab), nullptr);  // three panes: no 70 / 30 shape
}

TEST_F(ViewersTest, ASurfaceRequestGoesOnlyToAReachableMachineForItsAgent) {
  rig.place("m", "a");
  auto refused = w.viewerSurface("m", "a", json::object{{"op", "click"}});
  loop.runUntilIdle();
  ASSERT_TRUE(refused.hasError());
  try {
    std::rethrow_exception(refused.error());
  } catch (const WsStateError& e) {
    EXPECT_STREQ(e.what(), "Reconnect this machine to open its viewer.");
  }
  rig.host.reachable.insert("m");
  w.viewerSurface("m", "a", json::object{{"op", "click"}, {"agentId", "someone-else"}}).ignore();
  loop.runUntilIdle();
  ASSERT_EQ(rig.host.daemonRequests.size(), 1u);
  EXPECT_EQ(rig.host.daemonRequests[0].type, "viewer_surface");
  EXPECT_EQ(rig.host.daemonRequests[0].payload, (json::object{{"op", "click"}, {"agentId", "a"}}));
}

TEST_F(ViewersTest, AFinderOpensBesideItsChatAndItsFolderIsRemembered) {
  EXPECT_EQ(w.openFinderBeside("m", "a", "/src/app"),
            std::optional<std::string>("The chat closed before its Finder could open."));
  EXPECT_EQ(w.finderRoots().rootOf("m", "a"), std::optional<std::string>("/src/app"));
  rig.place("m", "a");  // placing syncs its views: the remembered finder comes along
  Swarm& tab = w.activeSwarm();
  ASSERT_EQ(tab.panes.size(), 2u);
  EXPECT_EQ(tab.panes[0]->kind, PaneKind::finder);
  EXPECT_EQ(tab.panes[0]->finderRoot, std::optional<std::string>("/src/app"));
  EXPECT_EQ(w.openFinderBeside("m", "a", "/src/app"),
            std::optional<std::string>("This tab is full, so the Finder could not open beside the chat."));

  // Closing the finder forgets the folder, which is saved.
  w.closePane(tab.panes[0]->id).ignore();
  loop.runUntilIdle();
  EXPECT_FALSE(w.finderRoots().rootOf("m", "a"));
  EXPECT_EQ(document.values.at("finder.roots"), "[]");
}

TEST(FinderRoots, KeepsTheNewest200AndReadsWhatItWrote) {
  FakeLoop loop;
  MemoryStore document;
  {
    FinderRoots roots([&] { return &document; });
    roots.load().ignore();
    loop.runUntilIdle();
    for (int i = 0; i < 201; ++i) roots.set("m", "a" + std::to_string(i), "/r" + std::to_string(i));
    roots.set("m", "a5", "/again");
    loop.runUntilIdle();
  }
  document.values["other"] = "x";
  FinderRoots again([&] { return &document; });
  again.load().ignore();
  loop.runUntilIdle();
  EXPECT_FALSE(again.rootOf("m", "a0"));  // the oldest went
  EXPECT_EQ(again.rootOf("m", "a1"), std::optional<std::string>("/r1"));
  EXPECT_EQ(again.rootOf("m", "a5"), std::optional<std::string>("/again"));
  EXPECT_EQ(again.rootOf("m", "a200"), std::optional<std::string>("/r200"));

  document.values["finder.roots"] = "{not json";
  FinderRoots broken([&] { return &document; });
  broken.load().ignore();
  loop.runUntilIdle();
  EXPECT_FALSE(broken.rootOf("m", "a1"));
}

TEST(FinderRoots, EachUserKeepsTheirOwnRoots) {
  FakeLoop loop;
  MemoryStore document;
  std::optional<std::string> user = "u1";
  FinderRoots roots([&] { return &document; }, [&] { return user; });
  roots.load().ignore();
  loop.runUntilIdle();
  roots.set("m", "a", "/mine");
  loop.runUntilIdle();
  EXPECT_EQ(document.values.at("finder.roots." + paddedBase64Url("u1")), R"([["m","a","/mine"]])");
  EXPECT_FALSE(document.values.count("finder.roots"));

  user = "u2";
  roots.load().ignore();
  loop.runUntilIdle();
  EXPECT_FALSE(roots.rootOf("m", "a"));
  user = "u1";
  roots.load().ignore();
  loop.runUntilIdle();
  EXPECT_EQ(roots.rootOf("m", "a"), std::optional<std::string>("/mine"));
}

}  // namespace
}  // namespace corvane
