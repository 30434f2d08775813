#include "app/state/terminal_pane.h"

#include <atomic>

namespace corvane {

namespace {
std::atomic<uint64_t> nextViewKey{1};
}  // namespace

TerminalPane::TerminalPane(int id, std::string machineId, std::optional<std::string> agentId, PaneKind kind)
    : id(id), machineId(std::move(machineId)), agentId(std::move(agentId)), kind(kind), viewKey(nextViewKey++) {}

bool TerminalPane::viewsAgent(const std::string& machine, const std::optional<std::string>& agent) const {
  return (kind == PaneKind::web || kind == PaneKind::finder) && agent && this->machineId == machine &&
         ownerAgentId == agent;
}

}  // namespace corvane
