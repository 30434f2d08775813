// Commands of the workspace screen that start work from the focused pane:
// a new terminal on the pane's machine (else this computer, else the first
// machine) in the folder of a pane of the tab, and a clone of the focused
// agent. Failures come back as the text to show.
//
//   co_await newTerminal(host);
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <variant>

#include "app/shortcuts/agent_restart_prompt.h"
#include "app/state/agents_state.h"
#include "app/state/machine_state.h"
#include "app/state/workspace_state.h"
#include "ui/foundation/future.h"

namespace corvane {

inline constexpr char kFocusPaneToClone[] = "Focus a corvane pane to clone it.";
inline constexpr char kFocusPaneToRestart[] = "Focus a corvane pane to restart it.";
inline constexpr char kSharedCorvanesViewOnly[] = "Shared corvanes are view-only.";

struct AgentCommandHost {
  WorkspaceState* workspace = nullptr;
  std::function<MachineStateRef(const std::string& machineId)> stateOf;
  // The machines in table order.
  std::function<std::vector<MachineStateRef>()> machines;
  std::function<Future<std::optional<std::string>>(AgentsState::CreateAgentArgs args)> createAgent;
  std::function<Future<std::optional<std::string>>(std::string machineId, std::string agentId, std::string tabId)>
      cloneAgent;
  std::function<void()> openMachines;
  // A short message at the bottom of the window (none while unmounted).
  std::function<void(const std::string& text)> showMessage;
};

// The folder a new terminal on `machine` opens in: the focused pane's
// project folder, else the first one among the tab's panes, else none.
std::optional<std::string> newTerminalFolder(const MachineState& machine, const TerminalPanePtr& focused,
                                             const std::vector<TerminalPanePtr>& tabPanes);

// The focused pane's agent on a known machine of the account's own, or
// the text that refuses: `focusText` without a focused agent, the
// view-only text on a shared machine.
struct FocusedAgentTarget {
  TerminalPanePtr pane;
  MachineStateRef machine;
  std::string agentId;
};
std::variant<FocusedAgentTarget, std::string> focusedAgentTarget(const AgentCommandHost& host, const char* focusText);

// The restart prompt's view of the agent's restart attempt in `agents`.
AgentRestartHost agentRestartHost(AgentsState& agents, std::string machineId, std::string agentId,
                                  std::optional<std::string> machineName);

Future<void> newTerminal(AgentCommandHost host);
Future<void> cloneFocusedAgent(AgentCommandHost host);

}  // namespace corvane
