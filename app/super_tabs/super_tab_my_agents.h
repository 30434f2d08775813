// The person's own agents of a Swarm, and whether an agent is a project
// manager.
//
//   for (const auto& agent : superTabMyAgents(snapshot, "p1")) ...
#pragma once

#include <string_view>
#include <vector>

#include "app/super_tabs/super_tab_snapshot.h"

namespace corvane {

// The person's agents: buddies first, then the others, each by display
// name in lower case. `myAgent` decides when given; otherwise the agent
// is the person's contribution and no other person's buddy.
std::vector<SuperTabAgent> superTabMyAgents(const SuperTabSnapshot& snapshot, std::string_view personId);
// A "pm" kind, or without a kind, a project lead.
bool superTabAgentIsPm(const SuperTabSnapshot& snapshot, const SuperTabAgent& agent);

}  // namespace corvane
