#include "app/screens/swarm_command_rules.h"

#include <gtest/gtest.h>

#include "app/state/state_test_support.h"
#include "app/state/workspace_test_support.h"

namespace corvane {
namespace {

Machine machineWithId(const std::string& id) {
  Machine m;
  m.machineId = id;
  return m;
}

// A map over a workspace that only lends the ids.
struct RulesScene {
  RulesScene() {
    facts.commands = &map;
    facts.focusedPane = pane;
    facts.machine = machine;
    facts.profileTabs = 2;
    facts.paneCount = 2;
    Agent codex;
    codex.id = "a";
    codex.engine = "codex";
    Agent shell;
    shell.id = "t";
    shell.engine = "terminal";
    machine->setAgents({codex, shell});
  }
  bool can(const std::string& id) const { return canExecuteSwarmCommand(facts, id); }

  FakeLoop loop;
  state_test::MemoryStore document;
  workspace_test::WorkspaceRig rig{loop, document};
  SwarmCommandMap map = swarmCommandMap(rig.workspace, {});
  TerminalPanePtr pane = std::make_shared<TerminalPane>(1, "m", "a");
  MachineStateRef machine = std::make_shared<MachineState>(machineWithId("m"));
  SwarmCommandFacts facts;
};

TEST(SwarmCommandRules, AnOpenDialogOrAnotherRouteDisablesEveryCommand) {
  RulesScene s;
  EXPECT_TRUE(s.can("swarm.new"));
  s.facts.dialogOpen = true;
  EXPECT_FALSE(s.can("swarm.new"));
  s.facts.dialogOpen = false;
  s.facts.routeCurrent = false;
  EXPECT_FALSE(s.can("swarm.new"));
  s.facts.routeCurrent = true;
  s.facts.taskPaletteOpen = true;
  EXPECT_FALSE(s.can("pane.layout"));
}

TEST(SwarmCommandRules, TabAndPaneRules) {
  struct Case {
    const char* name;
    std::function<void(SwarmCommandFacts&)> given;
    const char* id;
    bool can;
  };
  const std::vector<Case> cases = {
      {"two tabs", {}, "swarm.select_2", true},
      {"two tabs", {}, "swarm.select_3", false},
      {"three tabs", [](auto& f) { f.profileTabs = 3; }, "swarm.select_3", true},
      {"select zero", [](auto& f) { f.profileTabs = 9; }, "swarm.select_0", false},
      {"one tab", [](auto& f) { f.profileTabs = 1; }, "swarm.next", false},
      {"one tab", [](auto& f) { f.profileTabs = 1; }, "swarm.previous", false},
      {"nothing closed", {}, "swarm.reopen", false},
      {"something closed", [](auto& f) { f.canReopen = true; }, "swarm.reopen", true},
      {"no focus", [](auto& f) { f.focusedPane = nullptr; }, "pane.toggle_shading", false},
      {"no focus", [](auto& f) { f.focusedPane = nullptr; }, "pane.focus_3", false},
      {"focus", {}, "pane.focus_left", true},
      {"zoomed", [](auto& f) { f.zoomed = true; }, "pane.resize", false},
      {"one pane", [](auto& f) { f.paneCount = 1; }, "pane.resize", false},
      {"two panes", {}, "pane.resize", true},
      {"tab full", [](auto& f) { f.canSplit = [](PaneResizeAxis) { return false; }; }, "pane.split_right", false},
      {"room", [](auto& f) { f.canSplit = [](PaneResizeAxis) { return true; }; }, "pane.split_down", true},
      {"utility tab",
       [](auto& f) {
         f.utilityTab = true;
         f.canSplit = [](PaneResizeAxis) { return true; };
       },
       "pane.split_right", false},
      {"saved for 3", [](auto& f) { f.arrangementKeys = {"3:rows"}; }, "pane.reset_sizes", false},
      {"saved for 2", [](auto& f) { f.arrangementKeys = {"3:rows", "2:cols"}; }, "pane.reset_sizes", true},
      {"no session", {}, "terminal.find", false},
      {"no session", {}, "terminal.new", true},
      {"back", [](auto& f) { f.canStepBack = true; }, "navigation.back", true},
      {"back", [](auto& f) { f.canStepBack = true; }, "navigation.forward", false},
      {"other context", {}, "picker.accept", false},
      {"no file store", {}, "keyboard.open_config", false},
      {"file store", [](auto& f) { f.keymapHasFileStore = true; }, "keyboard.open_config", true},
      {"no lessons", {}, "keyboard.pause_guide", false},
  };
  for (const Case& c : cases) {
    RulesScene s;
    if (c.given) c.given(s.facts);
    EXPECT_EQ(s.can(c.id), c.can) << c.name << ": " << c.id;
  }
}

TEST(SwarmCommandRules, AgentRulesFollowTheFocusedAgentAndItsMachine) {
  struct Case {
    const char* name;
    std::function<void(RulesScene&)> given;
    const char* id;
    bool can;
  };
  auto onTerminal = [](RulesScene& s) { s.pane->agentId = "t"; };
  auto offline = [](RulesScene& s) { s.machine->needsLink = true; };
  auto viaShare = [](RulesScene& s) { s.machine->machine.share = MachineShare{}; };
  auto shared = [](RulesScene& s) { s.machine->machine.shared = true; };
  const std::vector<Case> cases = {
      {"codex", {}, "agent.delete", true},
      {"terminal", onTerminal, "agent.delete", false},
      {"terminal", onTerminal, "agent.stop", true},
      {"unlisted", [](RulesScene& s) { s.pane->agentId = "x"; }, "agent.rename", false},
      {"needs link", offline, "agent.restart", false},
      {"needs link", offline, "agent.clone", false},
      {"needs link", offline, "agent.rename", true},
      {"via share", viaShare, "agent.fork", false},
      {"via share", viaShare, "agent.restart", false},
      {"via share", viaShare, "agent.stop", true},
      {"shared with me", shared, "agent.stop", false},
      {"no machine", [](RulesScene& s) { s.facts.machine = nullptr; }, "agent.rename", false},
      {"no context", {}, "agent.work", false},
      {"leader make", [](RulesScene& s) { s.facts.focusedLeaderAction = LeaderAction::make; }, "agent_messages.make_leader", true},
      {"leader make", [](RulesScene& s) { s.facts.focusedLeaderAction = LeaderAction::make; }, "agent_messages.remove_leader", false},
      {"no shared tab", {}, "shared_tab.invite", false},
      {"owner", [](RulesScene& s) { s.facts.sharedTabMenu = SharedTabMenuFacts{.shared = true, .ownedByMe = true}; }, "shared_tab.stop", true},
      {"owner", [](RulesScene& s) { s.facts.sharedTabMenu = SharedTabMenuFacts{.shared = true, .ownedByMe = true}; }, "shared_tab.leave", false},
  };
  for (const Case& c : cases) {
    RulesScene s;
    if (c.given) c.given(s);
    EXPECT_EQ(s.can(c.id), c.can) << c.name << ": " << c.id;
  }
}

TEST(SwarmCommandRules, ShareIsRefusedForAShareWhileTheViewerMayStillShow) {
  RulesScene s;
  Agent a = *s.machine->agent("a");
  a.viewerUrl = "http://127.0.0.1:9000/";
  WorkspacePaneContext c;
  c.pane = s.pane;
  c.agent = a;
  s.facts.context = c;
  EXPECT_TRUE(s.can("agent.share"));
  EXPECT_TRUE(s.can("agent.work"));
  s.machine->machine.share = MachineShare{};
  EXPECT_FALSE(s.can("agent.share"));
  EXPECT_TRUE(s.can("pane.toggle_viewer"));
}

TEST(SwarmCommandRules, ADaemonCommandWaitsForTheDaemonSwitch) {
  RulesScene s;
  std::optional<std::string> daemonId;
  for (const CorvaneCommand& c : corvaneCommands())
    if (c.daemonOnly && s.map.has(c.id)) daemonId = c.id;
  ASSERT_TRUE(daemonId);
  const bool was = daemonCommandsActive().value();
  daemonCommandsActive().setValue(false);
  EXPECT_FALSE(s.can(*daemonId));
  daemonCommandsActive().setValue(true);
  EXPECT_TRUE(s.can(*daemonId));
  daemonCommandsActive().setValue(was);
}

}  // namespace
}  // namespace corvane
