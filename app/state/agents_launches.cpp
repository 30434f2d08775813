// Held creations and launches: cancelling a creation the daemon holds, the
// re-reads of a machine while it holds an agent's launch, and the end of
// the launch claim of restored panes.
#include <algorithm>

#include "app/state/agent_json_fields.h"
#include "app/state/agents_state.h"

namespace corvane {

namespace {

constexpr Duration kFirstHeldReread = std::chrono::seconds(3);
constexpr Duration kLaunchClaim = std::chrono::seconds(300);

}  // namespace

std::string heldLaunchDetail(const Agent& agent) {
  const std::string reason =
      agent.launchDetail && !agent.launchDetail->empty() ? *agent.launchDetail : "Corvane is not starting it yet.";
  return reason + " It starts here when that clears; close this pane to cancel.";
}

Future<std::optional<std::string>> AgentsState::cancelAgentCreation(std::shared_ptr<AgentCreationAttempt> attempt) {
  if (!attempt->submitted || !attempt->holdDetail || attempt->cancelling || attempt->running) {
    co_return "Check the request status before cancelling.";
  }
  if (!attempt->machineId || !facts(*attempt->machineId)) {
    co_return "The original machine is unavailable. The request is still saved.";
  }
  const std::string machineId = *attempt->machineId;
  attempt->cancelling = true;
  json::object reply;
  try {
    auto opening = guard(machines_.openConn(machineId));
    std::shared_ptr<MachineConn> conn = co_await opening;
    json::object payload{{"creationId", attempt->creationId}};
    auto asking = guard(conn->request("agent_create_cancel", std::move(payload), std::chrono::seconds(10)));
    reply = co_await asking;
  } catch (...) {
    // Never cancelled locally: the daemon may still start it.
    attempt->cancelling = false;
    co_return "Cancellation is not confirmed. Check status before starting another.";
  }
  attempt->cancelling = false;
  if (jsonText(reply, "creationId") != attempt->creationId || jsonText(reply, "state") != "cancelled") {
    co_return "The request may already be starting. Check status before starting another.";
  }
  attempt->complete("Creation cancelled.");
  openCreations_.erase(attempt);
  attempt->cancelling = true;
  auto discarding = guard(discardCancelledWorktree(attempt));
  co_await discarding;
  attempt->cancelling = false;
  co_return std::nullopt;
}

void AgentsState::watchHeldLaunches(const std::string& machineId) {
  if (heldLaunchRereads_.contains(machineId)) return;  // the re-read under way decides
  std::shared_ptr<AgentMachineState> state = stateOf(machineId);
  auto f = facts(machineId);
  const bool held = state && f && f->connected &&
                    std::any_of(state->agents().begin(), state->agents().end(),
                                [](const Agent& a) { return a.launchState == "held"; });
  if (!held) {
    stopHeldLaunchWatch(machineId);
    return;
  }
  if (n_.appActive && !n_.appActive()) return;
  if (auto it = heldLaunchWatches_.find(machineId); it != heldLaunchWatches_.end() && it->second.isActive()) return;
  auto counted = heldLaunchAttempts_.find(machineId);
  const int n = counted == heldLaunchAttempts_.end() ? 0 : counted->second;
  const int factor = std::min(1 << std::min(n, 4), 10);
  heldLaunchWatches_[machineId] =
      startTimer(kFirstHeldReread * factor, [this, machineId] { rereadHeldLaunches(machineId).ignore(); });
}

Future<void> AgentsState::rereadHeldLaunches(std::string machineId) {
  std::shared_ptr<AgentMachineState> state = stateOf(machineId);
  if (!state) {
    heldLaunchAttempts_.erase(machineId);
    co_return;
  }
  const int64_t revision = state->agentsRevision;
  auto counted = heldLaunchAttempts_.find(machineId);
  const int n = counted == heldLaunchAttempts_.end() ? 0 : counted->second;
  heldLaunchRereads_.insert(machineId);
  auto syncing = guard(syncAgentsIfChanged(machineId));
  co_await syncing;
  heldLaunchRereads_.erase(machineId);
  if (auto it = heldLaunchWatches_.find(machineId); it != heldLaunchWatches_.end() && !it->second.isActive()) {
    heldLaunchWatches_.erase(it);
  }
  if (stateOf(machineId) != state) co_return;
  heldLaunchAttempts_[machineId] = state->agentsRevision == revision ? n + 1 : 0;
  watchHeldLaunches(machineId);
}

bool AgentsState::heldLaunchWatched(const std::string& machineId) const {
  auto it = heldLaunchWatches_.find(machineId);
  return it != heldLaunchWatches_.end() && it->second.isActive();
}

void AgentsState::stopHeldLaunchWatch(const std::string& machineId) {
  heldLaunchAttempts_.erase(machineId);
  auto it = heldLaunchWatches_.find(machineId);
  if (it == heldLaunchWatches_.end()) return;
  Timer doomed = std::move(it->second);
  heldLaunchWatches_.erase(it);
  doomed.cancel();
}

void AgentsState::armLaunchClaimExpiry() {
  launchClaimExpiry_.cancel();
  launchClaimExpiry_ = startTimer(kLaunchClaim, [this] {
    if (n_.expireLaunchClaim) n_.expireLaunchClaim();
  });
}

}  // namespace corvane
