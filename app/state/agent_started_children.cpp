#include "app/state/agent_started_children.h"

#include "app/state/terminal_pane.h"

namespace corvane {

namespace {

constexpr auto kChildFreshFor = std::chrono::seconds(300);
constexpr std::size_t kTabPaneLimit = 64;

const TerminalPanePtr* paneShowing(const Swarm& tab, const std::string& machineId, const std::string& agentId) {
  for (const TerminalPanePtr& pane : tab.panes) {
    if (pane->machineId == machineId && pane->agentId == agentId) return &pane;
  }
  return nullptr;
}

}  // namespace

bool startedChildLive(const Agent& agent) {
  return agent.parentAgentId && *agent.parentAgentId != agent.id && agent.status != "stopped" &&
         agent.status != "offline" && agent.terminalAvailable && agent.launchState != "failed";
}

std::optional<StartedChildPlacement> startedChildPlacement(const Agent& agent, const std::string& machineId,
                                                           WallTime now, const std::vector<SwarmPtr>& tabs) {
  if (!startedChildLive(agent) || !agent.createdAt || now - *agent.createdAt > kChildFreshFor) return std::nullopt;
  for (const SwarmPtr& tab : tabs) {
    if (paneShowing(*tab, machineId, agent.id)) return std::nullopt;
  }
  for (const SwarmPtr& tab : tabs) {
    if (tab->kind != kCorvaneTabKind || tab->panes.size() >= kTabPaneLimit) continue;
    if (const TerminalPanePtr* parent = paneShowing(*tab, machineId, *agent.parentAgentId)) {
      return StartedChildPlacement{tab->id, (*parent)->id};
    }
  }
  return std::nullopt;
}

}  // namespace corvane
