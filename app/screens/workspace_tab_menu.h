// The rows of a workspace tab chip's context menu, from the tab actions its
// strip supplies.
//
//   for (const TabMenuRow& r : tabMenuRows(actions)) ...;
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/widgets/basic.h"

namespace corvane {

struct TabMenuActions {
  bool paused = false;
  std::function<void()> onRename{}, onTogglePause{}, onInvite{}, onShowMessages{}, onStopSharing{}, onMoveHere{},
      onLeave{};
};

struct TabMenuRow {
  std::string part;  // key part: "rename", "pause", …
  std::string text;
  std::function<void()> run;
};

// True when any row but rename has an action (rename alone gives no menu).
bool tabHasMenu(const TabMenuActions& a);
std::vector<TabMenuRow> tabMenuRows(const TabMenuActions& a);
// The rows as menu items keyed "tab-menu:<part>:<tabId>".
std::vector<ui::ViewPtr> tabMenuItems(const TabMenuActions& a, const std::string& tabId);

}  // namespace corvane
