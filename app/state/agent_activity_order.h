// The ordering of one agent's activity reports: per epoch by revision, and a
// report of an epoch that another epoch replaced is never taken again, so a
// late or repeated report cannot overwrite a newer one.
//
//   AgentActivityOrder order;
//   if (order.accept(report)) apply(report);
//   bool stale = order.isOlder(agent.activity->epoch, agent.activity->revision);
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "app/core/agent.h"

namespace corvane {

struct AgentActivityOrder {
  std::optional<AgentActivity> latest;
  std::set<std::string> retiredEpochs;

  // Takes the report when it is newer than every one taken before.
  bool accept(const AgentActivity& report);
  // A report of a retired epoch, or of the latest epoch with a lower revision.
  bool isOlder(const std::string& epoch, int64_t revision) const;
};

}  // namespace corvane
