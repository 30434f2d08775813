#include "app/screens/workspace_pane_context.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

AgentProject projectAt(const std::string& cwd, std::optional<std::string> branch) {
  AgentProject p;
  p.name = "app";
  p.cwd = cwd;
  p.branch = std::move(branch);
  return p;
}

// One machine "m" named "Studio" with the given agents; the pane focused.
struct ContextScene {
  ContextScene() {
    Machine m;
    m.machineId = "m";
    m.name = "Studio";
    state = std::make_shared<MachineState>(m);
  }
  void agents(std::vector<Agent> list) { state->setAgents(std::move(list)); }
  std::optional<WorkspacePaneContext> context(bool known = true) {
    PaneContextSource s;
    s.focusedPane = [this] { return pane; };
    s.stateOf = [this, known](const std::string& id) { return known && id == "m" ? state : nullptr; };
    return WorkspacePaneContext::focused(s);
  }
  static Agent agent(const std::string& id, std::optional<std::string> engine = std::nullopt) {
    Agent a;
    a.id = id;
    a.name = "Builder";
    a.engine = std::move(engine);
    return a;
  }

  MachineStateRef state;
  TerminalPanePtr pane = std::make_shared<TerminalPane>(3, "m", "a");
};

TEST(WorkspacePaneContext, NamesTheMachineAndTheModelInTheDetail) {
  ContextScene s;
  Agent a = ContextScene::agent("a", "codex");
  a.project = projectAt("/src/app", "main");
  s.agents({a});
  std::optional<WorkspacePaneContext> c = s.context();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->machineLabel, "Studio");
  EXPECT_EQ(c->projectLabel, "app");
  EXPECT_EQ(c->branch, "main");
  EXPECT_FALSE(c->shared);
  EXPECT_EQ(c->detail, "Builder\nOpenAI\nStudio\nProject: app");
}

TEST(WorkspacePaneContext, AnUnknownMachineGivesItsIdAndNoProject) {
  ContextScene s;
  std::optional<WorkspacePaneContext> c = s.context(false);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->machineLabel, "m");
  EXPECT_EQ(c->projectLabel, "");
  EXPECT_FALSE(c->shared);
  EXPECT_FALSE(c->agent);
  s.pane->sharedOwnerName = " Ana ";
  c = s.context(false);
  EXPECT_TRUE(c->shared);
  EXPECT_EQ(c->machineLabel, "Ana");
}

TEST(WorkspacePaneContext, AViewerPaneStandsForItsOwnerAgent) {
  ContextScene s;
  s.agents({ContextScene::agent("owner", "claude")});
  s.pane = std::make_shared<TerminalPane>(4, "m", "viewer-1", PaneKind::web);
  s.pane->ownerAgentId = "owner";
  std::optional<WorkspacePaneContext> c = s.context();
  EXPECT_EQ(c->agentId(), "owner");
  ASSERT_TRUE(c->agent);
  EXPECT_EQ(c->agent->id, "owner");
  EXPECT_EQ(c->detail, "Builder\nAnthropic\nStudio");
}

TEST(WorkspacePaneContext, ACloudPlaceWinsOverASharedOwnerAndATerminalHasNoModelLine) {
  ContextScene s;
  Agent cloud = ContextScene::agent("a", "terminal");
  cloud.cloud = AgentCloud{};
  cloud.cloud->place = "Cloud box";
  s.agents({cloud});
  s.state->machine.shared = true;
  s.state->machine.ownerName = "Ana";
  std::optional<WorkspacePaneContext> c = s.context();
  EXPECT_TRUE(c->shared);
  EXPECT_EQ(c->machineLabel, "Cloud box");
  EXPECT_EQ(c->detail, "Builder\nCloud box");
}

TEST(WorkspacePaneContext, ADetachedProjectWithoutGitContextHasNoBranch) {
  ContextScene s;
  Agent a = ContextScene::agent("a");
  a.project = projectAt("/src/app", "Detached 1a2b3c4");
  s.agents({a});
  EXPECT_FALSE(s.context()->branch);
}

TEST(WorkspacePaneContext, FormatAppendsAPendingProjectsGitBranchAfterASpacer) {
  ContextScene s;
  Agent a = ContextScene::agent("a");
  AgentProject pending = projectAt("/src/app", "corvane/tmp");
  pending.branchPending = true;
  a.project = pending;
  AgentGitContext git;
  git.state = "workspace";
  git.current = projectAt("/src/app", "feature");
  a.gitContext = git;
  s.agents({a});
  std::optional<WorkspacePaneContext> c = s.context();
  ASSERT_EQ(c->branch, "feature");
  // The git context's project is shown; its branch is the project's, so no
  // separate branch.
  PromptPrefs prefs;
  StatusLineParts parts = c->format(prefs);
  EXPECT_EQ(parts.segments.back().field, StatusLineField::branch);

  // The project alone (its branch pending) leaves the branch separate.
  c->project = pending;
  parts = c->format(prefs);
  ASSERT_GE(parts.segments.size(), 2u);
  const StatusLineSegment& last = parts.segments.back();
  EXPECT_EQ(last.text, "feature");
  EXPECT_EQ(last.tone, StatusLineTone::muted);
  EXPECT_FALSE(last.background);
  EXPECT_EQ(parts.segments[parts.segments.size() - 2].text, "  ");
  prefs.statusStyle = StatusLineStyle::pastelPowerline;
  EXPECT_EQ(c->format(prefs).segments.back().background, StatusLineTone::black);
  prefs.branch = false;
  for (const StatusLineSegment& seg : c->format(prefs).segments) EXPECT_NE(seg.field, StatusLineField::branch);
}

TEST(WorkspacePaneContext, LinksLoseTheirActionWhereTheFieldCannotOpen) {
  ContextScene s;
  Agent a = ContextScene::agent("a");
  a.project = projectAt("/src/app", "main");
  s.agents({a});
  std::vector<StatusLineField> opened;
  PaneContextLinkRules rules{.shortcutsEnabled = true,
                             .machineKnown = false,
                             .open = [&opened](StatusLineField f, int) { opened.push_back(f); }};
  PaneContextLinks links = paneContextLinks(*s.context(), rules);
  EXPECT_EQ(links.at(StatusLineField::machine).label, "Find corvanes on Studio");
  EXPECT_FALSE(links.at(StatusLineField::machine).action);
  EXPECT_EQ(links.at(StatusLineField::project).label, "Find corvanes in app\n/src/app");
  EXPECT_EQ(links.at(StatusLineField::branch).label, "Find corvanes on main in app");
  links.at(StatusLineField::project).action();
  links.at(StatusLineField::branch).action();
  EXPECT_EQ(opened, (std::vector<StatusLineField>{StatusLineField::project, StatusLineField::branch}));
  rules.shortcutsEnabled = false;
  for (const auto& [field, link] : paneContextLinks(*s.context(), rules)) EXPECT_FALSE(link.action);
  rules.shortcutsEnabled = true;
  rules.machineKnown = true;
  s.pane->sharedOwnerName = "Ana";
  EXPECT_FALSE(paneContextLinks(*s.context(), rules).at(StatusLineField::machine).action);
}

}  // namespace
}  // namespace corvane
