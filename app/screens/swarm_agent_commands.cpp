#include "app/screens/swarm_agent_commands.h"

namespace corvane {

namespace {

std::optional<std::string> paneFolder(const MachineState& machine, const TerminalPanePtr& pane) {
  if (!pane || pane->machineId != machine.machineId || !pane->agentId || !machine.agent(*pane->agentId))
    return std::nullopt;
  if (std::optional<AgentProject> p = machine.projectOf(*pane->agentId)) return p->cwd;
  return std::nullopt;
}

void say(const AgentCommandHost& host, const std::optional<std::string>& text) {
  if (text && host.showMessage) host.showMessage(*text);
}

}  // namespace

std::optional<std::string> newTerminalFolder(const MachineState& machine, const TerminalPanePtr& focused,
                                             const std::vector<TerminalPanePtr>& tabPanes) {
  if (auto folder = paneFolder(machine, focused)) return folder;
  for (const TerminalPanePtr& pane : tabPanes)
    if (auto folder = paneFolder(machine, pane)) return folder;
  return std::nullopt;
}

Future<void> newTerminal(AgentCommandHost host) {
  WorkspaceState& ws = *host.workspace;
  if (ws.activeSwarm().isUtility()) ws.newSwarm();
  const std::string tabId = ws.activeSwarm().id;
  TerminalPanePtr focused = ws.focusedPane();
  MachineStateRef machine;
  if (focused) {
    machine = host.stateOf ? host.stateOf(focused->machineId) : nullptr;
  } else if (host.machines) {
    const std::vector<MachineStateRef> all = host.machines();
    for (const MachineStateRef& m : all)
      if (m && m->local()) {
        machine = m;
        break;
      }
    if (!machine && !all.empty()) machine = all.front();
  }
  if (!machine) {
    if (host.openMachines) host.openMachines();
    co_return;
  }
  if (!host.createAgent) co_return;
  // Built before the await: temporaries inside a co_await are not safe here.
  SwarmPtr tab = ws.swarmById(tabId);
  AgentsState::CreateAgentArgs args;
  args.machineId = machine->machineId;
  args.engine = "terminal";
  args.cwd = newTerminalFolder(*machine, focused, tab ? tab->panes : std::vector<TerminalPanePtr>{});
  args.bypassPermission = false;
  args.swarmId = tabId;
  Future<std::optional<std::string>> created = host.createAgent(std::move(args));
  std::optional<std::string> failure = co_await created;
  say(host, failure);
}

Future<void> cloneFocusedAgent(AgentCommandHost host) {
  WorkspaceState& ws = *host.workspace;
  TerminalPanePtr pane = ws.focusedPane();
  MachineStateRef machine = pane && host.stateOf ? host.stateOf(pane->machineId) : nullptr;
  const Agent* agent = machine && pane->agentId ? machine->agent(*pane->agentId) : nullptr;
  if (!pane || !agent) {
    say(host, kFocusPaneToClone);
    co_return;
  }
  if (!machine || machine->machine.shared) {
    say(host, kSharedCorvanesViewOnly);
    co_return;
  }
  if (!host.cloneAgent) co_return;
  Future<std::optional<std::string>> cloned = host.cloneAgent(pane->machineId, agent->id, ws.activeSwarm().id);
  std::optional<std::string> failure = co_await cloned;
  say(host, failure);
}

}  // namespace corvane
