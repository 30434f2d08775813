// Marks of the corvanes opened in this run and the one-shot requests one
// screen leaves for another.
#include "app/state/app_notifier.h"

#include <algorithm>

#include "app/state/workspace_state.h"

namespace corvane {

namespace {

constexpr size_t kOpenedCorvanesLimit = 4096;

}  // namespace

void AppNotifier::rememberOpenedCorvane(const std::string& machineId, const std::string& agentId) {
  if (machineId.empty() || agentId.empty()) return;
  const std::pair<std::string, std::string> key{machineId, agentId};
  if (auto it = openedCorvaneIndex_.find(key); it != openedCorvaneIndex_.end()) {
    openedCorvanes_.erase(it->second);
    openedCorvaneIndex_.erase(it);
  }
  openedCorvaneIndex_[key] = openedCorvanes_.insert(openedCorvanes_.end(), key);
  if (openedCorvanes_.size() > kOpenedCorvanesLimit) {
    openedCorvaneIndex_.erase(openedCorvanes_.front());
    openedCorvanes_.pop_front();
  }
}

bool AppNotifier::hasOpenedCorvane(const std::string& machineId, const std::string& agentId) const {
  return openedCorvaneIndex_.count({machineId, agentId}) != 0;
}

void AppNotifier::forgetOpenedCorvanes() {
  openedCorvanes_.clear();
  openedCorvaneIndex_.clear();
}

void AppNotifier::noteOpenedInRun(const std::string& swarmId) {
  if (auto* w = dynamic_cast<WorkspaceState*>(workspace_.get())) {
    const auto& tabs = w->swarms();
    if (std::any_of(tabs.begin(), tabs.end(), [&](const SwarmPtr& t) { return t->superTabId == swarmId; })) return;
  }
  if (hiddenSwarmIds_ && hiddenSwarmIds_().count(swarmId)) return;
  openedInRun_.insert(swarmId);
}

std::string AppNotifier::takeNewCorvaneRequest() { return std::exchange(newCorvaneRequest_, std::string()); }

void AppNotifier::openStore(std::optional<std::string> corvane) {
  if (corvane) pendingStoreCorvane_ = *corvane;
  if (workspace_->storeTabActive()) {
    if (corvane) notify();
    return;
  }
  storeOpened_ = true;
  workspace_->showStoreTab();
  notify();
}

void AppNotifier::openDevices() {
  workspace_->showDevicesTab();
  notify();
}

}  // namespace corvane
