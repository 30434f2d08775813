#include "app/screens/new_agent_request.h"

#include <gtest/gtest.h>

#include "app/state/state_test_support.h"
#include "app/state/workspace_test_support.h"

namespace corvane {
namespace {

constexpr char kRequestLayout[] =
    R"({"version":1,"activeId":"t1","swarms":[)"
    R"({"id":"t1","name":"One","panes":[{"machineId":"m","agentId":"a"},{"machineId":"m","agentId":"sh"}]},)"
    R"({"id":"t2","name":"Empty","panes":[]},)"
    R"({"id":"sw","name":"Team","panes":[]},)"
    R"({"id":"store","name":"Store","kind":"store","panes":[]}]})";

struct RequestScene {
  RequestScene() {
    document.values[kSwarmLayoutKey] = kRequestLayout;
    rig.restore();
    SwarmPtr team = rig.workspace.swarmById("sw");
    team->kind = kSuperTabKind;
    team->superTabId = "s1";
    Machine mm;
    mm.machineId = "m";
    m = std::make_shared<MachineState>(mm);
    m->isThisComputer = true;
    Machine rr;
    rr.machineId = "r";
    remote = std::make_shared<MachineState>(rr);
    Agent a;
    a.id = "a";
    a.engine = "codex";
    a.wyl = "env-1";
    AgentProject app;
    app.name = "app";
    app.cwd = "/src/app";
    a.project = app;
    Agent sh;
    sh.id = "sh";
    sh.engine = "terminal";
    sh.project = app;
    m->setAgents({a, sh});
  }
  NewAgentContext context() {
    NewAgentContext c;
    c.workspace = &rig.workspace;
    c.stateOf = [this](const std::string& id) -> MachineStateRef {
      if (id == "m") return m;
      if (id == "r" && remoteKnown) return remote;
      return nullptr;
    };
    c.machines = [this] { return std::vector<MachineStateRef>{m}; };
    c.swarm = [this](const std::string&) { return swarm; };
    c.workingProject = working;
    return c;
  }
  // Both steps; none when the request stopped, "machines" without a machine.
  std::variant<std::monostate, NewAgentPlan, NoMachineForAgent> run(const NewAgentRequest& r) {
    NewAgentContext c = context();
    std::optional<NewAgentTarget> t = newAgentTarget(r, c);
    if (!t) return std::monostate{};
    auto plan = newAgentPlan(*t, c);
    if (auto* p = std::get_if<NewAgentPlan>(&plan)) return *p;
    return NoMachineForAgent{};
  }
  NewAgentPlan plan(const NewAgentRequest& r) {
    auto out = run(r);
    EXPECT_TRUE(std::holds_alternative<NewAgentPlan>(out));
    return std::holds_alternative<NewAgentPlan>(out) ? std::get<NewAgentPlan>(out) : NewAgentPlan{};
  }
  PaneSplitRequest splitOf(int paneIndex) {
    rig.workspace.focusPaneByIndex(paneIndex);
    PaneSplitRequest s;
    s.swarmId = "t1";
    s.paneId = *rig.workspace.activeSwarm().focusedPaneId;
    return s;
  }

