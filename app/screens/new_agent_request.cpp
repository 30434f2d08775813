#include "app/screens/new_agent_request.h"

#include "app/core/launch_setup.h"

namespace corvane {

namespace {

// The plain terminal engine carries nothing over to a new agent.
bool plainTerminalEngine(const std::optional<std::string>& engine) { return engine == "terminal"; }

bool boundOrchestrator(const Swarm& tab) {
  return tab.kind == kOrchestratorTabKind && tab.orchestratorId && tab.orchestratorMachineId;
}

TerminalPanePtr paneIn(const Swarm& tab, std::optional<int> id) {
  if (!id) return nullptr;
  for (const TerminalPanePtr& p : tab.panes)
    if (p->id == *id) return p;
  return nullptr;
}

MachineStateRef known(const NewAgentContext& c, const std::string& machineId) {
  return c.stateOf ? c.stateOf(machineId) : nullptr;
}

}  // namespace

std::optional<NewAgentTarget> newAgentTarget(const NewAgentRequest& request, const NewAgentContext& c) {
  const WorkspaceState& ws = *c.workspace;
  NewAgentRequest r = request;
  const std::optional<NewAgentPalette> palette =
      r.source == NewCorvaneSource::workspace ? c.palette : std::optional<NewAgentPalette>();
  const bool bare = r.source == NewCorvaneSource::workspace && !r.newSwarmProject && !r.superTabConversationId &&
                    !r.split && !r.placement && !r.engine && !r.folder && !r.projectName &&
                    (!palette || (!palette->split && !palette->placement && !palette->targetTabId));
  if (!r.placement && palette) r.placement = palette->placement;
  const Swarm& active = ws.activeSwarm();
  if (!r.swarmId && (active.isUtility() || boundOrchestrator(active))) r.placement = CorvanePlacement::newTab;
  if (!r.swarmId) r.swarmId = palette && palette->tabId ? palette->tabId : std::optional(active.id);

  NewAgentTarget t;
  t.tabId = *r.swarmId;
  SwarmPtr tab = ws.swarmById(t.tabId);
  t.superTab = tab && tab->kind == kSuperTabKind;
  if (t.superTab) t.swarmId = tab->superTabId;
  std::optional<NewAgentSwarm> controller = t.swarmId && c.swarm ? c.swarm(*t.swarmId) : std::nullopt;
  if (bare && controller) {
    if (!controller->canWrite) return std::nullopt;
    r.newSwarmAgent = true;
  }
  if (r.superTabConversationId) {
    t.conversationId = *r.superTabConversationId;
  } else if (!t.swarmId) {
    t.conversationId = "lead";
  } else if (c.palette && c.palette->targetTabId == t.tabId && c.palette->targetConversationId) {
    t.conversationId = *c.palette->targetConversationId;
  } else if (controller && controller->selectedConversationId) {
    t.conversationId = *controller->selectedConversationId;
  } else {
    t.conversationId = "lead";
  }
  if (!r.split && palette) r.split = palette->split;
  if (t.tabId != active.id) return std::nullopt;
  t.request = std::move(r);
  return t;
}

std::variant<NewAgentPlan, NoMachineForAgent> newAgentPlan(const NewAgentTarget& t, const NewAgentContext& c) {
  const WorkspaceState& ws = *c.workspace;
  const NewAgentRequest& r = t.request;
  const Swarm& tab = ws.activeSwarm();
  const bool product = r.source == NewCorvaneSource::product;

  std::optional<WorkingProject> remembered;
  if (!product && c.opensInBox) {
    for (const std::optional<WorkingProject>& p : {c.workingProject, c.lastLaunch})
      if (p && known(c, p->machineId)) {
        remembered = p;
        break;
      }
  }
  TerminalPanePtr sourcePane;
  if (!product) {
    sourcePane = paneIn(tab, tab.focusedPaneId);
    if (!sourcePane)
      if (auto it = c.originPanes.find(tab.id); it != c.originPanes.end()) sourcePane = it->second;
  }
  TerminalPanePtr splitPane = r.split ? sourcePane : nullptr;
  MachineStateRef splitMachine = splitPane ? known(c, splitPane->machineId) : nullptr;
  const Agent* splitAgent =
      splitMachine && splitPane->agentId ? splitMachine->agent(*splitPane->agentId) : nullptr;

  std::optional<std::string> machineId = r.machineId;
  if (!machineId && splitMachine) machineId = splitPane->machineId;
  if (!machineId && remembered) machineId = remembered->machineId;
  const std::vector<MachineStateRef> all = c.machines ? c.machines() : std::vector<MachineStateRef>{};
  for (const MachineStateRef& m : all)
    if (!machineId && m && m->local()) machineId = m->machineId;
  if (!machineId && !c.opensInBox && !all.empty() && all.front()) machineId = all.front()->machineId;
  if (!machineId) return NoMachineForAgent{};

  std::optional<AgentProject> project;
  if (!r.projectName && splitAgent && *machineId == splitPane->machineId) project = splitMachine->projectOf(splitAgent->id);

  NewAgentPlan plan;
  plan.machineId = *machineId;
  plan.tabId = t.tabId;
  plan.placement = r.placement;
  plan.split = r.split;
  plan.projectName = r.projectName;
  plan.task = r.task;
  plan.folder = r.folder;
  if (!plan.folder && project) plan.folder = project->cwd;
  if (!plan.folder && remembered && remembered->machineId == *machineId) plan.folder = remembered->folder;
  plan.engine = r.engine;
  if (!plan.engine && splitAgent && !plainTerminalEngine(splitAgent->engine)) plan.engine = splitAgent->engine;
  if (!r.engine && splitAgent) plan.corvaneId = splitAgent->wyl;
  plan.autoProject = !r.projectName && !plan.folder;
  if (!c.opensInBox) return plan;

  plan.embedded = !(product || r.split || !tab.panes.empty() || tab.kind == kStoreTabKind ||
                    tab.kind == kDevicesTabKind || boundOrchestrator(tab) || (t.superTab && t.swarmId));
  if (t.superTab && !r.split && r.placement != CorvanePlacement::newTab) {
    if (r.newSwarmAgent && t.swarmId) {
      plan.swarmLaunch = SwarmLaunch::newAgent;
    } else {
      plan.swarmLaunch = SwarmLaunch::open;
      plan.launchTarget = r.newSwarmProject ? "new-project" : t.conversationId;
    }
  }
  plan.draft = {.folder = r.folder ? r.folder : (project ? std::optional(project->cwd) : std::nullopt),
                .machineId = *machineId,
                .projectName = r.projectName,
                .requestedEngine = r.engine,
                .source = r.source,
                .sourceAgentId = sourcePane ? sourcePane->agentId : std::nullopt,
                .welcomeTabId = plan.embedded ? std::optional(t.tabId) : std::nullopt};
  return plan;
}

std::optional<WorkingProject> focusedWorkingProject(const WorkspaceState& workspace,
                                                    const std::function<MachineStateRef(const std::string&)>& stateOf) {
  const Swarm& tab = workspace.activeSwarm();
  if (tab.isUtility() || boundOrchestrator(tab)) return std::nullopt;
  TerminalPanePtr pane = paneIn(tab, tab.focusedPaneId);
  if (!pane) return std::nullopt;
  const std::optional<std::string> agentId = pane->agentId ? pane->agentId : pane->ownerAgentId;
  MachineStateRef machine = stateOf ? stateOf(pane->machineId) : nullptr;
  const Agent* agent = machine && agentId ? machine->agent(*agentId) : nullptr;
  if (!agent || isInternalLaunchCorvane(agent->wyl)) return std::nullopt;
  std::optional<AgentProject> project = machine->projectOf(agent->id);
  if (!project || project->cwd.empty() || isInternalLaunchFolder(project->cwd)) return std::nullopt;
  return WorkingProject{project->cwd, pane->machineId};
}

}  // namespace corvane
