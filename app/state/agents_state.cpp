#include "app/state/agents_state.h"

#include "app/core/git_worktree.h"
#include "app/core/local_git_project.h"
#include "app/core/repository_clone.h"
#include "app/state/agent_started_children.h"
#include "app/state/agents_services.h"
#include "app/state/app_notifier.h"
#include "app/state/device_passages.h"
#include "app/state/terminal_pane.h"
#include "app/state/workspace_state.h"

namespace corvane {

namespace {

Future<ClonedProject> cloneLocalProject(GitHubRepository repository, std::string base) {
  auto job = std::make_shared<RepositoryClone>();
  auto running = job->run(std::move(repository), std::move(base));
  std::string folder = co_await running;
  co_return ClonedProject{folder, job->clonedVia()};
}

}  // namespace

AgentsState::AgentsState(AgentsMachines& machines, AgentsNeighbours neighbours)
    : machines_(machines), n_(std::move(neighbours)) {
  previews_.setFetch(
      [this](SessionPreviewKey key) -> Future<json::object> {  // a copy: the fetch outlives the call
        auto opening = machines_.openConn(key.machineId);
        std::shared_ptr<MachineConn> conn = co_await opening;
        json::object payload{{"agentId", key.agentId}, {"n", 3}};
        auto asking = conn->request("agent_recent", std::move(payload), std::chrono::seconds(6));
        co_return co_await asking;
      },
      [this](const SessionPreviewKey& key) {
        if (!machines_.hasPool()) return false;
        auto f = facts(key.machineId);
        if (!f || f->share || f->nodeOnline == false || f->needsLink || !f->connected) return false;
        auto s = machines_.agentState(key.machineId);
        if (!s) return false;
        for (const Agent& a : s->agents()) {
          if (a.id == key.agentId && a.sessionId == key.sessionId) return true;
        }
        return false;
      });
  machines_.attachAgents(this);
}

AgentsState::~AgentsState() {
  disposeOrchestrators();
  closeOwnerMemories();
  if (services_) services_->dispose();
  machines_.attachAgents(nullptr);
  previews_.dispose();
  dispose();
}

void AgentsState::attach(AppNotifier& app) {
  if (!services_) services_ = std::make_unique<AgentsServices>(*this, machines_, app);
  if (!n_.authWork) n_.authWork = [&app] { return app.authWork(); };
  if (!n_.notify) n_.notify = [&app] { app.familyChanged(); };
  if (!n_.showBanner) n_.showBanner = [&app](const std::string& text, bool isError) { app.showFamilyBanner(text, isError); };
  if (!n_.readLocalGitProject) {
    n_.readLocalGitProject = [](const std::string& folder, bool refresh) {
      return readLocalGitProject({}, folder, refresh);
    };
  }
  if (!n_.messagesChanged) {
    n_.messagesChanged = [this](const json::object& payload) {
      if (services_) services_->agentMessages().agentMessages().handleEvent(payload);
    };
  }
  if (!localPreparation.prepareGitProject) {
    localPreparation.prepareGitProject = [](const ProjectFolderRequest& request, std::string base) {
      return prepareGitProject({}, {.gitFolder = request.gitSource.value_or(""),
                                    .baseFolder = std::move(base),
                                    .branchName = request.branchName,
                                    .branchRef = request.branchRef,
                                    .existingBranch = request.existingBranch,
                                    .placeholder = request.placeholder,
                                    .worktree = request.worktree});
    };
  }
  if (!localPreparation.cloneRepository) {
    localPreparation.cloneRepository = [](const GitHubRepository& repository, std::string base) {
      return cloneLocalProject(repository, std::move(base));
    };
  }
  if (!n_.paneActionHint) {
    n_.paneActionHint = [&app](const std::string& text) {
      if (app.screenHooks().paneActionHint) app.screenHooks().paneActionHint(text);
    };
  }
  if (!n_.currentUserId) {
    n_.currentUserId = [&app]() -> std::optional<std::string> {
      return app.currentUser() ? app.currentUser()->id : std::nullopt;
    };
  }
  if (!n_.appActive) n_.appActive = [&app] { return app.visible().value(); };
  if (!n_.appResumed) n_.appResumed = [&app] { return app.inForeground(); };
  if (!n_.workFinished) n_.workFinished = [&app] { app.offerPhoneAfterWork().ignore(); };
  if (!n_.alertWhileAway) {
    n_.alertWhileAway = [&app](const AgentAlert& alert, bool terminalEngine, bool notListed) {
      app.noteRaisedAlert(alert, terminalEngine, notListed);
    };
  }
  if (!n_.expireLaunchClaim) {
    n_.expireLaunchClaim = [&app] {
      if (auto* workspace = dynamic_cast<WorkspaceState*>(&app.workspaceFamily())) workspace->expireLaunchClaim();
    };
  }
  if (!n_.openedThisRun) {
    n_.openedThisRun = [&app](const std::string& machineId, const std::string& agentId) {
      for (const auto& [m, a] : app.openedCorvanes()) {
        if (m == machineId && a == agentId) return true;
      }
      return false;
    };
  }
  if (!n_.placeStartedChild) {
    n_.placeStartedChild = [&app](const Agent& child, const std::string& machineId, WallTime now) {
      auto* workspace = dynamic_cast<WorkspaceState*>(&app.workspaceFamily());
      if (!workspace) return readyVoid();
      auto at = startedChildPlacement(child, machineId, now, workspace->swarms());
      if (!at) return readyVoid();
      AssignOptions beside;
      beside.swarmId = at->tabId;
      beside.besidePaneId = at->parentPaneId;
      beside.autoTile = true;
      beside.focus = false;
      beside.intent = AttachIntent::automatic;
      return workspace->assignAgentToPane(std::nullopt, machineId, child.id, std::move(beside));
    };
  }
  auto workspaceOf = [&app] { return dynamic_cast<WorkspaceState*>(&app.workspaceFamily()); };
  if (!n_.terminalFrame) {
    n_.terminalFrame = [workspaceOf](const std::string& machineId, const json::object& frame) {
      WorkspaceState* w = workspaceOf();
      return w ? w->handleTerminalEvent(machineId, frame) : readyVoid();
    };
  }
  if (!n_.attachPendingPanes) {
    n_.attachPendingPanes = [workspaceOf](const std::string& machineId) {
      if (WorkspaceState* w = workspaceOf()) w->attachPendingPanes(machineId, AttachIntent::automatic);
    };
  }
  if (!n_.detachAgentSessions) {
    n_.detachAgentSessions = [workspaceOf](const std::string& machineId, const std::string& agentId) {
      WorkspaceState* w = workspaceOf();
      return w ? w->detachAgentSessions(machineId, agentId) : Future<int>::ready(0);
    };
  }
  auto anyPane = [workspaceOf](const std::string& machineId, const std::optional<std::string>& agentId) {
    WorkspaceState* w = workspaceOf();
    if (!w) return false;
    for (const SwarmPtr& tab : w->swarms()) {
      for (const TerminalPanePtr& pane : tab->panes) {
        if (pane->machineId == machineId && (!agentId || pane->agentId == *agentId)) return true;
      }
    }
    return false;
  };
  if (!n_.paneShowsAgent) {
    n_.paneShowsAgent = [anyPane](const std::string& machineId, const std::string& agentId) {
      return anyPane(machineId, agentId);
    };
  }
  if (!n_.machineHasPanes) {
    n_.machineHasPanes = [anyPane](const std::string& machineId) { return anyPane(machineId, std::nullopt); };
  }
  if (!n_.focusedPaneAgent) {
    n_.focusedPaneAgent = [workspaceOf]() -> std::optional<std::pair<std::string, std::string>> {
      WorkspaceState* w = workspaceOf();
      TerminalPanePtr pane = w ? w->focusedPane() : nullptr;
      if (!pane || !pane->agentId) return std::nullopt;
      return std::pair(pane->machineId, *pane->agentId);
    };
  }
  if (!n_.deviceAnswer) {
    n_.deviceAnswer = [&app, workspaceOf](const std::string& machineId, const std::string& type,
                                          const json::object& payload) -> Future<std::optional<json::object>> {
      WorkspaceState* w = workspaceOf();
      if (type != "dial_selection" || !w) return Future<std::optional<json::object>>::ready(std::nullopt);
      return answerDevicePassage(*w, [&app] { return app.inForeground(); }, machineId, payload);
    };
  }
  if (!n_.selectedMachineId) {
    n_.selectedMachineId = [workspaceOf]() -> std::optional<std::string> {
      WorkspaceState* w = workspaceOf();
      return w ? w->selectedMachineId() : std::nullopt;
    };
  }
  if (!n_.addAgentToActiveTab) {
    n_.addAgentToActiveTab = [workspaceOf](const std::string& machineId, const std::string& agentId) {
      WorkspaceState* w = workspaceOf();
      return w ? w->addAgentToSwarm(machineId, agentId, std::nullopt, AttachIntent::automatic) : readyVoid();
    };
  }
  if (!n_.revealPreparedAgent) {
    n_.revealPreparedAgent = [this](const std::string& machineId, const std::string& agentId) {
      return openPreparedAgent(machineId, agentId);
    };
  }
  if (!n_.closeAgentPanes) {
    n_.closeAgentPanes = [workspaceOf](const std::string& machineId, const std::string& agentId) {
      WorkspaceState* w = workspaceOf();
      return w ? w->closeAgentPanes(machineId, agentId) : readyVoid();
    };
  }
  if (!n_.syncViewerPane) {
    n_.syncViewerPane = [workspaceOf](const std::string& machineId, const std::string& agentId) {
      if (WorkspaceState* w = workspaceOf()) w->syncViewerPane(machineId, agentId);
    };
  }
  if (!n_.handOverViews) {
    n_.handOverViews = [workspaceOf](const std::string& machineId, const std::string& agentId,
                                     const std::string& successor) {
      WorkspaceState* w = workspaceOf();
      return w ? w->handOverViews(machineId, agentId, successor) : readyVoid();
    };
  }
  if (!n_.handOverTerminal) {
    n_.handOverTerminal = [workspaceOf](const std::string& fromMachineId, const std::string& fromAgentId,
                                        const std::string& machineId, const std::string& agentId) {
      if (WorkspaceState* w = workspaceOf()) w->handoffTerminalPane(fromMachineId, fromAgentId, machineId, agentId).ignore();
    };
  }
  if (!n_.placeAgentPane) {
    n_.placeAgentPane = [&app](const std::string& machineId, const std::string& agentId,
                               const std::optional<std::string>& swarmId) {
      auto* workspace = dynamic_cast<WorkspaceState*>(&app.workspaceFamily());
      AssignOptions options;
      options.swarmId = swarmId;
      return workspace ? workspace->assignAgentToPane(std::nullopt, machineId, agentId, std::move(options))
                       : readyVoid();
    };
  }
}

std::shared_ptr<AgentMachineState> AgentsState::stateOf(const std::string& machineId) const {
  return machines_.agentState(machineId);
}

const Agent* AgentsState::agent(const std::string& machineId, const std::string& agentId) const {
  auto s = machines_.agentState(machineId);
  return s ? s->agent(agentId) : nullptr;
}

void AgentsState::machineReplaced(const std::string& machineId) {
  const std::string prefix = turnActivityKey(machineId, "");
  for (auto it = processingLeases_.lower_bound(prefix); it != processingLeases_.end();) {
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    it = processingLeases_.erase(it);
  }
  stopAgentSyncTimer(machineId);
}

bool AgentsState::machineWorkCurrent(int64_t generation, const AgentMachineState& state) const {
  if (generation != authWork()) return false;
  return machines_.agentState(state.machineId).get() == &state;
}

std::string AgentsState::machineName(const std::string& machineId) const {
  auto f = facts(machineId);
  return f ? f->displayName : machineId;
}

void AgentsState::clearSessionStores() {
  previews_.clear();
  if (services_) services_->clearStores();
}

void AgentsState::closeAttachmentSessions() {
  if (services_) services_->attachmentSessions().closeAll();
}

void AgentsState::clearPendingOperations() {
  if (services_) services_->clearPendingChanges();
  restartAttempts_.clear();
  forkAttempts_.clear();
  agentStops_.clear();
  agentPauses_.clear();
  agentRenames_.clear();
}

std::optional<std::string> AgentsState::firstMessage(const std::string& machineId, const std::string& agentId) const {
  auto it = firstMessages_.find({machineId, agentId});
  return it == firstMessages_.end() ? std::nullopt : std::optional(it->second);
}

}  // namespace corvane
