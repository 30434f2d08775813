// Coding-memory connections to this computer's daemon, each bound to the
// sign-in, the user and the local endpoint it was opened under.
#include "app/state/agents_state.h"

namespace corvane {

std::shared_ptr<LocalCodingMemoryConnection> AgentsState::openCodingMemoryConnection() {
  if (isViewer()) return nullptr;
  std::erase_if(memoryConnections_, [](const auto& entry) { return entry.second.expired(); });
  std::optional<LocalCliEndpoint> endpoint;
  std::string machineId;
  for (const auto& s : machines_.agentStates()) {
    if ((endpoint = machines_.localEndpointOf(s->machineId))) {
      machineId = s->machineId;
      break;
    }
  }
  if (!endpoint) return nullptr;
  const int64_t generation = authWork();
  auto userId = [this] { return n_.currentUserId ? n_.currentUserId() : std::nullopt; };
  const std::optional<std::string> user = userId();
  auto holds = guard(
      [this, generation, user, userId, machineId, uri = endpoint->wsUri, version = endpoint->protocolVersion] {
        if (authWork() != generation || userId() != user) return false;
        std::optional<LocalCliEndpoint> now = machines_.localEndpointOf(machineId);
        return now && now->wsUri == uri && now->protocolVersion == version;
      },
      false);
  const uint64_t key = nextMemoryKey_++;
  auto connection = std::make_shared<LocalCodingMemoryConnection>(
      *endpoint, holds, machines_.localTransport(), machineId, guard([this, key] { memoryConnections_.erase(key); }));
  memoryConnections_[key] = connection;
  return connection;
}

void AgentsState::closeOwnerMemories() {
  auto open = std::move(memoryConnections_);
  memoryConnections_.clear();
  for (auto& [key, weak] : open)
    if (auto connection = weak.lock()) connection->invalidate();
}

}  // namespace corvane
