#include "app/state/agent_message_tabs.h"

#include <algorithm>
#include <set>

#include "app/state/task_route_decision.h"

namespace corvane {

namespace {

// In the table and shared with the user, either way.
bool othersMachine(const AgentsMachines& machines, const std::string& machineId) {
  std::optional<AgentMachineFacts> f = machines.facts(machineId);
  return f && (f->shared || f->share.has_value());
}

}  // namespace

std::vector<std::string> agentMessageMembers(const Swarm& tab, const AgentsMachines& machines) {
  std::vector<std::string> members;
  auto add = [&](const std::string& id) {
    if (std::find(members.begin(), members.end(), id) == members.end()) members.push_back(id);
  };
  if (std::optional<std::string> local = localMachineId(machines)) add(*local);
  for (const TerminalPanePtr& pane : tab.panes) {
    if (!pane->showsAgent() || othersMachine(machines, pane->machineId)) continue;
    add(pane->machineId);
  }
  return members;
}

std::vector<std::string> agentMessageMachines(const Swarm& tab, const AgentsMachines& machines) {
  std::vector<std::string> out;
  for (const std::string& id : agentMessageMembers(tab, machines)) {
    std::optional<AgentMachineFacts> f = machines.facts(id);
    if (!f || f->shared || f->share || f->needsLink || f->nodeOnline == false || !f->connected) continue;
    out.push_back(id);
  }
  return out;
}

int messagingCorvanes(const Swarm& tab, const AgentsMachines& machines) {
  std::set<std::pair<std::string, std::string>> pairs;
  for (const TerminalPanePtr& pane : tab.panes) {
    if (!pane->showsAgent() || othersMachine(machines, pane->machineId)) continue;
    pairs.emplace(pane->machineId, *pane->agentId);
  }
  return static_cast<int>(pairs.size());
}

std::vector<RemoteMessageTab> agentMessagesRemoteTabs(const std::vector<SwarmPtr>& tabs,
                                                      const AgentsMachines& machines,
                                                      const std::function<bool(const std::string& tabId)>& offered) {
  std::vector<RemoteMessageTab> out;
  const std::optional<std::string> local = localMachineId(machines);
  for (const SwarmPtr& tab : tabs) {
    if (!offered || !offered(tab->id) || messagingCorvanes(*tab, machines) <= 1) continue;
    std::vector<std::string> ids = agentMessageMachines(*tab, machines);
    std::erase_if(ids, [&](const std::string& id) { return local && id == *local; });
    if (!ids.empty()) out.push_back({std::move(ids), tab->id});
  }
  return out;
}

}  // namespace corvane
