// Merging a desk state into the workspace's tabs, and settling pins.
#include <algorithm>
#include <map>

#include "app/logging/app_log.h"
#include "app/state/workspace_state.h"

namespace corvane {

namespace {

std::string paneKeyOf(const TerminalPane& pane) { return DeskPaneRef{pane.machineId, pane.agentId.value_or("")}.key(); }

bool containsKey(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

bool WorkspaceState::pendingPane(const TerminalPane& pane) const {
  const std::optional<std::string>& agent = pane.agentId ? pane.agentId : pane.ownerAgentId;
  return agent && host().keepsPendingAgent(pane.machineId, *agent);
}

void WorkspaceState::settlePins(Swarm& tab) {
  std::vector<std::pair<int, TerminalPanePtr>> pinned;
  for (const TerminalPanePtr& pane : tab.panes) {
    std::optional<int> slot;
    if (railLayout_) {
      slot = pane->pinnedSlot;
    } else if (auto it = tab.pinnedSlots.find(pane->id); it != tab.pinnedSlots.end()) {
      slot = it->second;
    }
    if (slot) pinned.emplace_back(*slot, pane);
  }
  std::stable_sort(pinned.begin(), pinned.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [slot, pane] : pinned) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= tab.panes.size()) continue;
    auto at = std::find(tab.panes.begin(), tab.panes.end(), pane);
    if (at - tab.panes.begin() == slot) continue;
    tab.panes.erase(at);
    tab.panes.insert(tab.panes.begin() + slot, pane);
  }
}

void WorkspaceState::applyDeskLayout(Swarm& tab, const std::optional<DeskLayout>& layout) {
  tab.presets.clear();
  tab.arrangements.clear();
  if (layout) {
    boost::json::object presets;
    for (const auto& [count, id] : layout->presets) presets[count] = id;
    tab.presets = readSavedPresets(presets, 2, static_cast<int>(kMaxTabPanes));
    boost::json::object json = layout->toJson();
    const boost::json::value* sizes = json.if_contains("sizes");
    for (auto& [key, arrangement] : PaneArrangement::readSaved(sizes ? *sizes : boost::json::value())) {
      tab.savePaneSizes(key, std::move(arrangement));
    }
  }
  tab.arranged = nullptr;
  tab.arrangedKey.reset();
}

void WorkspaceState::deskReconcile(const std::vector<DeskTab>& next, const std::vector<DeskTab>& previous,
                                   bool joining) {
  std::map<std::string, const DeskTab*> nextById, previousById;
  for (const DeskTab& t : next) nextById.emplace(t.id, &t);
  for (const DeskTab& t : previous) previousById.emplace(t.id, &t);
  const std::vector<DeskTab> before = deskProjection();
  const std::string startActive = activeSwarm().id;
  const std::optional<int> startFocus = activeSwarm().focusedPaneId;
  std::vector<TerminalPanePtr> released;
  std::map<std::string, TerminalPanePtr> paneByKey;
  for (const TerminalPanePtr& p : allPanes()) {
    if (p->agentId) paneByKey[paneKeyOf(*p)] = p;
  }

  // 1. Tabs that left the desk.
  std::vector<SwarmPtr> stayed;
  std::vector<SwarmPtr> loose;
  for (const SwarmPtr& tab : swarms_) {
    if (!deskTracks(*tab)) {
      stayed.push_back(tab);
      loose.push_back(tab);
      continue;
    }
    if (nextById.count(tab->id)) {
      stayed.push_back(tab);
      continue;
    }
    bool anyPending = std::any_of(tab->panes.begin(), tab->panes.end(), [&](const TerminalPanePtr& p) { return pendingPane(*p); });
    if (!anyPending) {
      released.insert(released.end(), tab->panes.begin(), tab->panes.end());
      continue;
    }
    for (const TerminalPanePtr& p : std::vector<TerminalPanePtr>(tab->panes)) {
      if (pendingPane(*p)) continue;
      tab->remove(p);
      released.push_back(p);
    }
    stayed.push_back(tab);
    loose.push_back(tab);
  }
  swarms_ = stayed;

  // 2. Each desk tab.
  std::vector<SwarmPtr> deskTabs;
  for (const DeskTab& desk : next) {
    SwarmPtr tab = swarmById(desk.id);
    if (!tab) {
      tab = std::make_shared<Swarm>(desk.id, kCorvaneTabKind, false, desk.name, desk.nameIsCustom);
      swarms_.push_back(tab);
    } else if (desk.nameIsCustom && (tab->name != desk.name || !tab->nameIsCustom)) {
      tab->name = desk.name;
      tab->nameIsCustom = true;
    }
    std::vector<std::string> wanted;
    for (const DeskPaneRef& p : desk.panes) wanted.push_back(p.key());
    for (const TerminalPanePtr& p : std::vector<TerminalPanePtr>(tab->panes)) {
      if (!p->agentId || containsKey(wanted, paneKeyOf(*p)) || pendingPane(*p) || !tab->holds(*p)) continue;
      tab->remove(p);
      released.push_back(p);
      for (const TerminalPanePtr& v : std::vector<TerminalPanePtr>(tab->panes)) {
        if (v->isViewer() && v->machineId == p->machineId && v->ownerAgentId == p->agentId) tab->remove(v);
      }
    }
    auto shows = [&](const std::string& key) -> TerminalPanePtr {
      for (const TerminalPanePtr& p : tab->panes) {
        if (p->agentId && paneKeyOf(*p) == key) return p;
      }
      return nullptr;
    };
    for (std::size_t h = 0; h < desk.panes.size(); ++h) {
      const DeskPaneRef& ref = desk.panes[h];
      if (shows(ref.key())) continue;
      TerminalPanePtr& pane = paneByKey[ref.key()];
      if (!pane) pane = std::make_shared<TerminalPane>(nextPaneId_++, ref.machineId, ref.agentId);
      std::size_t at = 0;
      if (h > 0) {
        TerminalPanePtr previousPane = shows(desk.panes[h - 1].key());
        auto it = std::find(tab->panes.begin(), tab->panes.end(), previousPane);
        at = previousPane && it != tab->panes.end() ? static_cast<std::size_t>(it - tab->panes.begin()) + 1
                                                   : tab->panes.size();
      }
      tab->panes.insert(tab->panes.begin() + static_cast<std::ptrdiff_t>(at), pane);
      if (!tab->focusedPaneId) tab->focusedPaneId = pane->id;
    }
    std::vector<std::string> present;
    for (const std::string& key : wanted) {
      if (shows(key)) present.push_back(key);
    }
    auto previousTab = previousById.find(desk.id);
    bool reorder = previousTab == previousById.end();
    if (!reorder) {
      std::vector<std::string> oldKeys;
      for (const DeskPaneRef& p : previousTab->second->panes) oldKeys.push_back(p.key());
      std::vector<std::string> inOld, inNew;
      for (const std::string& k : oldKeys) {
        if (containsKey(present, k)) inOld.push_back(k);
      }
      for (const std::string& k : present) {
        if (containsKey(oldKeys, k)) inNew.push_back(k);
      }
      reorder = inOld != inNew;
    }
    if (reorder) {
      std::vector<std::size_t> slots;
      for (std::size_t i = 0; i < tab->panes.size(); ++i) {
        if (tab->panes[i]->agentId) slots.push_back(i);
      }
      std::vector<TerminalPanePtr> ordered;
      for (const std::string& key : present) ordered.push_back(shows(key));
      if (slots.size() == ordered.size()) {
        std::vector<TerminalPanePtr> panes = tab->panes;
        for (std::size_t j = 0; j < ordered.size(); ++j) {
          const TerminalPanePtr& p = ordered[j];
          auto oldAt = static_cast<int>(std::find(tab->panes.begin(), tab->panes.end(), p) - tab->panes.begin());
          auto pin = tab->pinnedSlots.find(p->id);
          std::optional<int> slot = pin != tab->pinnedSlots.end() ? std::optional<int>(pin->second) : p->pinnedSlot;
          if (slot == oldAt) {
            tab->pinnedSlots[p->id] = static_cast<int>(slots[j]);
            if (railLayout_) p->pinnedSlot = static_cast<int>(slots[j]);
          }
          panes[slots[j]] = p;
        }
        tab->panes = std::move(panes);
      }
    }
    bool layoutChanged = previousTab == previousById.end() ||
                         layoutFingerprint(previousTab->second->layout) != layoutFingerprint(desk.layout);
    bool pendingOutside = std::any_of(tab->panes.begin(), tab->panes.end(), [&](const TerminalPanePtr& p) {
      return pendingPane(*p) && !containsKey(wanted, paneKeyOf(*p));
    });
    bool emptyDesk = layoutFingerprint(desk.layout).empty();
    if (layoutChanged && !pendingOutside && (!emptyDesk || !joining) &&
        layoutFingerprint(desk.layout) != layoutFingerprint(deskLayoutOf(*tab))) {
      applyDeskLayout(*tab, desk.layout);
      ++layoutRevision_;
    }
    if (!tab->nameIsCustom && !tab->titleAgentId && !tab->panes.empty()) {
      tab->titleMachineId = tab->panes.front()->machineId;
      tab->titleAgentId = tab->panes.front()->agentId;
    }
    deskTabs.push_back(tab);
  }

  // 3. Tab order: the desk's, with loose tabs back at their places.
  std::vector<SwarmPtr> strip = deskTabs;
  for (const SwarmPtr& tab : loose) {
    auto position = static_cast<std::size_t>(std::find(stayed.begin(), stayed.end(), tab) - stayed.begin());
    strip.insert(strip.begin() + static_cast<std::ptrdiff_t>(std::min(position, strip.size())), tab);
  }
  // 4. Duplicates.
  std::vector<SwarmPtr> unique;
  std::vector<std::string> dropped;
  for (const SwarmPtr& tab : strip) {
    bool seen = std::any_of(unique.begin(), unique.end(), [&](const SwarmPtr& t) { return t->id == tab->id; });
    if (!seen) {
      unique.push_back(tab);
      continue;
    }
    dropped.push_back(tab->id);
    released.insert(released.end(), tab->panes.begin(), tab->panes.end());
  }
  if (!dropped.empty()) {
    std::string ids;
    for (const std::string& id : dropped) ids += (ids.empty() ? "" : ", ") + id;
    appLog().warn("desk", "dropped duplicate tab " + ids);
  }
  swarms_ = std::move(unique);
  // 5.
  if (swarms_.empty()) appendDefaultTab();
  // 6. Active tab and focus.
  if (!swarmById(activeSwarmId_)) {
    activeSwarmId_ = swarms_.front()->id;
    followFocusedMachine();
  }
  if (activeSwarm().id != startActive || activeSwarm().focusedPaneId != startFocus) focusClaimsInput_ = false;
  if (ensureProfileFocus()) {
    followFocusedMachine();
    focusClaimsInput_ = false;
  }
  // 7. Released panes no tab holds close their sessions.
  for (const TerminalPanePtr& pane : released) {
    if (!holdsPane(*pane)) detachSession(pane, true).ignore();
  }
  settlePins(activeSwarm());
  if (desk_ && !deskDiff(before, deskProjection()).empty()) {
    appLog().debug("desk", "applied rev " + std::to_string(desk_->state().revision) + " · " +
                               std::to_string(swarms_.size()) + " tabs");
  }
  persistLayout();
  host().announceAppFocus();
  notify();
}

}  // namespace corvane
