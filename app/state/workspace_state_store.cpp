// The Store tab of the workspace.
#include "app/state/workspace_state.h"

namespace corvane {

bool WorkspaceState::storeTabActive() const { return activeSwarm().kind == kStoreTabKind; }

void WorkspaceState::showStoreTab() {
  for (const SwarmPtr& tab : swarms_) {
    if (tab->kind == kStoreTabKind) {
      selectSwarm(tab->id);
      return;
    }
  }
  Swarm& active = activeSwarm();
  if (active.isEmptyStarter()) {
    active.kind = kStoreTabKind;
    active.name = kStoreTabName;
    active.nameIsCustom = false;
    swarmDrafts_.erase(active.id);
    persistLayout();
    notify();
    return;
  }
  auto tab = std::make_shared<Swarm>(takeDefaultTabId(), kStoreTabKind, false, kStoreTabName);
  swarms_.push_back(tab);
  selectSwarm(tab->id);
}

}  // namespace corvane
