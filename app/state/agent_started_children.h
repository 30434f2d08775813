// Agents that another agent started (the child names its parent): when one
// is first reported while the user works, it opens beside its parent's pane.
//
//   if (auto at = startedChildPlacement(child, machineId, clock.wallNow(), workspace.swarms())) {
//     place(child, at->tabId, at->parentPaneId);
//   }
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/core/agent.h"
#include "app/state/swarm.h"

namespace corvane {

// Names another agent as its parent, runs with a terminal, and did not fail
// to launch.
bool startedChildLive(const Agent& agent);

struct StartedChildPlacement {
  std::string tabId;
  int parentPaneId = 0;
};

// The first corvane tab with room that shows the parent, for a live child
// at most 300 s old that no tab shows yet.
std::optional<StartedChildPlacement> startedChildPlacement(const Agent& agent, const std::string& machineId,
                                                           WallTime now, const std::vector<SwarmPtr>& tabs);

}  // namespace corvane
