#include "app/state/agent_selection.h"

#include "app/state/terminal_pane.h"
#include "app/terminal/terminal_session.h"

namespace corvane {

Future<void> selectAgent(WorkspaceState& workspace, AgentMachineState* state, std::string machineId,
                         std::string agentId) {
  TerminalPanePtr pane = workspace.paneOfAgent(machineId, agentId);
  if (!pane) return workspace.addAgentToSwarm(std::move(machineId), std::move(agentId));
  if (state) state->paneAgentId = agentId;
  workspace.focusPane(pane->id);  // selects the pane's machine
  if (!pane->session) return workspace.attachSession(pane);
  const TerminalSessionStatus status = pane->session->status();
  const bool busy = status == TerminalSessionStatus::opening || status == TerminalSessionStatus::controlling ||
                    status == TerminalSessionStatus::resyncing;
  if (busy && !pane->session->options().readOnly) return readyVoid();
  if (!workspace.canAttachPane(*pane)) return readyVoid();
  return pane->session->reopen(true);
}

std::optional<std::string> tabShowingAgent(const WorkspaceState& workspace, const std::string& machineId,
                                           const std::string& agentId) {
  for (const SwarmPtr& tab : workspace.swarms()) {
    for (const TerminalPanePtr& pane : tab->panes) {
      if (pane->machineId == machineId && pane->agentId == agentId) return tab->id;
    }
  }
  return std::nullopt;
}

}  // namespace corvane
