#include "app/state/essential_corvane_controller.h"

#include "app/state/agent_selection.h"
#include "app/state/agents_state.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"
#include "app/state/workspace_state.h"

namespace corvane {

namespace {

MachinesState* essentialMachines(AppNotifier& app) { return dynamic_cast<MachinesState*>(&app.machinesFamily()); }
WorkspaceState* essentialWorkspace(AppNotifier& app) { return dynamic_cast<WorkspaceState*>(&app.workspaceFamily()); }

}  // namespace

Future<std::optional<std::string>> EssentialCorvaneController::open() {
  if (opening_) return *opening_;
  auto running = [](EssentialCorvaneController* self) -> Future<std::optional<std::string>> {
    auto opening = self->guard(self->run());
    std::optional<std::string> text = co_await opening;
    self->opening_.reset();
    co_return text;
  }(this);
  if (!running.isComplete()) opening_ = running;
  return running;
}

bool EssentialCorvaneController::current(const MachineStateRef& state) const {
  MachinesState* machines = essentialMachines(app_);
  return state && machines && machines->stateOf(state->machine.machineId) == state;
}

const Agent* EssentialCorvaneController::entryAgent(const MachineState& state) const {
  for (const Agent& a : state.agents()) {
    if (a.wyl == essential_.id) return &a;
  }
  return nullptr;
}

std::optional<EssentialCorvaneController::InTab> EssentialCorvaneController::inTab() const {
  WorkspaceState* w = essentialWorkspace(app_);
  MachinesState* machines = essentialMachines(app_);
  if (!w || !machines) return std::nullopt;
  for (const SwarmPtr& tab : w->swarms()) {
    for (const TerminalPanePtr& pane : tab->panes) {
      MachineStateRef state = machines->stateOf(pane->machineId);
      if (!state) continue;
      for (const Agent& a : state->agents()) {
        if (a.wyl == essential_.id && (a.id == pane->agentId || a.id == pane->ownerAgentId)) {
          return InTab{a, state, tab->id};
        }
      }
    }
  }
  return std::nullopt;
}

Future<std::optional<std::string>> EssentialCorvaneController::run() {
  if (auto shown = inTab()) {
    auto opening = openShown(std::move(*shown));
    co_return co_await opening;
  }
  MachinesState* machines = essentialMachines(app_);
  MachineStateRef owned = machines ? machines->ownedActionMachine() : nullptr;
  if (!owned) co_return "Connect a machine to open " + essential_.label + ".";
  if (owned != machine_) {
    machine_ = owned;
    attempt_.reset();
    folder_.reset();
  }
  auto opening = openOn(owned);
  co_return co_await opening;
}

Future<std::optional<std::string>> EssentialCorvaneController::openShown(InTab shown) {
  const std::string failed = "Could not open " + essential_.label + ". Try again.";
  try {
    if (WorkspaceState* w = essentialWorkspace(app_)) w->selectSwarm(shown.tabId);
    if (shown.agent.status == "stopped" && shown.machine->status == ConnectionStatus::connected) {
      auto resuming = guard(agents_.resumeAgent(shown.machine->machine.machineId, shown.agent.id));
      RestartAgentResult resumed = co_await resuming;
      if (!current(shown.machine)) co_return std::nullopt;
      if (resumed.message) co_return resumed.message;
    }
    if (WorkspaceState* w = essentialWorkspace(app_)) {
      const std::string machineId = shown.machine->machine.machineId;
      if (!w->viewerPaneShown(machineId, shown.agent.id)) {
        auto toggling = guard(w->toggleViewerPane(machineId, shown.agent.id));
        co_await toggling;
        if (!current(shown.machine)) co_return std::nullopt;
      }
      w->showCorvaneViewer(machineId, shown.agent.id);
    }
    co_return std::nullopt;
  } catch (...) {
  }
  co_return current(shown.machine) ? std::optional<std::string>(failed) : std::nullopt;
}

Future<std::optional<std::string>> EssentialCorvaneController::openOn(MachineStateRef machine) {
  const std::string machineId = machine->machine.machineId;
  const std::string failed = "Could not open " + essential_.label + ". Try again.";
  MachinesState* machines = essentialMachines(app_);
  try {
    const Agent* agent = entryAgent(*machine);
    if (!agent) {
      auto probing = guard(machines->probeWyl(machineId));
      co_await probing;
      if (!current(machine)) co_return std::nullopt;
      if (!machine->wyl.find(essential_.id)) {
        auto installing = guard(machines->installWyl(machineId, essential_.id));
        std::optional<std::string> refused = co_await installing;
        if (!current(machine)) co_return std::nullopt;
        if (refused) co_return refused;
      }
      agent = entryAgent(*machine);
    }
    if (!agent) {
      if (attempt_ && !attempt_->submitted && !attempt_->agentId) attempt_.reset();
      if (!attempt_) attempt_ = std::make_shared<AgentCreationAttempt>(AgentCreationAttempt::Options{.background = true});
      if (!folder_) {
        folder_ = ProjectFolderRequest::generated(localTimeOf(Loop::current().clock().wallNow()), essential_.folder);
      }
      std::string engine = "opencode";
      std::optional<std::string> preferred;
      if (preferredEngine) {
        auto reading = guard(preferredEngine(essential_.id));
        preferred = co_await reading;
        if (!current(machine)) co_return std::nullopt;
      }
      if (preferred && !preferred->empty()) {
        engine = *preferred;
      } else {
        for (const WylEntry& entry : machine->wyl.entries()) {
          if (entry.id == essential_.id && !entry.engine.empty()) engine = entry.engine;
        }
      }
      AgentsState::CreateAgentArgs args;
      args.machineId = machineId;
      args.engine = engine;
      args.attempt = attempt_;
      args.wyl = essential_.id;
      args.name = essential_.label;
      if (engine == "opencode") args.prompt = essential_.prompt;
      args.projectFolder = folder_;
      auto creating = guard(agents_.createAgent(std::move(args)));
      std::optional<std::string> refused = co_await creating;
      if (!current(machine)) co_return std::nullopt;
      if (refused) co_return refused;
      agent = entryAgent(*machine);
    }
    if (!agent) co_return essential_.label + " is still starting. Try again in a moment.";
    const std::string agentId = agent->id;
    if (agent->status == "stopped") {
      auto resuming = guard(agents_.resumeAgent(machineId, agentId));
      RestartAgentResult resumed = co_await resuming;
      if (!current(machine)) co_return std::nullopt;
      if (resumed.message) co_return resumed.message;
    }
    WorkspaceState* w = essentialWorkspace(app_);
    if (!w) co_return failed;
    if (std::optional<std::string> shownIn = tabShowingAgent(*w, machineId, agentId)) {
      w->selectSwarm(*shownIn);
    } else {
      w->newSwarm({.name = essential_.label});
      auto placing = guard(w->assignAgentToPane(std::nullopt, machineId, agentId));
      co_await placing;
      if (!current(machine)) co_return std::nullopt;
    }
    // The toggle is not followed by the machine check: the viewer shows
    // whatever became of the machine meanwhile.
    if (!w->viewerPaneShown(machineId, agentId)) {
      auto toggling = guard(w->toggleViewerPane(machineId, agentId));
      co_await toggling;
    }
    w->showCorvaneViewer(machineId, agentId);
    co_return std::nullopt;
  } catch (...) {
  }
  co_return current(machine) ? std::optional<std::string>(failed) : std::nullopt;
}

}  // namespace corvane
