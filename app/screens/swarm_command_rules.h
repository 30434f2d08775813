// Whether a command of the workspace screen may run now: the single gate
// for key bindings, the palette's command list and the menu bar. The
// facts are read from the state when asked; the rule has no state.
//
//   SwarmCommandFacts f = swarmCommandFacts(workspace, source);
//   f.commands = &map;
//   if (canExecuteSwarmCommand(f, "pane.resize")) ...
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/swarm_commands.h"
#include "app/screens/workspace_pane_context.h"
#include "app/state/agent_messages_access.h"
#include "app/state/workspace_state.h"

namespace corvane {

// What the shared-tab menu says of the active tab.
struct SharedTabMenuFacts {
  bool canInvite = false;
  bool shared = false;
  bool ownedByMe = false;
  bool canMoveHere = false;
};

struct SwarmCommandFacts {
  const SwarmCommandMap* commands = nullptr;
  // The screen: its route is on top, no dialog of its own, no spoken task.
  bool routeCurrent = true;
  bool dialogOpen = false;
  bool taskPaletteOpen = false;
  bool keymapHasFileStore = false;
  bool learningActive = false;
  bool canStepBack = false;
  bool canStepForward = false;
  // Agent messages and shared tabs of the active tab.
  std::optional<LeaderAction> focusedLeaderAction;
  bool tabActivityOffered = false;
  bool agentMessagesOffered = false;
  std::optional<SharedTabMenuFacts> sharedTabMenu;
  // The focused pane, its machine state and its context.
  TerminalPanePtr focusedPane;
  MachineStateRef machine;
  std::optional<WorkspacePaneContext> context;
  // The active tab and the tabs of the machine profile.
  int profileTabs = 0;
  bool canReopen = false;
  int paneCount = 0;
  bool zoomed = false;
  bool utilityTab = false;
  bool boundOrchestrator = false;
  std::vector<std::string> arrangementKeys;
  std::function<bool(PaneResizeAxis axis)> canSplit;
};

// The workspace's part of the facts (tabs, panes, splits, the focused
// pane and its machine and context); the screen adds its own.
SwarmCommandFacts swarmCommandFacts(WorkspaceState& workspace, const PaneContextSource& source);

bool canExecuteSwarmCommand(const SwarmCommandFacts& facts, const std::string& id);

// The focused pane's agent as its machine lists it (not a viewer's owner).
const Agent* focusedListedAgent(const SwarmCommandFacts& facts);

}  // namespace corvane
