#include "app/screens/swarm_agent_commands.h"

#include <gtest/gtest.h>

#include "app/state/state_test_support.h"
#include "app/state/workspace_test_support.h"

namespace corvane {
namespace {

constexpr char kAgentCommandsLayout[] =
    R"({"version":1,"activeId":"t1","swarms":[)"
    R"({"id":"t1","name":"One","panes":[{"machineId":"m","agentId":"a"},{"machineId":"m","agentId":"b"}]},)"
    R"({"id":"store","name":"Store","kind":"store","panes":[]}]})";

MachineStateRef agentMachine(const std::string& id, bool local = false) {
  Machine m;
  m.machineId = id;
  auto s = std::make_shared<MachineState>(m);
  s->isThisComputer = local;
  return s;
}

Agent agentIn(const std::string& id, std::optional<std::string> cwd) {
  Agent a;
  a.id = id;
  if (cwd) {
    AgentProject p;
    p.name = "app";
    p.cwd = *cwd;
    a.project = p;
  }
  return a;
}

struct CommandsScene {
  CommandsScene() {
    document.values[kSwarmLayoutKey] = kAgentCommandsLayout;
    rig.restore();
    m->setAgents({agentIn("a", std::nullopt), agentIn("b", "/src/app")});
  }
  AgentCommandHost host() {
    AgentCommandHost h;
    h.workspace = &rig.workspace;
    h.stateOf = [this](const std::string& id) { return known.count(id) ? known[id] : nullptr; };
    h.machines = [this] { return table; };
    h.createAgent = [this](AgentsState::CreateAgentArgs a) {
      created.push_back(a);
      return Future<std::optional<std::string>>::ready(failure);
    };
    h.cloneAgent = [this](std::string machineId, std::string agentId, std::string tab) {
      clones.push_back(machineId + "/" + agentId + " in " + tab);
      return Future<std::optional<std::string>>::ready(std::nullopt);
    };
    h.openMachines = [this] { ++machinesOpened; };
    h.showMessage = [this](const std::string& t) { messages.push_back(t); };
    return h;
  }
  void run(Future<void> f) {
    loop.runUntilIdle();
    ASSERT_TRUE(f.isComplete());
  }

  FakeLoop loop;
  state_test::MemoryStore document;
  workspace_test::WorkspaceRig rig{loop, document};
  MachineStateRef m = agentMachine("m");
  std::map<std::string, MachineStateRef> known{{"m", m}};
  std::vector<MachineStateRef> table{m};
  std::vector<AgentsState::CreateAgentArgs> created;
  std::vector<std::string> clones;
  std::vector<std::string> messages;
  std::optional<std::string> failure;
  int machinesOpened = 0;
};

TEST(SwarmAgentCommands, ANewTerminalOpensInAFolderOfTheTab) {
  CommandsScene s;
  // The focused pane's agent has no project; the other pane's gives the folder.
  s.rig.workspace.focusPaneByIndex(0);
  s.run(newTerminal(s.host()));
  ASSERT_EQ(s.created.size(), 1u);
  EXPECT_EQ(s.created[0].machineId, "m");
  EXPECT_EQ(s.created[0].engine, "terminal");
  EXPECT_EQ(s.created[0].cwd, "/src/app");
  EXPECT_FALSE(s.created[0].bypassPermission);
  EXPECT_EQ(s.created[0].swarmId, "t1");
  s.failure = "Could not start a terminal.";
  s.run(newTerminal(s.host()));
  EXPECT_EQ(s.messages, std::vector<std::string>{"Could not start a terminal."});
}

TEST(SwarmAgentCommands, ANewTerminalWithoutAMachineOpensTheMachinesView) {
  CommandsScene s;
  s.known.clear();
  s.run(newTerminal(s.host()));
  EXPECT_EQ(s.machinesOpened, 1);
  EXPECT_TRUE(s.created.empty());
}

TEST(SwarmAgentCommands, FromTheStoreTabTheTerminalGoesToANewTab) {
  CommandsScene s;
  MachineStateRef here = agentMachine("here", true);
  s.table = {s.m, here};
  s.rig.workspace.selectSwarm("store");
  s.run(newTerminal(s.host()));
  ASSERT_EQ(s.created.size(), 1u);
  EXPECT_NE(s.created[0].swarmId, "store");
  EXPECT_EQ(s.created[0].swarmId, s.rig.workspace.activeSwarm().id);
  // No focused pane: this computer first.
  EXPECT_EQ(s.created[0].machineId, "here");
}

TEST(SwarmAgentCommands, CloneNeedsAFocusedAgentOnAMachineOfTheUser) {
  CommandsScene s;
  s.rig.workspace.setFocusedPaneId(std::nullopt);
  s.run(cloneFocusedAgent(s.host()));
  s.rig.workspace.focusPaneByIndex(1);
  s.m->machine.shared = true;
  s.run(cloneFocusedAgent(s.host()));
  s.m->machine.shared = false;
  s.run(cloneFocusedAgent(s.host()));
  EXPECT_EQ(s.messages, (std::vector<std::string>{kFocusPaneToClone, kSharedCorvanesViewOnly}));
  EXPECT_EQ(s.clones, std::vector<std::string>{"m/b in t1"});
}

}  // namespace
}  // namespace corvane
