// Restoring the saved layout, saving it after every change, and emptying
// the workspace.
#include <exception>
#include <map>

#include "app/core/json_rules.h"
#include "app/logging/app_log.h"
#include "app/state/workspace_state.h"

namespace corvane {

bool WorkspaceState::pristine(const std::string& notedActive) const {
  if (swarms_.size() != 1 || activeSwarm().id != notedActive) return false;
  return swarms_.front()->panes.empty();
}

Future<void> WorkspaceState::restorePaneLayout(bool claimOnAttach) {
  ++layoutRestoresRunning_;
  std::exception_ptr failure;
  try {
    auto reading = readPaneLayout(claimOnAttach);
    co_await reading;
  } catch (...) {
    failure = std::current_exception();
  }
  --layoutRestoresRunning_;
  if (failure) std::rethrow_exception(failure);
}

Future<void> WorkspaceState::readPaneLayout(bool claimOnAttach) {
  const std::string notedActive = activeSwarm().id;
  const int64_t generation = layoutGeneration_;
  const int64_t epoch = host().epoch();

  auto loadingProfile = store().loadMachineProfile();
  std::optional<std::string> profile = co_await loadingProfile;
  auto loadingDoc = store().loadSwarms();
  std::optional<boost::json::object> doc = co_await loadingDoc;
  std::vector<CorvaneRef> monitored;
  if (doc && !PaneLayoutStore::restorableFor(*doc, host().currentUserId())) {
    doc.reset();
  } else {
    auto loadingPairs = store().loadMonitorCorvanes(doc);
    monitored = co_await loadingPairs;
  }
  if (host().epoch() != epoch) co_return;
  auto loadingRoots = finderRoots().load();
  co_await loadingRoots;
  if (host().epoch() != epoch) co_return;
  machineProfile_ = profile;
  for (const auto& [machineId, agentId] : monitored) host().rememberOpenedCorvane(machineId, agentId);
  if (layoutGeneration_ != generation) {
    persistLayout();
    co_return;
  }

  std::vector<SwarmPtr> built;
  if (doc && pristine(notedActive)) {
    std::set<std::string> ids;
    std::set<std::string> singleKinds;
    std::map<CorvaneRef, TerminalPanePtr> panes;
    for (const boost::json::value& item : (*doc)["swarms"].as_array()) {
      std::optional<SavedTab> saved = readSavedTab(item, host().viewerDevice());
      if (!saved || ids.count(saved->tab->id)) continue;
      Swarm& tab = *saved->tab;
      if (tab.isUtility() && !singleKinds.insert(tab.kind).second) continue;
      ids.insert(tab.id);
      for (const PaneLayoutEntry& entry : saved->entries) {
        TerminalPanePtr& pane = panes[{entry.machineId, entry.agentId}];
        if (!pane) {
          pane = std::make_shared<TerminalPane>(nextPaneId_++, entry.machineId, entry.agentId);
          pane->composerVisible = entry.composerVisible;
          pane->claimOnAttach = claimOnAttach;
          pane->pinnedSlot = entry.pinnedSlot;
        }
        if (tab.holds(*pane)) continue;
        tab.panes.push_back(pane);
        if (entry.pinnedSlot) tab.pinnedSlots[pane->id] = *entry.pinnedSlot;
      }
      if (!tab.nameIsCustom && !tab.titleAgentId && !tab.panes.empty()) {
        tab.titleMachineId = tab.panes.front()->machineId;
        tab.titleAgentId = tab.panes.front()->agentId;
      }
      auto paneAt = [&](const std::optional<int64_t>& index) -> std::optional<int> {
        if (!index || static_cast<std::size_t>(*index) >= tab.panes.size()) return std::nullopt;
        return tab.panes[static_cast<std::size_t>(*index)]->id;
      };
      tab.focusedPaneId = paneAt(saved->focus);
      if (!tab.focusedPaneId && !tab.panes.empty()) tab.focusedPaneId = tab.panes.front()->id;
      tab.zoomedPaneId = paneAt(saved->zoom);
      tab.previousPaneId = paneAt(saved->previousFocus);
      built.push_back(saved->tab);
    }
  }

  if (!built.empty()) {
    const boost::json::string* activeId = json_rules::field(*doc, "activeId").if_string();
    std::vector<SwarmPtr> starters;
    for (const SwarmPtr& tab : built) {
      if (tab->isEmptyStarter() && !tab->isNewTabPage) starters.push_back(tab);
    }
    bool removedStarters = false;
    if (starters.size() >= 2) {
      SwarmPtr kept = starters.front();
      for (const SwarmPtr& tab : starters) {
        if (activeId && tab->id == *activeId) kept = tab;
      }
      std::erase_if(built, [&](const SwarmPtr& tab) {
        return tab != kept && std::find(starters.begin(), starters.end(), tab) != starters.end();
      });
      removedStarters = true;
    }
    swarms_ = std::move(built);
    const bool holdsSwarm =
        std::any_of(swarms_.begin(), swarms_.end(), [](const SwarmPtr& t) { return t->kind == kSuperTabKind; });
    if (holdsSwarm && superTabHosting_.enter) superTabHosting_.enter();
    activeSwarmId_ = activeId && swarmById(std::string(*activeId)) ? std::string(*activeId) : swarms_.front()->id;
    bool moved = ensureProfileFocus();
    while (swarmById("swarm-" + std::to_string(nextSwarmNumber_))) ++nextSwarmNumber_;
    if (removedStarters || moved) persistLayout();
    notify();
    co_return;
  }

  auto loadingPresets = store().loadPresets();
  std::map<int, PanePreset> presets = co_await loadingPresets;
  if (host().epoch() != epoch || layoutGeneration_ != generation || !pristine(notedActive)) co_return;
  auto loadingEntries = store().load();
  std::vector<PaneLayoutEntry> entries = co_await loadingEntries;
  if (host().epoch() != epoch || layoutGeneration_ != generation) co_return;
  Swarm& tab = activeSwarm();
  for (const auto& [count, preset] : presets) tab.presets[count] = preset;
  if (entries.empty()) {
    if (!tab.presets.empty()) notify();
    co_return;
  }
  for (const PaneLayoutEntry& entry : entries) {
    auto pane = std::make_shared<TerminalPane>(nextPaneId_++, entry.machineId, entry.agentId);
    pane->composerVisible = entry.composerVisible;
    pane->pinnedSlot = entry.pinnedSlot;
    tab.panes.push_back(pane);
    if (entry.pinnedSlot) tab.pinnedSlots[pane->id] = *entry.pinnedSlot;
  }
  settlePins(tab);
  tab.focusedPaneId = tab.panes.front()->id;
  notify();
}

void WorkspaceState::persistLayout() {
  ensureProfileFocus();
  for (const SwarmPtr& tab : swarms_) {
    for (const TerminalPanePtr& pane : tab->panes) {
      if (pane->agentId) host().rememberOpenedCorvane(pane->machineId, *pane->agentId);
    }
  }
  std::erase_if(swarmDrafts_, [&](const auto& entry) {
    SwarmPtr draft = swarmById(entry.first);
    return !(draft && draft->panes.empty() && draft->name == kNewTabName && draft->presets.empty());
  });
  ++layoutGeneration_;
  // The dial and the visible agents hear of the change here once they exist.
  if (desk_ && desk_->joined()) {
    freezeDeskLayouts();
    desk_->queueDiff();
  }
  host().requestLayoutWrite();
}

void WorkspaceState::saveLayout() {
  std::vector<SwarmPtr> saved;
  for (const SwarmPtr& tab : swarms_) {
    if (!isDraftSwarm(tab->id)) saved.push_back(tab);
  }
  if (saved.empty()) return;
  std::string reference = activeSwarm().id;
  if (isDraftSwarm(reference)) {
    if (auto origin = swarmDrafts_.find(reference); origin != swarmDrafts_.end()) reference = origin->second;
  }
  bool referenced = std::any_of(saved.begin(), saved.end(), [&](const SwarmPtr& t) { return t->id == reference; });
  std::string activeId = referenced ? reference : saved.back()->id;
  store().saveSwarms(saved, activeId, host().openedCorvanes(), host().currentUserId()).ignore();
}

Future<void> WorkspaceState::flushPaneLayout() { return store().flushSwarms(); }

Future<void> WorkspaceState::closeAllPanes() {
  std::vector<TerminalPanePtr> panes = allPanes();
  for (const SwarmPtr& tab : swarms_) {
    tab->panes.clear();
    tab->focusedPaneId.reset();
    tab->zoomedPaneId.reset();
  }
  host().announceAppFocus();
  std::vector<Future<void>> detaching;
  for (const TerminalPanePtr& pane : panes) detaching.push_back(detachSession(pane, true));
  for (Future<void>& work : detaching) {
    try {
      co_await work;
    } catch (const std::exception& e) {
      appLog().debug("state", std::string("sign-out terminal cleanup failed: ") + e.what());
    }
  }
}

void WorkspaceState::expireLaunchClaim() {
  for (const TerminalPanePtr& pane : allPanes()) pane->claimOnAttach = false;
}

}  // namespace corvane
