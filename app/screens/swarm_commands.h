// The workspace screen's commands: one map from command id to what it
// runs, reached by key bindings, the palette, the menu bar and buttons.
// Rows of the keyboard command table reach it through their action, then
// come tab selection, pane focus and the fixed ids. Callbacks read the
// active tab and the focused pane when they run.
//
//   SwarmCommandMap map = swarmCommandMap(workspace, bodies);
//   if (const auto* run = map.find("pane.zoom")) (*run)();
//
// Bodies the screen has not got leave their ids in the map, running
// nothing.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/workspace_pane_context.h"
#include "app/shared/appearance_prefs_store.h"
#include "app/shortcuts/corvane_command.h"
#include "app/state/workspace_state.h"

namespace corvane {

// What the commands run beyond the workspace's own operations.
struct SwarmCommandBodies {
  std::function<void(bool superTab)> newTab;
  std::function<void(const std::string& tabId)> rename;
  std::function<void()> settings;
  std::function<void(int step)> stepHistory;
  std::function<void()> showHistory;
  std::function<void()> notifications;
  std::function<void()> addAgent;
  std::function<void()> newAgent;
  std::function<void()> newTerminal;
  std::function<void()> cloneAgent;
  std::function<void()> restartAgent;
  std::function<void()> shareAgent;
  std::function<void()> routeTask;
  std::function<void()> orchestrate;
  std::function<void()> retryMachines;
  std::function<void()> showLayout;
  std::function<void()> showMovePane;
  std::function<void()> showShortcuts;
  std::function<void()> showDebug;
  std::function<void()> showSearchCommands;
  std::function<void()> buddyChat;
  std::function<void(const std::string& tabId)> showAgentMessages;
  std::function<void()> toggleTabActivity;
  std::function<void()> toggleFocusedLeader;
  std::function<void(const std::string& tabId)> invitePeople;
  std::function<void(const std::string& tabId)> stopSharingTab;
  std::function<void(const std::string& tabId)> leaveTab;
  std::function<void(const std::string& tabId)> moveTabHere;
  std::function<void()> customize;
  std::function<void()> addPhone;
  std::function<void()> productFeedback;
  std::function<void()> openStore;
  std::function<void()> openCompanions;
  std::function<void()> talkToDaemon;
  std::function<void(bool stop)> editAgent;
  std::function<void(const WorkspacePaneContext& context)> showSessionWork;
  std::function<void(const std::string& machineId, const std::string& agentId)> deleteCorvane;
  std::function<void()> forkAgent;
  std::function<void()> toggleFocusedViewer;
  std::function<void()> openMachines;
  std::function<void()> manageMachines;
  std::function<void()> togglePaneModels;
  std::function<void()> toggleSessions;
  std::function<void()> toggleCorvaneControls;
  std::function<void()> toggleModelsControls;
  std::function<void()> addProject;
  std::function<void()> openKeyboardConfig;
  std::function<void()> startQuickStart;
  std::function<void()> practiceKeyboard;
  std::function<void()> pauseGuide;
  std::function<void(PaneResizeAxis axis)> splitAgent;
  // Where inactive-pane shading is kept; none: the process-wide store.
  AppearancePrefsStore* prefs = nullptr;
  // The focused pane's context now (none without a focused pane).
  std::function<std::optional<WorkspacePaneContext>()> paneContext;
};

// Ids in insertion order; adding an id again replaces its callback.
class SwarmCommandMap {
 public:
  void add(const std::string& id, std::function<void()> run);
  const std::function<void()>* find(const std::string& id) const;
  bool has(const std::string& id) const { return find(id) != nullptr; }
  const std::vector<std::string>& ids() const { return ids_; }
  std::size_t size() const { return ids_.size(); }

 private:
  std::vector<std::string> ids_;
  std::map<std::string, std::function<void()>> runs_;
};

// The table's actions and what each runs.
std::map<ShortcutAction, std::function<void()>> swarmActionHandlers(WorkspaceState& workspace,
                                                                     const SwarmCommandBodies& bodies);
SwarmCommandMap swarmCommandMap(WorkspaceState& workspace, const SwarmCommandBodies& bodies);

// Command ids the palette never lists ("pane.focus_1" to "pane.focus_9").
bool isPaneFocusCommand(const std::string& id);

}  // namespace corvane
