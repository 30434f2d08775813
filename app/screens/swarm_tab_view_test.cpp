#include "app/screens/swarm_tab_view.h"

#include <gtest/gtest.h>

#include "app/screens/screens_test_support.h"
#include "app/super_tabs/super_tab_client.h"
#include "app/super_tabs/super_tab_swarm_test_support.h"
#include "ui/widgets/basic.h"

namespace corvane {
namespace {

using namespace ui;
using screens_test::WorkspaceScene;
using super_tab_testing::partsDocument;
using super_tab_testing::ScriptedSwarm;

constexpr char kTeam[] = "aaaaaaaaaaaaaaaaaaaaaaaa";

struct SwarmTabScene : WorkspaceScene {
  ~SwarmTabScene() {
    tester.mount(make<SizedBox>({}));
    tester.pump();
    app.dispose();
    tester.loop().runUntilIdle();
  }
  void answerParts() {
    swarm.answer(std::string("/api/super-tabs/") + kTeam + "/parts", partsDocument(kTeam, {"Launch", "Bugs"}));
  }
  AppNotifier& start() {
    swarm.answer(std::string("/api/super-tabs/") + kTeam + "/changes", boost::json::object{{"cursor", "c1"}});
    state.swarmCall = swarm.call();
    AppNotifier& a = state.make();
    CurrentUserProfile user;
    user.id = "p1";
    a.setCurrentUser(user);
    return a;
  }
  void mount(const std::string& tabId) {
    tester.mount(make<SwarmTabView>({.app = &app, .workspace = &workspace, .tabId = tabId,
                                     .canvas = make<SizedBox>({.key = Key("canvas")})}));
    settle();
  }
  void settle() {
    for (int i = 0; i < 3; ++i) {
      tester.loop().runUntilIdle();
      tester.pump();
    }
  }

  ScriptedSwarm swarm;
  state_test::StateFixture state{tester.loop()};
  AppNotifier& app = start();
};

TEST(SwarmTabView, AShownSwarmTabOpensItsSwarmBesideItsPanes) {
  SwarmTabScene s;
  s.answerParts();
  s.workspace.openSuperTab(kTeam, "Team");
  const std::string tab = s.workspace.activeSwarmId();
  s.mount(tab);
  EXPECT_EQ(s.tester.byText("Team").size(), 1u);
  EXPECT_EQ(s.tester.byText("# Launch").size(), 1u);
  EXPECT_EQ(s.tester.byText("# Bugs").size(), 1u);
  EXPECT_EQ(s.tester.byKey(Key("canvas")).size(), 1u);
  EXPECT_EQ(s.app.superTabs().shownTab(), kTeam);
  EXPECT_EQ(s.workspace.superTabTerminalsShown(), tab);

  s.tester.mount(make<SizedBox>({}));
  s.tester.pump();
  EXPECT_EQ(s.app.superTabs().shownTab(), std::nullopt);
  EXPECT_EQ(s.workspace.superTabTerminalsShown(), std::nullopt);
}

TEST(SwarmTabView, ASwarmShownBeforeTheUserIsKnownOpensOnceItIs) {
  SwarmTabScene s;
  s.answerParts();
  s.app.setCurrentUser(std::nullopt);
  s.workspace.openSuperTab(kTeam, "Team");
  const std::string tab = s.workspace.activeSwarmId();
  s.mount(tab);
  EXPECT_EQ(s.tester.byText("Opening Team…").size(), 1u);
  CurrentUserProfile user;
  user.id = "p1";
  s.app.setCurrentUser(user);
  s.mount(tab);
  EXPECT_EQ(s.tester.byText("# Launch").size(), 1u);
}

TEST(SwarmTabView, AFailedOpeningShowsWhyAndTriesAgain) {
  SwarmTabScene s;
  s.swarm.fail(std::string("/api/super-tabs/") + kTeam + "/parts",
               SuperTabFailure("MACHINE_UNAVAILABLE", "Connect one of your machines to open Swarm."));
  s.workspace.openSuperTab(kTeam, "Team");
  s.mount(s.workspace.activeSwarmId());
  EXPECT_EQ(s.tester.byText("Opening Team…").size(), 1u) << "within the connect grace";
  s.tester.loop().advance(std::chrono::seconds(60));
  s.settle();
  EXPECT_EQ(s.tester.byText("Connect one of your machines to open Swarm.").size(), 1u);
  s.swarm.replies.erase(std::string("/api/super-tabs/") + kTeam + "/parts");
  s.answerParts();
  s.tester.tap(s.tester.one(s.tester.byText(SwarmTabView::kRetry)));
  s.settle();
  EXPECT_EQ(s.tester.byText("# Launch").size(), 1u);
  EXPECT_TRUE(s.tester.byText("Connect one of your machines to open Swarm.").empty());
}

TEST(SwarmTabView, ADraftOpensAKnownSwarmIntoItsTab) {
  SwarmTabScene s;
  s.answerParts();
  s.workspace.newSwarm({.newTabPage = true});
  const std::string draft = s.workspace.activeSwarmId();
  s.workspace.markSuperTabDraft(draft);
  s.mount(draft);
  EXPECT_EQ(s.tester.byText(SwarmTabView::kNoSwarms).size(), 1u);
  s.workspace.applyListedSwarms({{kTeam, "Team"}}, {kTeam}, {});
  s.mount(draft);
  s.tester.tap(s.tester.one(s.tester.byText("Team")));
  s.mount(draft);
  EXPECT_EQ(s.workspace.activeSwarmId(), draft);
  EXPECT_EQ(s.workspace.activeSwarm().superTabId, kTeam);
  EXPECT_EQ(s.tester.byText("# Launch").size(), 1u);
}

}  // namespace
}  // namespace corvane
