#include "app/core/agent_prefetch.h"

namespace corvane {

void AgentPrefetch::start() {}

std::optional<Future<void>> AgentPrefetch::waitFor(const std::string& engine, bool /*waitsForDownload*/) const {
  auto task = downloads_.find(engine);
  if (task == downloads_.end() || !startedAt_.count(engine) || finished_.count(engine)) return std::nullopt;
  return task->second;
}

}  // namespace corvane
