#include <gtest/gtest.h>

#include "app/state/machines_test_support.h"
#include "app/state/workspace_state.h"

namespace corvane {
namespace {

using namespace machines_test;

// "m-local" and "m1" run through this computer's daemon; "relay" has a
// relay connection. The active tab shows a1 on m1, b1 on m-local and c1
// on the relay machine.
struct FocusRig {
  MachinesFixture f;
  WorkspaceState* workspace = nullptr;

  FocusRig() {
    f.service->list({listedMachine("m-local", "online", "0123456789abcdef"), listedMachine("m1"),
                     listedMachine("relay")});
    f.started();
    f.connectAll();
    auto relay = std::make_shared<FakeMachineConn>(*f.pool, "relay", WsTransportKind::cloudE2ee, ConnForOptions{});
    relay->becomeReady();
    f.pool->conns["relay"] = relay;
    workspace = dynamic_cast<WorkspaceState*>(&f.app->workspaceFamily());
    Swarm& tab = workspace->activeSwarm();
    tab.panes.push_back(std::make_shared<TerminalPane>(1, "m1", "a1"));
    tab.panes.push_back(std::make_shared<TerminalPane>(2, "m-local", "b1"));
    tab.panes.push_back(std::make_shared<TerminalPane>(3, "relay", "c1"));
  }
  std::vector<SentRequest> takeFrames(const std::string& machineId) {
    std::vector<SentRequest> out;
    for (SentRequest& s : f.pool->conn(machineId)->frames) {
      if (s.type == "app_focus") out.push_back(std::move(s));
    }
    f.pool->conn(machineId)->frames.clear();
    return out;
  }
  void clearFrames() {
    for (const char* id : {"m-local", "m1", "relay"}) takeFrames(id);
  }
};

json::object focusPayload(json::value agentId, std::vector<std::string> visible) {
  json::array ids;
  for (const std::string& id : visible) ids.emplace_back(id);
  return {{"agentId", std::move(agentId)}, {"visibleAgents", std::move(ids)}};
}

TEST(AppFocus, MovingFocusToAnotherMachineTellsTheOldOneItLostItAndSkipsRelayMachines) {
  FocusRig r;
  r.workspace->focusPane(1);
  std::vector<SentRequest> m1 = r.takeFrames("m1");
  ASSERT_EQ(m1.size(), 1u);
  EXPECT_EQ(m1[0].payload, focusPayload("a1", {"a1"}));
  // This computer's machine learns its visible agent without the focus.
  std::vector<SentRequest> local = r.takeFrames("m-local");
  ASSERT_EQ(local.size(), 1u);
  EXPECT_EQ(local[0].payload, focusPayload(nullptr, {"b1"}));
  EXPECT_TRUE(r.takeFrames("relay").empty());

  r.workspace->focusPane(2);
  m1 = r.takeFrames("m1");
  ASSERT_EQ(m1.size(), 1u);
  EXPECT_EQ(m1[0].payload, focusPayload(nullptr, {"a1"}));
  local = r.takeFrames("m-local");
  ASSERT_EQ(local.size(), 1u);
  EXPECT_EQ(local[0].payload, focusPayload("b1", {"b1"}));
  EXPECT_TRUE(r.takeFrames("relay").empty());
  EXPECT_EQ(r.f.app->focusMachineId(), std::optional<std::string>("m-local"));
  EXPECT_EQ(r.f.app->focusAgentId(), std::optional<std::string>("b1"));
}

TEST(AppFocus, HidingTheWindowEmptiesTheVisibleAgentsAndShowingItSendsThemAgain) {
  FocusRig r;
  r.workspace->focusPane(1);
  r.clearFrames();

  // Inactive keeps the window visible: nothing changed, nothing is sent.
  r.f.app->appLifecycleChanged(ui::AppLifecycleState::inactive);
  EXPECT_TRUE(r.takeFrames("m1").empty());

  r.f.app->appLifecycleChanged(ui::AppLifecycleState::hidden);
  EXPECT_TRUE(r.f.app->visibleAgentIds("m1").empty());
  std::vector<SentRequest> m1 = r.takeFrames("m1");
  ASSERT_EQ(m1.size(), 1u);
  EXPECT_EQ(m1[0].payload, focusPayload("a1", {}));
  ASSERT_EQ(r.takeFrames("m-local").size(), 1u);

  r.f.app->appLifecycleChanged(ui::AppLifecycleState::resumed);
  m1 = r.takeFrames("m1");
  ASSERT_EQ(m1.size(), 1u);
  EXPECT_EQ(m1[0].payload, focusPayload("a1", {"a1"}));

  // The window coming forward again with nothing changed sends nothing.
  r.f.app->announceWindowForeground();
  EXPECT_TRUE(r.takeFrames("m1").empty());
  EXPECT_TRUE(r.takeFrames("relay").empty());
}

TEST(AppFocus, AMachineThatConnectsAgainIsToldTheFocusAgain) {
  FocusRig r;
  r.workspace->focusPane(1);
  r.clearFrames();
  r.f.pool->status("m1", ConnectionStatus::reconnecting);
  r.f.loop.runUntilIdle();
  r.f.pool->connect("m1");
  r.f.loop.runUntilIdle();
  std::vector<SentRequest> m1 = r.takeFrames("m1");
  ASSERT_EQ(m1.size(), 1u);
  EXPECT_EQ(m1[0].payload, focusPayload("a1", {"a1"}));
  EXPECT_TRUE(r.takeFrames("m-local").empty()) << "the others keep what they were told";
}

TEST(AppFocus, AZoomedPaneIsTheOnlyVisibleAgentOfItsTab) {
  FocusRig r;
  r.workspace->activeSwarm().panes.push_back(std::make_shared<TerminalPane>(4, "m1", "a2"));
  EXPECT_EQ(r.f.app->visibleAgentIds("m1"), (std::vector<std::string>{"a1", "a2"}));
  r.workspace->activeSwarm().zoomedPaneId = 4;
  EXPECT_EQ(r.f.app->visibleAgentIds("m1"), (std::vector<std::string>{"a2"}));
  EXPECT_TRUE(r.f.app->visibleAgentIds("m-local").empty());
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(OpenedInRun, ASwarmIsNotedUnlessATabShowsItOrItIsHiddenAndAnotherAccountForgetsIt) {
  machines_test::MachinesFixture f;
  f.started();
  AppNotifier& app = *f.app;
  auto* workspace = dynamic_cast<WorkspaceState*>(&app.workspaceFamily());
  ASSERT_NE(workspace, nullptr);
  workspace->activeSwarm().superTabId = "st-shown";
  app.useHiddenSwarmIds([] { return std::set<std::string>{"st-hidden"}; });
  for (const char* id : {"st-shown", "st-hidden", "st-new"}) app.noteOpenedInRun(id);
  EXPECT_FALSE(app.openedInRun("st-shown"));
  EXPECT_FALSE(app.openedInRun("st-hidden"));
  EXPECT_TRUE(app.openedInRun("st-new"));
  CurrentUserProfile other;
  other.id = "someone-else";
  app.setCurrentUser(other);
  EXPECT_FALSE(app.openedInRun("st-new"));
}

TEST(AppFocus, TheWindowComingForwardTellsTheDeskDeviceTheOpenPanesOverThisComputersDaemon) {
  FocusRig r;
  r.workspace->activeSwarm().panes.push_back(std::make_shared<TerminalPane>(4, "m1"));  // no agent
  auto frames = [&r](const std::string& machineId, const std::string& type) {
    std::vector<json::object> out;
    for (const SentRequest& s : r.f.pool->conn(machineId)->frames) {
      if (s.type == type) out.push_back(s.payload);
    }
    return out;
  };
  r.f.app->announceWindowForeground();
  for (const char* machine : {"m-local", "m1"}) {
    SCOPED_TRACE(machine);
    const std::vector<json::object> panes = frames(machine, "app_panes");
    ASSERT_EQ(panes.size(), 1u);
    EXPECT_EQ(panes[0], (json::object{{"agentIds", json::array{"a1", "b1", "c1"}}, {"foreground", true}}));
    const std::vector<json::object> tabs = frames(machine, "app_swarms");
    ASSERT_EQ(tabs.size(), 1u);
    const json::array& swarms = tabs[0].at("swarms").as_array();
    ASSERT_EQ(swarms.size(), 1u);
    EXPECT_EQ(swarms[0].at("panes").as_int64(), 4);
    EXPECT_EQ(swarms[0].at("agentIds"), (json::array{"a1", "b1", "c1"}));
    EXPECT_EQ(tabs[0].at("active"), json::value(r.workspace->activeSwarm().id));
    for (const json::value& t : tabs[0].at("tiles").as_array()) {
      for (const char* k : {"x1", "y1", "x2", "y2"}) {
        EXPECT_GE(t.at(k).as_int64(), 0);
        EXPECT_LE(t.at(k).as_int64(), 1000);
      }
    }
  }
  EXPECT_TRUE(frames("relay", "app_panes").empty()) << "relay machines are not the desk's";
}

}  // namespace
}  // namespace corvane
