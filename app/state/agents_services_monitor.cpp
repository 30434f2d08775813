// The monitor agent's view asks to focus its own assistant pane or to open
// one of the sessions it lists.
#include "app/state/agents_services.h"
#include "app/state/app_notifier.h"
#include "app/state/machine_state.h"
#include "app/state/machines_state.h"
#include "app/state/workspace_state.h"

namespace corvane {

namespace json = boost::json;

bool AgentsServices::activeTabHolds(const TerminalPanePtr& pane) const {
  WorkspaceState* w = workspace();
  if (!w) return false;
  for (const TerminalPanePtr& p : w->activeSwarm().panes) {
    if (p == pane) return true;
  }
  return false;
}

bool AgentsServices::essentialExists(const std::string& entryId) const {
  if (WorkspaceState* w = workspace()) {
    for (const SwarmPtr& tab : w->swarms()) {
      for (const TerminalPanePtr& pane : tab->panes) {
        std::shared_ptr<AgentMachineState> state = machines_.agentState(pane->machineId);
        if (!state) continue;
        for (const Agent& a : state->agents()) {
          if (a.wyl == entryId && (a.id == pane->agentId || a.id == pane->ownerAgentId)) return true;
        }
      }
    }
  }
  auto* m = dynamic_cast<MachinesState*>(&app_.machinesFamily());
  MachineStateRef owned = m ? m->ownedActionMachine() : nullptr;
  if (!owned) return false;
  for (const Agent& a : owned->agents()) {
    if (a.wyl == entryId) return true;
  }
  return false;
}

EssentialCorvaneController* AgentsServices::essential(const std::string& entryId) {
  if (auto kept = essentials_.find(entryId); kept != essentials_.end()) return kept->second.get();
  const EssentialCorvane* entry = essentialFor(entryId);
  if (!entry) return nullptr;
  auto made = std::make_unique<EssentialCorvaneController>(app_, agents_, *entry);
  EssentialCorvaneController* opener = made.get();
  opener->preferredEngine = [this](const std::string& id) { return preferredEngine(id); };
  essentials_[entryId] = std::move(made);
  return opener;
}

Future<std::optional<std::string>> AgentsServices::handleCorvaneMonitorAction(TerminalPanePtr pane,
                                                                              json::object message) {
  WorkspaceState* w = workspace();
  const Agent* monitor = pane && pane->ownerAgentId ? agents_.agent(pane->machineId, *pane->ownerAgentId) : nullptr;
  if (!w || !pane || pane->kind != PaneKind::web || !monitor || monitor->wyl != std::string(kCorvaneMonitorId) ||
      !activeTabHolds(pane)) {
    co_return "This monitor is no longer active.";
  }
  const std::string monitorId = monitor->id;
  const json::value* action = message.if_contains("action");
  if (action && *action == json::value("assistant")) {
    Swarm& tab = w->activeSwarm();
    for (const TerminalPanePtr& p : tab.panes) {
      if (p->machineId != pane->machineId || p->agentId != monitorId || p->isViewer()) continue;
      tab.zoomedPaneId.reset();
      w->focusPane(p->id, true);
      app_.persistLayout();
      app_.familyChanged();
      co_return std::nullopt;
    }
    co_return "The assistant is unavailable.";
  }
  const json::value* machineValue = message.if_contains("machineId");
  const json::value* agentValue = message.if_contains("agentId");
  if (!action || *action != json::value("open") || !machineValue || !machineValue->is_string() || !agentValue ||
      !agentValue->is_string()) {
    co_return "Unknown monitor action.";
  }
  const std::string machineId(machineValue->get_string());
  const std::string agentId(agentValue->get_string());
  std::optional<AgentMachineFacts> target = machines_.facts(machineId);
  if (!target || target->shared || !target->connected) co_return "Connect the owning machine to open this session.";

  std::shared_ptr<AgentMachineState> targetState = machines_.agentState(machineId);
  std::shared_ptr<AgentMachineState> monitorState = machines_.agentState(pane->machineId);
  const int64_t epoch = app_.authWork();
  auto stillHere = [&] {
    return app_.authWork() == epoch && machines_.agentState(machineId) == targetState &&
           machines_.agentState(pane->machineId) == monitorState && activeTabHolds(pane);
  };
  auto reloading = guard(machines_.forceMachineReload(machineId));
  co_await reloading;
  if (!stillHere()) co_return std::nullopt;
  const auto* full = dynamic_cast<const MachineState*>(targetState.get());
  if ((full && full->isOffline()) || targetState->agentLoadError) {
    co_return "Reconnect the owning machine and refresh the monitor.";
  }
  const Agent* agent = targetState->agent(agentId);
  if (!agent) co_return "This session is no longer available. Refresh the monitor.";
  if (agent->isStopped()) {
    auto resuming = guard(agents_.resumeAgent(machineId, agentId));
    RestartAgentResult resumed = co_await resuming;
    if (resumed.message) co_return resumed.message;
    if (!stillHere()) co_return std::nullopt;
  } else if (!agent->terminalAvailable) {
    co_return "This session is not ready to open. Refresh the monitor.";
  }
  w = workspace();
  if (!w || w->revealAgentView(machineId, agentId)) co_return std::nullopt;
  w->newSwarm();
  auto adding = guard(w->addAgentToSwarm(machineId, agentId, w->activeSwarmId(), AttachIntent::person));
  co_await adding;
  co_return std::nullopt;
}

}  // namespace corvane
