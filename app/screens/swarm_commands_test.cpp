#include "app/screens/swarm_commands.h"

#include <gtest/gtest.h>

#include <set>

#include "app/state/state_test_support.h"
#include "app/state/workspace_test_support.h"

namespace corvane {
namespace {

using state_test::MemoryStore;
using workspace_test::WorkspaceRig;

constexpr char kLayout[] =
    R"({"version":1,"activeId":"t1","swarms":[)"
    R"({"id":"t1","name":"One","panes":[{"machineId":"m","agentId":"a"},{"machineId":"m","agentId":"b"}]},)"
    R"({"id":"t2","name":"Two","panes":[{"machineId":"m","agentId":"c"}]}]})";

struct CommandScene {
  CommandScene() {
    document.values[kSwarmLayoutKey] = kLayout;
    rig.restore();
  }
  // Runs the id; false when the map has no such id.
  bool run(const std::string& id) {
    const std::function<void()>* f = map.find(id);
    if (!f) return false;
    (*f)();
    loop.runUntilIdle();
    return true;
  }
  void unfocus() { workspace.setFocusedPaneId(std::nullopt); }

  FakeLoop loop;
  MemoryStore document;
  WorkspaceRig rig{loop, document};
  WorkspaceState& workspace = rig.workspace;
  std::vector<std::string> calls;
  MemoryStore prefsDocument;
  AppearancePrefsStore prefs{prefsDocument};
  SwarmCommandBodies bodies = [this] {
    SwarmCommandBodies b;
    b.toggleFocusedLeader = [this] { calls.push_back("leader"); };
    b.openMachines = [this] { calls.push_back("machines"); };
    b.showDebug = [this] { calls.push_back("debug"); };
    b.rename = [this](const std::string& tab) { calls.push_back("rename " + tab); };
    b.deleteCorvane = [this](const std::string& m, const std::string& a) { calls.push_back("delete " + m + "/" + a); };
    b.showMovePane = [this] { calls.push_back("move"); };
    b.paneContext = [] { return std::optional<WorkspacePaneContext>(); };
    b.showSessionWork = [this](const WorkspacePaneContext&) { calls.push_back("work"); };
    b.prefs = &prefs;
    return b;
  }();
  SwarmCommandMap map = swarmCommandMap(workspace, bodies);
};

TEST(SwarmCommands, TheMapHoldsTheTableActionsTabsPanesAndFixedIdsInOrder) {
  CommandScene s;
  ASSERT_EQ(s.map.size(), 99u);
  EXPECT_EQ(std::set<std::string>(s.map.ids().begin(), s.map.ids().end()).size(), 99u);
  // Table rows with an action come first, in table order.
  std::vector<std::string> tableIds;
  for (const CorvaneCommand& c : corvaneCommands())
    if (c.action) tableIds.push_back(c.id);
  ASSERT_EQ(tableIds.size(), 38u);
  EXPECT_EQ(std::vector<std::string>(s.map.ids().begin(), s.map.ids().begin() + 38), tableIds);
  EXPECT_EQ(s.map.ids()[38], "swarm.select_1");
  EXPECT_EQ(s.map.ids()[47], "pane.focus_1");
  EXPECT_EQ(s.map.ids()[56], "navigation.commands");
  EXPECT_EQ(s.map.ids().back(), "pane.split_down");
  for (const char* other : {"picker.accept", "swarm.next_unread"}) EXPECT_FALSE(s.map.has(other)) << other;
  // The debug screen is reached through its action only.
  std::map<ShortcutAction, std::function<void()>> actions = swarmActionHandlers(s.workspace, s.bodies);
  EXPECT_EQ(actions.size(), 39u);
  actions.at(ShortcutAction::showDebug)();
  EXPECT_EQ(s.calls, std::vector<std::string>{"debug"});
  EXPECT_TRUE(isPaneFocusCommand("pane.focus_9"));
  EXPECT_FALSE(isPaneFocusCommand("pane.focus_left"));
  EXPECT_FALSE(isPaneFocusCommand("pane.focus_10"));
}

TEST(SwarmCommands, CallbacksReadTheActiveTabAndFocusWhenTheyRun) {
  CommandScene s;
  s.run("swarm.select_2");
  EXPECT_EQ(s.workspace.activeSwarmId(), "t2");
  s.run("swarm.rename");
  s.run("swarm.select_1");
  s.run("pane.focus_2");
  const int second = s.workspace.activeSwarm().panes[1]->id;
  EXPECT_EQ(s.workspace.focusedPaneId(), second);
  s.run("agent.delete");
  EXPECT_EQ(s.calls, (std::vector<std::string>{"rename t2", "delete m/b"}));
  s.run("pane.zoom");
  EXPECT_EQ(s.workspace.activeSwarm().zoomedPaneId, second);
}

TEST(SwarmCommands, PaneCommandsDoNothingWithoutAFocusedPane) {
  CommandScene s;
  s.unfocus();
  for (const char* id : {"pane.close", "pane.pin", "pane.move_to_tab", "pane.toggle_composer", "agent.delete",
                         "agent.work", "terminal.find", "terminal.find_next", "terminal.find_previous"})
    EXPECT_TRUE(s.run(id)) << id;
  EXPECT_EQ(s.workspace.activeSwarm().panes.size(), 2u);
  EXPECT_TRUE(s.calls.empty());
}

TEST(SwarmCommands, TwoIdsShareTheLeaderToggleAndThreeTheMachinesView) {
  CommandScene s;
  for (const char* id : {"agent_messages.make_leader", "agent_messages.remove_leader", "machine.link",
                         "machines.list", "machines.connections"})
    s.run(id);
  EXPECT_EQ(s.calls, (std::vector<std::string>{"leader", "leader", "machines", "machines", "machines"}));
}

TEST(SwarmCommands, ShadingRunTwiceLeavesThePreferenceAsItWas) {
  CommandScene s;
  const PaneFade before = s.prefs.value().panes.fade;
  s.run("pane.toggle_shading");
  EXPECT_NE(s.prefs.value().panes.fade == PaneFade::off, before == PaneFade::off);
  s.run("pane.toggle_shading");
  EXPECT_EQ(s.prefs.value().panes.fade == PaneFade::off, before == PaneFade::off);
}

TEST(SwarmCommands, AddingAnIdAgainReplacesItsCallbackInPlace) {
  SwarmCommandMap map;
  int which = 0;
  map.add("a", [&] { which = 1; });
  map.add("b", [] {});
  map.add("a", [&] { which = 2; });
  EXPECT_EQ(map.ids(), (std::vector<std::string>{"a", "b"}));
  (*map.find("a"))();
  EXPECT_EQ(which, 2);
}

}  // namespace
}  // namespace corvane
