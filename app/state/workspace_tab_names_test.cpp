#include <gtest/gtest.h>

#include "app/state/state_test_support.h"
#include "app/state/workspace_state.h"
#include "app/state/workspace_test_support.h"

namespace corvane {
namespace {

using workspace_test::WorkspaceRig;

struct TabScene {
  FakeLoop loop;
  state_test::MemoryStore document;
  WorkspaceRig rig{loop, document};
  WorkspaceState& w = rig.workspace;
  int nextPane = 100;

  // The agent on its machine, with an engine and a project folder.
  void agent(const std::string& machineId, const std::string& id, const std::string& engine,
             const std::string& project = "", const std::string& branch = "") {
    rig.host.addAgent(machineId, id, id);
    Agent& a = rig.host.agents[{machineId, id}];
    a.engine = engine;
    if (!project.empty()) {
      AgentProject p;
      p.name = project;
      p.cwd = "/src/" + project;
      if (!branch.empty()) p.branch = branch;
      a.project = p;
    }
  }
  // A new tab (the first one is reused) holding these panes.
  Swarm& tab(std::vector<std::pair<std::string, std::string>> panes, PaneKind kind = PaneKind::terminal) {
    if (!w.activeSwarm().panes.empty() || w.swarms().size() > 1 || w.activeSwarm().kind != kCorvaneTabKind) w.newSwarm();
    Swarm& t = w.activeSwarm();
    for (auto& [machineId, agentId] : panes) t.panes.push_back(std::make_shared<TerminalPane>(nextPane++, machineId, agentId, kind));
    return t;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto& entry : w.workspaceTabNames()) out.push_back(entry.second);
    return out;
  }
};

struct TabNamesTest : TabScene, ::testing::Test {};

TEST(TabNames, NamesFromKindsAndTraits) {
  struct Case {
    const char* name;
    std::function<void(TabScene&)> build;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"an empty tab", [](TabScene&) {}, {"New Tab"}},
      {"only web viewers",
       [](TabScene& t) {
         t.agent("m1", "a", "claude", "app");
         t.tab({{"m1", "a"}}, PaneKind::web);
       },
       {"New Tab"}},
      {"a custom name stays",
       [](TabScene& t) {
         t.agent("m1", "a", "claude", "app");
         t.tab({{"m1", "a"}});
         t.w.renameSwarm(t.w.activeSwarm().id, "Mine");
       },
       {"Mine"}},
      {"a store tab", [](TabScene& t) { t.tab({}).kind = kStoreTabKind; }, {"store"}},
      {"a devices tab", [](TabScene& t) { t.tab({}).kind = kDevicesTabKind; }, {"Devices"}},
      {"a companions tab", [](TabScene& t) { t.tab({}).kind = kCompanionsTabKind; }, {"companions"}},
      {"two coding agents of one project on two machines: the type, before the project",
       [](TabScene& t) {
         t.agent("m1", "a", "claude", "app");
         t.agent("m2", "b", "codex", "app");
         t.tab({{"m1", "a"}, {"m2", "b"}});
       },
       {"code"}},
      {"on equal counts the rarer label wins",
       [](TabScene& t) {
         t.agent("m1", "a", "claude", "app");
         t.agent("m2", "b", "codex", "app");
         t.agent("m1", "c", "claude", "site");
         t.tab({{"m1", "a"}, {"m2", "b"}});
         t.tab({{"m1", "c"}});
       },
       {"app", "site"}},
      {"an agent shown twice is counted once",
       [](TabScene& t) {
         t.agent("m1", "b", "claude");
         t.tab({{"m9", "gone"}, {"m9", "gone"}, {"m1", "b"}});
       },
       {"code"}},
      {"a terminal agent",
       [](TabScene& t) {
         t.agent("m1", "a", "terminal");
         t.tab({{"m1", "a"}});
       },
       {"terminal"}},
      {"an environment id path gives its last part",
       [](TabScene& t) {
         t.agent("m1", "a", "claude");
         t.rig.host.agents[{"m1", "a"}].wyl = "team/reviewer";
         t.tab({{"m1", "a"}});
       },
       {"reviewer"}},
      {"the machine when nothing else is known",
       [](TabScene& t) { t.tab({{"m9", "gone"}}); },
       {"m9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TabScene t;
    c.build(t);
    EXPECT_EQ(t.names(), c.expected);
  }
}

TEST_F(TabNamesTest, WindowNamesOnlyWhenTurnedOn) {
  agent("m1", "a", "claude", "app", "fix-login");
  agent("m1", "b", "terminal", "app");
  agent("m2", "c", "codex", "site");
  tab({{"m2", "c"}, {"m1", "a"}, {"m1", "b"}, {"m1", "a"}});
  rig.host.windowNames["m1"] = "Login fix";
  EXPECT_EQ(names(), std::vector<std::string>{"code"});
  EXPECT_TRUE(rig.host.windowAsks.empty());

  w.setAutoRenameTabs(true);
  EXPECT_EQ(names(), std::vector<std::string>{"Login fix"});
  ASSERT_EQ(rig.host.windowAsks.size(), 1u);
  // The machine with branches; its agents without one come too.
  const WindowNameRequest expected{{"a", "b"}, "m1", {"a", "b"}};
  EXPECT_EQ(rig.host.windowAsks[0], expected);

  // A custom name is never sent for.
  w.renameSwarm(w.activeSwarm().id, "Mine");
  EXPECT_EQ(names(), std::vector<std::string>{"Mine"});
  EXPECT_EQ(rig.host.windowAsks.size(), 1u);

  // Nor for a tab hosting a Swarm, which keeps the Swarm's name.
  Swarm& hosting = w.activeSwarm();
  hosting.nameIsCustom = false;
  hosting.kind = kSuperTabKind;
  hosting.superTabId = "0123456789abcdef01234567";
  hosting.name = "Team";
  EXPECT_EQ(names(), std::vector<std::string>{"Team"});
  EXPECT_EQ(rig.host.windowAsks.size(), 1u);
}

TEST_F(TabNamesTest, RenamingAutomatically) {
  const std::string id = w.activeSwarm().id;
  const int writes = rig.host.writeRequests;
  w.renameTabAutomatically(id, "  Release  ");
  EXPECT_EQ(w.activeSwarm().name, "Release");
  EXPECT_FALSE(w.activeSwarm().nameIsCustom);
  EXPECT_EQ(rig.host.writeRequests, writes + 1);
  const int changes = rig.host.changes;
  w.renameTabAutomatically(id, "Release");  // the same name: no save, no notice
  w.renameTabAutomatically(id, "   ");
  EXPECT_EQ(rig.host.writeRequests, writes + 1);
  EXPECT_EQ(rig.host.changes, changes);
  // 79 letters and an emoji: the pair would straddle 80 units and goes.
  w.renameTabAutomatically(id, std::string(79, 'x') + "\xF0\x9F\x98\x80");
  EXPECT_EQ(w.activeSwarm().name, std::string(79, 'x'));
  w.renameSwarm(id, "Mine");
  w.renameTabAutomatically(id, "Other");
  EXPECT_EQ(w.activeSwarm().name, "Mine");
}

}  // namespace
}  // namespace corvane
