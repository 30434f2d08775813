#include "app/screens/cloud_chat_binding.h"

#include "app/shortcuts/terminal_name_prompt.h"
#include "app/state/agents_state.h"

namespace corvane {

CloudChatHost cloudChatHostOf(AgentsState& agents) {
  AgentsState* a = &agents;
  return CloudChatHost{
      .readTranscript = [a](std::string machineId, std::string agentId,
                            int64_t after) { return a->readCloudTranscript(std::move(machineId), std::move(agentId), after); },
      .send = [a](std::string machineId, std::string agentId,
                  std::string text) { return a->sendCloudMessage(std::move(machineId), std::move(agentId), std::move(text)); },
      .question = [a](const std::string& machineId, const std::string& agentId) -> std::optional<std::vector<std::string>> {
        std::optional<PendingQuestion> q = a->questionFor(machineId, agentId);
        if (!q) return std::nullopt;
        return q->options;
      },
      .rename =
          [a](ui::BuildContext& context, const std::string& machineId, const std::string& agentId,
              const std::string& name) {
            showAgentRenameDialog(context, {.machineName = a->machineName(machineId),
                                            .currentName = name,
                                            .pendingName = a->pendingAgentName(machineId, agentId),
                                            .rename = [a, machineId, agentId](std::string to) {
                                              return a->renameAgent(machineId, agentId, std::move(to));
                                            }})
                .ignore();
          },
      .registerScroll =
          [a](const std::string& machineId, const std::string& agentId,
              std::function<void(int64_t, int64_t, int64_t)> handler) {
            return a->registerCloudScroll(machineId, agentId, std::move(handler));
          },
  };
}

}  // namespace corvane
