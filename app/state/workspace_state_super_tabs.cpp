// Tabs that show a Swarm: opening, binding and switching, drafts, names,
// the watch-only terminal panes beside a Swarm's conversation, and the
// hidden Swarms offered for reopening.
#include <algorithm>

#include "app/core/text_units.h"
#include "app/state/desk_doc.h"
#include "app/state/workspace_state.h"
#include "app/terminal/terminal_session.h"

namespace corvane {

namespace {

bool isSwarmDraftTab(const Swarm& tab) { return tab.kind == kSuperTabKind && !tab.superTabId; }

// "<n>:" starts every arrangement key of n panes.
std::string countPrefix(int n) { return std::to_string(n) + ":"; }

// The tab showing that Swarm, if any.
SwarmPtr swarmShowing(const std::vector<SwarmPtr>& tabs, const std::string& superTabId) {
  for (const SwarmPtr& tab : tabs) {
    if (tab->superTabId == superTabId) return tab;
  }
  return nullptr;
}

void forgetClosedSuperTab(std::vector<ClosedWork>& closed, const std::string& superTabId) {
  std::erase_if(closed, [&](const ClosedWork& w) {
    const auto* s = std::get_if<ClosedSwarm>(&w);
    return s && s->superTabId == superTabId;
  });
}

}  // namespace

void WorkspaceState::openSuperTab(const std::string& superTabId, const std::string& name,
                                  const std::optional<std::string>& intoSwarmId) {
  if (superTabHosting_.enter) superTabHosting_.enter();
  if (superTabHosting_.noteOpenedInRun) superTabHosting_.noteOpenedInRun(superTabId);
  if (superTabHosting_.rememberVisibility) superTabHosting_.rememberVisibility(superTabId, true);
  forgetClosedSuperTab(closedWork_, superTabId);
  if (SwarmPtr shown = swarmShowing(swarms_, superTabId)) {
    selectSwarm(shown->id);
    return;
  }
  if (intoSwarmId) {
    SwarmPtr into = swarmById(*intoSwarmId);
    if (into && into->panes.empty() && (into->isNewTabPage || isSwarmDraftTab(*into))) {
      bindSuperTab(into->id, superTabId, name);
      selectSwarm(into->id);
      return;
    }
  }
  newSwarm({.newTabPage = true});
  bindSuperTab(activeSwarm().id, superTabId, name);
}

void WorkspaceState::bindSuperTab(const std::string& tabId, const std::string& superTabId, const std::string& name) {
  SwarmPtr tab = swarmById(tabId);
  if (!tab) return;
  if (superTabHosting_.enter) superTabHosting_.enter();
  for (const SwarmPtr& other : std::vector<SwarmPtr>(swarms_)) {
    if (other == tab || other->superTabId != superTabId) continue;
    for (const TerminalPanePtr& pane : other->panes) {
      if (!tab->holds(*pane)) tab->panes.push_back(pane);
    }
    if (activeSwarmId_ == other->id) activeSwarmId_ = tab->id;
    removeSwarmAt(*indexOf(other->id));
  }
  tab->kind = kSuperTabKind;
  tab->superTabId = superTabId;
  tab->name = name;
  tab->nameIsCustom = true;
  tab->isNewTabPage = false;
  superTabNames_[superTabId] = name;
  if (superTabHosting_.rememberVisibility) superTabHosting_.rememberVisibility(superTabId, true);
  persistLayout();
  notify();
}

void WorkspaceState::showSuperTabIn(const std::string& tabId, const std::string& superTabId, const std::string& name) {
  if (superTabHosting_.noteOpenedInRun) superTabHosting_.noteOpenedInRun(superTabId);
  SwarmPtr tab = swarmById(tabId);
  if (!tab || !tab->superTabId || tab->superTabId == superTabId) return;
  if (SwarmPtr shown = swarmShowing(swarms_, superTabId)) {
    selectSwarm(shown->id);
    return;
  }
  forgetClosedSuperTab(closedWork_, superTabId);
  const std::string previous = *tab->superTabId;
  if (superTabHosting_.rememberVisibility) superTabHosting_.rememberVisibility(previous, false);
  if (superTabHosting_.release) superTabHosting_.release(previous);
  bindSuperTab(tabId, superTabId, name);
  selectSwarm(tabId);
}

std::optional<std::string> WorkspaceState::superTabName(const std::string& superTabId) const {
  if (SwarmPtr shown = swarmShowing(swarms_, superTabId)) return shown->name;
  auto known = superTabNames_.find(superTabId);
  if (known != superTabNames_.end()) return known->second;
  return std::nullopt;
}

void WorkspaceState::markSuperTabDraft(const std::string& tabId) {
  SwarmPtr tab = swarmById(tabId);
  if (!tab) return;
  if (superTabHosting_.enter) superTabHosting_.enter();
  tab->kind = kSuperTabKind;
  persistLayout();
  notify();
}

void WorkspaceState::finishSuperTabDraftNavigation(const std::string& tabId) {
  SwarmPtr tab = swarmById(tabId);
  if (!tab || !isSwarmDraftTab(*tab) || tab->panes.empty()) return;
  tab->kind = kCorvaneTabKind;
  persistLayout();
  notify();
}

void WorkspaceState::applySuperTabLayout(const std::string& tabId, const std::optional<std::string>& key, int count,
                                         std::optional<int> columns, std::optional<PanePreset> preset,
                                         const std::map<std::string, PaneArrangementPtr>& arrangements) {
  SwarmPtr tab = swarmById(tabId);
  if (!tab || tab->kind != kSuperTabKind || static_cast<int>(tab->panes.size()) != count) return;
  tab->presets.erase(count);
  if (preset && supportsCount(*preset, count)) tab->presets[count] = *preset;
  tab->dropArrangementsFor(count);
  const std::string prefix = countPrefix(count);
  for (const auto& [k, arrangement] : arrangements) {
    if (arrangement && k.starts_with(prefix) && static_cast<int>(arrangement->size()) == count)
      tab->savePaneSizes(k, arrangement);
  }
  tab->arranged = key ? tab->arrangement(*key) : nullptr;
  tab->arrangedKey = tab->arranged ? key : std::nullopt;
  tab->gridColumns = columns;
  ++layoutRevision_;
  persistLayout();
  notify();
}

void WorkspaceState::copySuperTabLayout(const std::string& tabId, const Swarm& source) {
  SwarmPtr tab = swarmById(tabId);
  if (!tab || tab->kind != kSuperTabKind || tab->panes.size() != source.panes.size()) return;
  const int n = static_cast<int>(source.panes.size());
  auto preset = source.presets.find(n);
  tab->presets.erase(n);
  if (preset != source.presets.end()) tab->presets[n] = preset->second;
  tab->dropArrangementsFor(n);
  const std::string prefix = countPrefix(n);
  for (const auto& [k, arrangement] : source.arrangements) {
    if (k.starts_with(prefix)) tab->savePaneSizes(k, arrangement);
  }
  if (source.arrangedKey && source.arrangedKey->starts_with(prefix)) {
    tab->arranged = source.arranged;
    tab->arrangedKey = source.arrangedKey;
  } else {
    tab->arranged = nullptr;
    tab->arrangedKey.reset();
  }
  tab->gridColumns = source.gridColumns;
  persistLayout();
  notify();
}

void WorkspaceState::reserveSuperTabPane(const std::string& tabId, const std::string& machineId,
                                         const std::string& agentId) {
  SwarmPtr tab = swarmById(tabId);
  if (!tab || !tab->superTabId) return;
  for (const TerminalPanePtr& pane : tab->panes) {
    if (pane->machineId != machineId || pane->agentId != agentId) continue;
    pane->inputContext.reset();
    pane->watchOnly = true;
    if (pane->session) {
      pane->session->stageInputContext(std::nullopt, true);
      pane->session->setInputContext(std::nullopt, true);
    }
    return;
  }
  if (tab->panes.size() >= kMaxTabPanes || !superTabHosting_.listsAgent ||
      !superTabHosting_.listsAgent(*tab->superTabId, machineId, agentId)) {
    return;
  }
  auto pane = std::make_shared<TerminalPane>(nextPaneId_++, machineId, agentId);
  pane->watchOnly = true;
  tab->panes.push_back(pane);
  const int n = static_cast<int>(tab->panes.size());
  tab->presets.erase(n);
  tab->dropArrangementsFor(n);
  tab->arranged = nullptr;
  tab->arrangedKey.reset();
  notify();
}

Future<void> WorkspaceState::releaseSuperTabView(std::string tabId, int paneId) {
  SwarmPtr tab = swarmById(tabId);
  if (!tab || tab->kind != kSuperTabKind) co_return;
  TerminalPanePtr pane = tab->paneById(paneId);
  if (!pane) co_return;
  const bool wasFocused = tab.get() == &activeSwarm() && activeSwarm().focusedPaneId == paneId;
  tab->remove(pane);
  settlePins(*tab);
  persistLayout();
  TerminalPanePtr focused = focusedPane();
  selectedMachineId_ = focused ? std::optional<std::string>(focused->machineId) : std::nullopt;
  if (wasFocused) host().announceAppFocus();
  notify();
  if (!holdsPane(*pane)) {
    auto detaching = detachSession(pane, true);
    co_await detaching;
  }
}

void WorkspaceState::setSuperTabTerminalsShown(const std::string& tabId, bool shown) {
  const std::optional<std::string> before = superTabTerminalsShown_;
  if (shown) {
    superTabTerminalsShown_ = tabId;
  } else if (superTabTerminalsShown_ == tabId) {
    superTabTerminalsShown_.reset();
  }
  if (before != superTabTerminalsShown_ && superTabHosting_.announceVisibleAgents)
    superTabHosting_.announceVisibleAgents();
}

void WorkspaceState::applyListedSwarms(const std::vector<std::pair<std::string, std::string>>& listed,
                                       const std::set<std::string>& hidden,
                                       const std::function<void(const std::string&)>& opened) {
  std::map<std::string, std::string> names(listed.begin(), listed.end());
  const bool namesChanged = names != superTabNames_;
  superTabNames_ = std::move(names);
  bool tabsChanged = false;
  for (const auto& [id, name] : listed) {
    SwarmPtr shown = swarmShowing(swarms_, id);
    if (!shown) {
      if (hidden.count(id)) continue;
      if (opened) opened(id);
      auto tab = std::make_shared<Swarm>(newDeskId(), kSuperTabKind, false, name, true);
      tab->superTabId = id;
      swarms_.push_back(tab);
      tabsChanged = true;
    } else if (shown->name != name || !shown->nameIsCustom) {
      shown->name = name;
      shown->nameIsCustom = true;
      tabsChanged = true;
    }
  }
  if (tabsChanged) persistLayout();
  if (tabsChanged || namesChanged) notify();
}

bool WorkspaceState::takeSuperTabName(const std::string& superTabId, const std::string& name) {
  bool changed = false;
  for (const SwarmPtr& tab : swarms_) {
    if (tab->superTabId != superTabId || (tab->name == name && tab->nameIsCustom)) continue;
    tab->name = name;
    tab->nameIsCustom = true;
    changed = true;
  }
  if (changed) persistLayout();
  return changed;
}

std::vector<ClosedSuperTab> WorkspaceState::closedSuperTabs() const {
  std::set<std::string> hosted;
  for (const SwarmPtr& tab : swarms_) {
    if (tab->superTabId) hosted.insert(*tab->superTabId);
  }
  std::vector<ClosedSuperTab> out;
  if (!superTabHosting_.hiddenIds) return out;
  std::vector<std::pair<std::u16string, ClosedSuperTab>> keyed;  // sort key made once per name
  for (const std::string& id : superTabHosting_.hiddenIds()) {
    auto known = superTabNames_.find(id);
    if (hosted.count(id) || known == superTabNames_.end()) continue;
    std::string name(trimWhiteSpace(known->second));
    if (name.empty()) name = "Swarm";
    std::u16string key = utf16Units(toLowerText(name));
    keyed.emplace_back(std::move(key), ClosedSuperTab{id, std::move(name)});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& entry : keyed) out.push_back(std::move(entry.second));
  return out;
}

bool WorkspaceState::openClosedSuperTab(const std::string& superTabId, const std::optional<std::string>& intoSwarmId) {
  for (const ClosedSuperTab& closed : closedSuperTabs()) {
    if (closed.id != superTabId) continue;
    openSuperTab(closed.id, closed.name, intoSwarmId);
    return true;
  }
  return false;
}

}  // namespace corvane
