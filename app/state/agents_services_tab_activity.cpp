#include "app/state/agents_services.h"
#include "app/state/app_notifier.h"
#include "app/state/workspace_state.h"

namespace corvane {

std::unique_ptr<TabActivitySidebarState> AgentsServices::makeTabActivitySidebar(std::string tabId) {
  TabActivitySidebarState::Host host;
  host.readActivity = [this](std::string id) { return messages_.tabActivity().read(std::move(id)); };
  host.panes = [this](const std::string& deskTabId) {
    std::vector<TabPaneAgent> out;
    WorkspaceState* w = workspace();
    SwarmPtr tab = w ? w->swarmById(deskTabId) : nullptr;
    if (!tab) return out;
    for (const TerminalPanePtr& pane : tab->panes) {
      if (pane->showsAgent()) out.push_back({pane->machineId, *pane->agentId, pane->id});
    }
    return out;
  };
  host.working = [this](const std::string& machineId, const std::string& agentId) {
    std::shared_ptr<AgentMachineState> state = agents_.stateOf(machineId);
    return state && state->processingAgents.contains(agentId);
  };
  host.app = &app_;
  host.foreground = &app_.foreground();
  return std::make_unique<TabActivitySidebarState>(std::move(host), std::move(tabId));
}

}  // namespace corvane
