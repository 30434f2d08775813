// Coding-memory connections to this computer's daemon, each bound to the
// sign-in, the user and the local endpoint it was opened under.
#include "app/state/agents_state.h"

namespace corvane {

std::shared_ptr<LocalCodingMemoryConnection> AgentsState::openCodingMemoryConnection() {
  if (isViewer()) return nullptr;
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
  // The close callback finds its entry by the connection's address, known
  // once it exists.
  auto slot = std::make_shared<const LocalCodingMemoryConnection*>(nullptr);
  auto connection = std::make_shared<LocalCodingMemoryConnection>(
      *endpoint, holds, machines_.localTransport(), machineId,
      guard([this, slot] { memoryConnections_.erase(*slot); }));
  *slot = connection.get();
  memoryConnections_[connection.get()] = connection;
  return connection;
}

void AgentsState::closeOwnerMemories() {
  auto open = std::move(memoryConnections_);
  memoryConnections_.clear();
  for (auto& [key, weak] : open)
    if (auto connection = weak.lock()) connection->invalidate();
}

}  // namespace corvane
