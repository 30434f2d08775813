#include "app/screens/workspace_tab_menu.h"

#include "app/shared/app_menu_item.h"

namespace corvane {

bool tabHasMenu(const TabMenuActions& a) {
  return a.onTogglePause || a.onInvite || a.onShowMessages || a.onStopSharing || a.onMoveHere || a.onLeave;
}

std::vector<TabMenuRow> tabMenuRows(const TabMenuActions& a) {
  std::vector<TabMenuRow> rows;
  // Rename goes with the pause row, and needs its own action to do anything.
  if (a.onTogglePause && a.onRename) rows.push_back({"rename", "Rename Tab…", a.onRename});
  if (a.onTogglePause) rows.push_back({"pause", a.paused ? "Resume new work" : "Pause new work", a.onTogglePause});
  if (a.onInvite) rows.push_back({"invite", "Invite People…", a.onInvite});
  if (a.onShowMessages) rows.push_back({"messages", "Show Agent Messages", a.onShowMessages});
  if (a.onStopSharing) rows.push_back({"stop", "Stop Sharing Tab", a.onStopSharing});
  if (a.onMoveHere) rows.push_back({"move", "Move Here", a.onMoveHere});
  if (a.onLeave) rows.push_back({"leave", "Leave Tab", a.onLeave});
  return rows;
}

std::vector<ui::ViewPtr> tabMenuItems(const TabMenuActions& a, const std::string& tabId) {
  std::vector<ui::ViewPtr> items;
  for (TabMenuRow& r : tabMenuRows(a)) {
    items.push_back(ui::make<AppMenuItem>({.label = r.text, .onTap = r.run, .key = ui::Key("tab-menu:" + r.part + ":" + tabId)}));
  }
  return items;
}

}  // namespace corvane
