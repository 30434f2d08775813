#include "app/state/agent_activity_order.h"

namespace corvane {

bool AgentActivityOrder::accept(const AgentActivity& report) {
  if (retiredEpochs.contains(report.epoch)) return false;
  if (latest) {
    if (latest->epoch == report.epoch) {
      if (report.revision <= latest->revision) return false;
    } else {
      retiredEpochs.insert(latest->epoch);
    }
  }
  latest = report;
  return true;
}

bool AgentActivityOrder::isOlder(const std::string& epoch, int64_t revision) const {
  if (retiredEpochs.contains(epoch)) return true;
  return latest && latest->epoch == epoch && revision < latest->revision;
}

}  // namespace corvane