  FakeLoop loop;
  state_test::MemoryStore document;
  workspace_test::WorkspaceRig rig{loop, document};
  MachineStateRef m, remote;
  bool remoteKnown = true;
  std::optional<NewAgentSwarm> swarm;
  std::optional<WorkingProject> working;
};

TEST(NewAgentRequestPlan, ABareRequestOnAnEmptyTabOpensInlineWithTheRememberedFolder) {
  RequestScene s;
  s.rig.workspace.selectSwarm("t2");
  s.working = WorkingProject{"/src/old", "r"};
  NewAgentPlan p = s.plan({});
  EXPECT_TRUE(p.embedded);
  EXPECT_EQ(p.machineId, "r");
  EXPECT_EQ(p.folder, "/src/old");
  EXPECT_EQ(p.draft.welcomeTabId, "t2");
  EXPECT_FALSE(p.autoProject);
  // A remembered project on an unknown machine counts for nothing.
  s.remoteKnown = false;
  p = s.plan({});
  EXPECT_EQ(p.machineId, "m");
  EXPECT_EQ(p.folder, std::nullopt);
  EXPECT_TRUE(p.autoProject);
}

TEST(NewAgentRequestPlan, ASplitTakesThePanesMachineAndFolderButNotAPlainTerminal) {
  struct Case {
    int pane;
    std::optional<std::string> engine;
    std::optional<std::string> corvaneId;
  };
  const Case cases[] = {{0, "codex", "env-1"}, {1, std::nullopt, std::nullopt}};
  for (const Case& c : cases) {
    RequestScene s;
    s.working = WorkingProject{"/src/old", "r"};
    NewAgentPlan p = s.plan({.split = s.splitOf(c.pane)});
    EXPECT_EQ(p.machineId, "m") << c.pane;
    EXPECT_EQ(p.folder, "/src/app") << c.pane;
    EXPECT_EQ(p.engine, c.engine) << c.pane;
    EXPECT_EQ(p.corvaneId, c.corvaneId) << c.pane;
    EXPECT_FALSE(p.embedded);
  }
}

TEST(NewAgentRequestPlan, AProductRequestNeverEmbedsNorUsesTheFocusedPaneOrRememberedProject) {
  RequestScene s;
  s.rig.workspace.selectSwarm("t2");
  s.working = WorkingProject{"/src/old", "r"};
  NewAgentPlan p = s.plan({.engine = "claude", .source = NewCorvaneSource::product});
  EXPECT_FALSE(p.embedded);
  EXPECT_EQ(p.machineId, "m");
  EXPECT_EQ(p.folder, std::nullopt);
  EXPECT_EQ(p.draft.sourceAgentId, std::nullopt);
}

TEST(NewAgentRequestPlan, ABareRequestInASwarmTabNeedsTheRightToWrite) {
  RequestScene s;
  s.rig.workspace.selectSwarm("sw");
  s.swarm = NewAgentSwarm{.canWrite = false, .selectedConversationId = "c7"};
  EXPECT_TRUE(std::holds_alternative<std::monostate>(s.run({})));
  s.swarm->canWrite = true;
  NewAgentPlan p = s.plan({});
  EXPECT_EQ(p.swarmLaunch, SwarmLaunch::newAgent);
  EXPECT_FALSE(p.embedded);
  // Not bare: the Swarm's selected conversation is the launch target.
  p = s.plan({.folder = "/src/x"});
  EXPECT_EQ(p.swarmLaunch, SwarmLaunch::open);
  EXPECT_EQ(p.launchTarget, "c7");
  p = s.plan({.folder = "/src/x", .newSwarmProject = true});
  EXPECT_EQ(p.launchTarget, "new-project");
}

TEST(NewAgentRequestPlan, StopsForAnotherTabAndOpensMachinesWithoutOne) {
  RequestScene s;
  EXPECT_TRUE(std::holds_alternative<std::monostate>(s.run({.swarmId = "t2"})));
  // From the Store tab the agent goes to a new tab.
  s.rig.workspace.selectSwarm("store");
  EXPECT_EQ(s.plan({}).placement, CorvanePlacement::newTab);
  s.m->isThisComputer = false;
  s.rig.workspace.selectSwarm("t2");
  EXPECT_TRUE(std::holds_alternative<NoMachineForAgent>(s.run({})));
}

TEST(NewAgentRequestPlan, TheWorkingProjectIsTheFocusedAgentsFolder) {
  RequestScene s;
  s.rig.workspace.focusPaneByIndex(0);
  auto stateOf = [&](const std::string& id) { return id == "m" ? s.m : nullptr; };
  EXPECT_EQ(focusedWorkingProject(s.rig.workspace, stateOf), (WorkingProject{"/src/app", "m"}));
  s.rig.workspace.selectSwarm("store");
  EXPECT_EQ(focusedWorkingProject(s.rig.workspace, stateOf), std::nullopt);
}

}  // namespace
}  // namespace corvane
