// The Store tab and the other utility tabs of the workspace.
#include "app/state/workspace_state.h"

namespace corvane {

bool WorkspaceState::storeTabActive() const { return activeSwarm().kind == kStoreTabKind; }

void WorkspaceState::showStoreTab() { showUtilityTab(kStoreTabKind, kStoreTabName, false); }

void WorkspaceState::showDevicesTab() { showUtilityTab(kDevicesTabKind, kDevicesTabName, false); }

void WorkspaceState::showUtilityTab(const std::string& kind, const std::string& name, bool endNewTabPage) {
  for (const SwarmPtr& tab : swarms_) {
    if (tab->kind == kind) {
      selectSwarm(tab->id);
      return;
    }
  }
  Swarm& active = activeSwarm();
  if (active.isEmptyStarter() && !active.isUtility()) {
    active.kind = kind;
    active.name = name;
    active.nameIsCustom = false;
    if (endNewTabPage) active.isNewTabPage = false;
    swarmDrafts_.erase(active.id);
    persistLayout();
    notify();
    return;
  }
  auto tab = std::make_shared<Swarm>(takeDefaultTabId(), kind, false, name);
  swarms_.push_back(tab);
  selectSwarm(tab->id);
}

}  // namespace corvane
