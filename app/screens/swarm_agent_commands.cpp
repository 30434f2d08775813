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

std::variant<FocusedAgentTarget, std::string> focusedAgentTarget(const AgentCommandHost& host, const char* focusText) {
  TerminalPanePtr pane = host.workspace ? host.workspace->focusedPane() : nullptr;
  MachineStateRef machine = pane && host.stateOf ? host.stateOf(pane->machineId) : nullptr;
  const Agent* agent = machine && pane->agentId ? machine->agent(*pane->agentId) : nullptr;
  if (!pane || !agent) return std::string(focusText);
  if (machine->machine.shared) return std::string(kSharedCorvanesViewOnly);
  return FocusedAgentTarget{pane, machine, agent->id};
}

Future<void> cloneFocusedAgent(AgentCommandHost host) {
  std::variant<FocusedAgentTarget, std::string> target = focusedAgentTarget(host, kFocusPaneToClone);
  if (const std::string* refusal = std::get_if<std::string>(&target)) {
    say(host, *refusal);
    co_return;
  }
  if (!host.cloneAgent) co_return;
  const FocusedAgentTarget& t = std::get<FocusedAgentTarget>(target);
  Future<std::optional<std::string>> cloned =
      host.cloneAgent(t.pane->machineId, t.agentId, host.workspace->activeSwarm().id);
  std::optional<std::string> failure = co_await cloned;
  say(host, failure);
}

namespace {

Future<PromptRestartResult> promptResult(Future<RestartAgentResult> running) {
  RestartAgentResult r = co_await running;
  co_return PromptRestartResult{.message = r.message, .resumed = r.resumed, .retryable = r.retryable};
}

}  // namespace

AgentRestartHost agentRestartHost(AgentsState& agents, std::string machineId, std::string agentId,
                                  std::optional<std::string> machineName) {
  AgentsState* a = &agents;
  // The attempt the prompt last read; its restart and discard act on it.
  auto current = std::make_shared<std::shared_ptr<AgentRestartAttempt>>();
  AgentRestartHost h;
  h.machineName = std::move(machineName);
  h.attempt = [a, machineId, agentId, current] {
    std::shared_ptr<AgentRestartAttempt> attempt = a->restartAttempt(machineId, agentId);
    *current = attempt;
    PromptRestartAttempt p;
    if (attempt->agent) {
      p.name = attempt->agent->displayName();
      p.engine = attempt->agent->engine.value_or("");
    }
    p.sent = attempt->sent;
    if (attempt->request) p.inFlight = promptResult(*attempt->request);
    if (attempt->result)
      p.lastResult = PromptRestartResult{
          .message = attempt->result->message, .resumed = attempt->result->resumed, .retryable = attempt->result->retryable};
    return p;
  };
  h.restart = [a, machineId, agentId, current] { return promptResult(a->restartAgent(machineId, agentId, *current)); };
  h.discard = [a, machineId, agentId, current] { return a->discardRestartAttempt(machineId, agentId, *current); };
  return h;
}

}  // namespace corvane
