// Which machines take part in the agent messages of a workspace tab: its
// members (this computer, then the machines its panes show agents of, not
// machines shared with the user), those members that can be reached now,
// how many distinct agents message in it, and the tabs whose messages live
// on other machines, which the remote watch polls.
//
//   std::vector<std::string> ids = agentMessageMachines(tab, machines);
//   auto remote = agentMessagesRemoteTabs(tabs, machines, offered);
//
// Pure functions over the tab and the machine table.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/state/agents_machines.h"
#include "app/state/swarm.h"

namespace corvane {

// In insertion order, without repeats; machines not in the table are kept.
std::vector<std::string> agentMessageMembers(const Swarm& tab, const AgentsMachines& machines);
// The members in the table that are the user's own, linked, online and connected.
std::vector<std::string> agentMessageMachines(const Swarm& tab, const AgentsMachines& machines);
// Distinct (machine, agent) pairs of panes that show an agent, not on a
// machine shared with the user.
int messagingCorvanes(const Swarm& tab, const AgentsMachines& machines);

struct RemoteMessageTab {
  std::vector<std::string> machineIds = {};
  std::string tabId = {};
  bool operator==(const RemoteMessageTab&) const = default;
};
// Tabs offered agent messages with more than one messaging agent, with
// their reachable machines other than this computer's (when any).
std::vector<RemoteMessageTab> agentMessagesRemoteTabs(const std::vector<SwarmPtr>& tabs,
                                                      const AgentsMachines& machines,
                                                      const std::function<bool(const std::string& tabId)>& offered);

}  // namespace corvane
