// The built-in table of every command a user can reach by keyboard, in
// the fixed order the defaults, the browser and the lessons walk.
//
//   const CorvaneCommand* c = corvaneCommandById("pane.zoom");
//   if (corvaneCommandActive("app.daemon")) run();
//
// Default keys are portable: "cmd" stands for the primary modifier and
// becomes Windows keys in default_bindings.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shortcuts/key_stroke.h"
#include "ui/foundation/change_notifier.h"

namespace corvane {

enum class ShortcutGroup { navigate, panes, actions };

enum class ShortcutAction {
  newSwarm, closeSwarm, reopenClosedSwarm, showHistory, renameSwarm, nextSwarm, previousSwarm,
  showSettings, toggleRail, nextAgent, previousAgent, focusPaneLeft, focusPaneRight,
  focusPaneAbove, focusPaneBelow, movePaneLeft, movePaneRight, movePaneUp, movePaneDown,
  movePaneToTab, lastPane, zoomPane, showAttention, findTerminal, findNext, findPrevious,
  addAgent, closePane, newAgent, newTerminal, cloneAgent, restartAgent, shareAgent, routeTask,
  orchestrate, reload, showLayout, pinPane, showShortcuts, showDebug,
};

struct CorvaneCommand {
  std::string id;
  std::string title;
  ShortcutGroup group = ShortcutGroup::actions;
  std::vector<std::string> defaultKeys;
  std::vector<std::string> searchTerms;
  std::optional<ShortcutAction> action;
  std::optional<std::string> menuAction;
  KeymapContext context = KeymapContext::workspace;
  bool repeatable = false;
  bool hiddenFromSearch = false;
  bool daemonOnly = false;
};

// The 163 commands in table order.
const std::vector<CorvaneCommand>& corvaneCommands();
// Null for an id that is not in the table.
const CorvaneCommand* corvaneCommandById(std::string_view id);
std::vector<std::string> corvaneCommandIds();

// Whether the daemons are switched on; the main screen sets it.
ValueNotifier<bool>& daemonCommandsActive();
// True for an unknown id or a command that is not daemon-only; otherwise
// the daemon switch's value now.
bool corvaneCommandActive(std::string_view id);

}  // namespace corvane
