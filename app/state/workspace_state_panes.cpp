// Placing agents in panes, and pane focus, zoom, pins and keyboard movement.
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/agent.h"
#include "app/state/workspace_state.h"
#include "app/terminal/terminal_session.h"

namespace corvane {

namespace {

// Keyboard movement compares tiles more loosely than the arrangement
// geometry: a pane must overlap by more than this to count as a neighbour.
constexpr double kFocusTolerance = 0.001;

std::optional<std::size_t> positionIn(const std::vector<TerminalPanePtr>& panes, const TerminalPanePtr& pane) {
  auto it = std::find(panes.begin(), panes.end(), pane);
  if (it == panes.end()) return std::nullopt;
  return static_cast<std::size_t>(it - panes.begin());
}

bool overlapsHorizontally(const PaneRect& t, const PaneRect& r) {
  return t.left + kFocusTolerance <= r.right && r.left + kFocusTolerance <= t.right;
}

// The active tab's tiles and the focused pane's index among them; none
// with fewer than two panes, no tile shape or no focused pane.
std::optional<std::pair<std::vector<PaneRect>, std::size_t>> focusedTiles(const WorkspaceState& w) {
  const Swarm& tab = w.activeSwarm();
  auto tiles = w.activeTileShape();
  TerminalPanePtr focused = w.focusedPane();
  if (tab.panes.size() < 2 || !tiles || !focused) return std::nullopt;
  return std::make_pair(std::move(*tiles), *positionIn(tab.panes, focused));
}

bool showsAgentOf(const TerminalPane& pane, const std::string& machineId, const std::string& agentId) {
  return pane.machineId == machineId && pane.agentId == agentId;
}

}  // namespace

// ---- placing ----

Future<void> WorkspaceState::assignAgentToPane(std::optional<int> paneId, std::string machineId, std::string agentId,
                                               AssignOptions options) {
  SwarmPtr tab = options.swarmId ? swarmById(*options.swarmId) : swarmById(activeSwarm().id);
  if (!tab) co_return;
  const std::optional<PaneSplitRequest>& split = options.split;
  if (split && (split->swarmId != tab->id || paneId || !isPaneSplitCurrent(*split))) co_return;
  if (!host().knowsMachine(machineId)) co_return;
  const Agent* agent = host().agent(machineId, agentId);
  if (!agent) co_return;
  const std::string title = Swarm::titleFor(agent);

  TerminalPanePtr existing;
  for (const TerminalPanePtr& pane : allPanes()) {
    if (showsAgentOf(*pane, machineId, agentId)) {
      existing = pane;
      break;
    }
  }
  TerminalPanePtr inTab;
  for (const TerminalPanePtr& pane : tab->panes) {
    if (showsAgentOf(*pane, machineId, agentId)) {
      inTab = pane;
      break;
    }
  }
  TerminalPanePtr target = paneId ? tab->paneById(*paneId) : nullptr;
  const bool active = tab.get() == &activeSwarm();

  if (!paneId && inTab) {
    inTab->inputContext = options.inputContext;
    inTab->watchOnly = options.watchOnly;
    if (inTab->session) {
      inTab->session->setInputContext(options.inputContext, options.watchOnly);
    } else if (active) {
      auto attaching = attachSession(inTab, options.intent);
      co_await attaching;
    }
    if (options.focus && active) focusPane(inTab->id);
    co_return;
  }
  if (existing && existing == target) {
    existing->inputContext = options.inputContext;
    existing->watchOnly = options.watchOnly;
    if (options.focus && active) focusPane(existing->id);
    co_return;
  }
  if (!target && !inTab && tab->panes.size() >= kMaxTabPanes) {
    workspaceBanner_ = kTabFullBanner;
    workspaceBannerRetry_ = false;
    notify();
    co_return;
  }

  TerminalPanePtr beside;
  if (!target && !split && options.besidePaneId) {
    beside = tab->paneById(*options.besidePaneId);
    if (beside) tab->panes = tab->panesInReadingOrder();
  }
  std::size_t insertAt = tab->panes.size();
  if (target) {
    insertAt = positionIn(tab->panes, target).value_or(insertAt);
  } else if (split) {
    auto at = std::find(split->paneIds.begin(), split->paneIds.end(), split->paneId);
    insertAt = at == split->paneIds.end() ? 0 : static_cast<std::size_t>(at - split->paneIds.begin()) + 1;
  } else if (beside) {
    insertAt = positionIn(tab->panes, beside).value_or(insertAt - 1) + 1;
  }
  PaneArrangementPtr manual = target && !target->isViewer() && !target->agentId ? tab->manualLayout() : nullptr;
  if (inTab) tab->remove(inTab);
  if (target) tab->remove(target);

  TerminalPanePtr pane = existing ? existing : std::make_shared<TerminalPane>(nextPaneId_++, machineId, agentId);
  pane->inputContext = options.inputContext;
  pane->watchOnly = options.watchOnly;
  const bool hadNoAgent =
      std::none_of(tab->panes.begin(), tab->panes.end(), [](const TerminalPanePtr& p) { return p->showsAgent(); });
  insertAt = std::min(insertAt, tab->panes.size());
  tab->panes.insert(tab->panes.begin() + static_cast<std::ptrdiff_t>(insertAt), pane);

  auto n = static_cast<int>(tab->panes.size());
  if (manual && manual->size() == tab->panes.size()) tab->savePaneSizes(std::to_string(n) + ":manual", manual);
  if (options.autoTile && !split) {
    tab->presets.erase(n);
    tab->dropArrangementsFor(n);
    tab->arranged = nullptr;
    tab->arrangedKey.reset();
  }
  if (beside) {
    for (auto& [pinnedId, slot] : tab->pinnedSlots) {
      TerminalPanePtr pinned = tab->paneById(pinnedId);
      slot = pinned ? static_cast<int>(*positionIn(tab->panes, pinned)) : -1;
    }
  }
  if (split) {
    for (auto& [pinnedId, slot] : tab->pinnedSlots) {
      if (slot >= static_cast<int>(insertAt)) ++slot;
    }
    const std::string key = std::to_string(n) + ":manual";
    PaneArrangementPtr shape = balancedIfAsked(split->result, tab->minTileFraction);
    tab->savePaneSizes(key, shape);
    tab->arranged = shape;
    tab->arrangedKey = key;
  }
  if (hadNoAgent && !tab->nameIsCustom && tab->kind != kSuperTabKind && tab->kind != kCompanionsTabKind &&
      tab->kind != kDevicesTabKind && !tab->isProjectTab()) {
    tab->titleMachineId = machineId;
    tab->titleAgentId = agentId;
    tab->name = title;
  }
  if (target && !holdsPane(*target)) detachSession(target, true).ignore();
  if (options.focus) {
    tab->focusedPaneId = pane->id;
    tab->zoomedPaneId.reset();
    if (active) selectedMachineId_ = machineId;
    if (split) ++focusRequest_;
  }
  persistLayout();
  if (options.focus && active) host().announceAppFocus();
  syncViewerPane(machineId, agentId);
  notify();
  auto attaching = attachPlaced(pane, active, options.intent);
  co_await attaching;
}

bool WorkspaceState::revealAgentView(const std::string& machineId, const std::string& agentId,
                                     const std::optional<std::string>& preferredSwarmId) {
  auto shows = [&](const Swarm& tab) {
    return std::any_of(tab.panes.begin(), tab.panes.end(),
                       [&](const TerminalPanePtr& p) { return showsAgentOf(*p, machineId, agentId); });
  };
  SwarmPtr target;
  if (shows(activeSwarm())) {
    target = swarmById(activeSwarm().id);
  } else if (SwarmPtr preferred = preferredSwarmId ? swarmById(*preferredSwarmId) : nullptr;
             preferred && shows(*preferred)) {
    target = preferred;
  } else {
    for (const SwarmPtr& tab : swarms_) {
      if (shows(*tab)) {
        target = tab;
        break;
      }
    }
  }
  if (!target) return false;
  TerminalPanePtr pane;
  for (const TerminalPanePtr& p : target->panes) {
    if (showsAgentOf(*p, machineId, agentId)) {
      pane = p;
      break;
    }
  }
  if (target.get() == &activeSwarm()) {
    focusPane(pane->id, true);
    return true;
  }
  if (target->focusedPaneId != pane->id) {
    target->previousPaneId = target->focusedPaneId;
    target->focusedPaneId = pane->id;
  }
  if (target->zoomedPaneId) target->zoomedPaneId = pane->id;
  activeSwarmId_ = target->id;
  railFocused_ = false;
  selectedMachineId_ = machineId;
  noteNavigation();
  ++focusRequest_;
  persistLayout();
  host().announceAppFocus();
  notify();
  return true;
}

std::vector<std::pair<std::string, std::string>> WorkspaceState::visibleOnTab(bool resumed) const {
  std::vector<std::pair<std::string, std::string>> out;
  const Swarm& tab = activeSwarm();
  if (!resumed || tab.kind == kStoreTabKind) return out;
  if (tab.kind == kOrchestratorTabKind && tab.orchestratorId && tab.orchestratorMachineId) return out;
  // A Swarm tab's terminals count only while its Swarm view shows them.
  if (tab.kind == kSuperTabKind && tab.superTabId && superTabTerminalsShown_ != tab.id) return out;
  for (const TerminalPanePtr& pane : tab.panes) {
    if (tab.zoomedPaneId && pane->id != *tab.zoomedPaneId) continue;
    if (pane->agentId) out.emplace_back(*pane->agentId, pane->machineId);
  }
  return out;
}

void WorkspaceState::toggleComposer(int paneId) {
  TerminalPanePtr pane = activeSwarm().paneById(paneId);
  if (!pane) return;
  pane->composerVisible = !pane->composerVisible;
  persistLayout();
  notify();
}

// ---- focus ----

void WorkspaceState::focusPane(int paneId, bool reveal) {
  Swarm& tab = activeSwarm();
  if (!tab.paneById(paneId)) return;
  const bool changed = tab.focusedPaneId != paneId || railFocused_;
  railFocused_ = false;
  tabStripHold_.reset();
  if (changed) tab.previousPaneId = tab.focusedPaneId;
  tab.focusedPaneId = paneId;
  followFocusedMachine();
  noteNavigation();
  if (reveal) ++focusRequest_;
  if (tab.zoomedPaneId) tab.zoomedPaneId = paneId;
  host().announceAppFocus();
  if (changed) persistLayout();
  if (changed || reveal) notify();
}

void WorkspaceState::focusPaneByIndex(int index) {
  const Swarm& tab = activeSwarm();
  if (index < 0 || static_cast<std::size_t>(index) >= tab.panes.size()) return;
  focusPane(tab.panes[static_cast<std::size_t>(index)]->id, true);
}

void WorkspaceState::focusLastPane() {
  if (enterGridFromTabStrip()) return;
  Swarm& tab = activeSwarm();
  if (!tab.previousPaneId) return;
  if (!tab.paneById(*tab.previousPaneId)) {
    tab.previousPaneId.reset();
    return;
  }
  focusPane(*tab.previousPaneId, true);
}

void WorkspaceState::toggleZoomPane() {
  Swarm& tab = activeSwarm();
  if (tab.kind == kSuperTabKind || !focusedPane() || tab.panes.size() <= 1) return;
  if (tab.zoomedPaneId == tab.focusedPaneId) {
    tab.zoomedPaneId.reset();
  } else {
    tab.zoomedPaneId = tab.focusedPaneId;
  }
  persistLayout();
  notify();
}

// ---- pins ----

std::optional<int> WorkspaceState::pinnedSlotFor(const TerminalPane& pane) const {
  if (railLayout_) return pane.pinnedSlot;
  const Swarm& tab = activeSwarm();
  auto it = tab.pinnedSlots.find(pane.id);
  if (it == tab.pinnedSlots.end()) return std::nullopt;
  return it->second;
}

void WorkspaceState::setPin(TerminalPane& pane, std::optional<int> slot) {
  Swarm& tab = activeSwarm();
  if (slot) {
    tab.pinnedSlots[pane.id] = *slot;
  } else {
    tab.pinnedSlots.erase(pane.id);
  }
  if (railLayout_) pane.pinnedSlot = slot;
}

void WorkspaceState::togglePinPane(int paneId) {
  Swarm& tab = activeSwarm();
  TerminalPanePtr pane = tab.paneById(paneId);
  if (!pane) return;
  if (isPanePinned(*pane)) {
    setPin(*pane, std::nullopt);
  } else {
    setPin(*pane, static_cast<int>(*positionIn(tab.panes, pane)));
  }
  persistLayout();
  notify();
}

void WorkspaceState::reorderPane(int paneId, int otherPaneId, bool reveal) {
  if (paneId == otherPaneId) return;
  Swarm& tab = activeSwarm();
  TerminalPanePtr first = tab.paneById(paneId);
  TerminalPanePtr second = tab.paneById(otherPaneId);
  if (!first || !second) return;
  std::size_t a = *positionIn(tab.panes, first);
  std::size_t b = *positionIn(tab.panes, second);
  std::swap(tab.panes[a], tab.panes[b]);
  if (isPanePinned(*first)) setPin(*first, static_cast<int>(b));
  if (isPanePinned(*second)) setPin(*second, static_cast<int>(a));
  if (reveal && tab.focusedPaneId == paneId) ++focusRequest_;
  persistLayout();
  notify();
}

void WorkspaceState::movePaneDirection(int dx, int dy) {
  TerminalPanePtr focused = focusedPane();
  if (!focused) return;
  auto other = neighbour(dx, dy);
  if (!other) return;
  reorderPane(focused->id, activeSwarm().panes[static_cast<std::size_t>(*other)]->id, true);
}

std::optional<int> WorkspaceState::neighbour(int dx, int dy) const {
  auto geometry = focusedTiles(*this);
  if (!geometry) return std::nullopt;
  const auto& [tiles, self] = *geometry;
  const PaneRect& r = tiles[self];
  std::optional<int> best;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    if (i == self) continue;
    const PaneRect& t = tiles[i];
    double distance = 0;
    bool across = false;
    if (dy != 0) {
      distance = dy < 0 ? r.top - t.top : t.top - r.top;
      across = overlapsHorizontally(t, r);
    } else {
      distance = dx < 0 ? r.left - t.left : t.left - r.left;
      across = t.top + kFocusTolerance <= r.bottom && r.top + kFocusTolerance <= t.bottom;
    }
    if (!across || distance <= kFocusTolerance) continue;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
    }
  }
  return best;
}

std::optional<int> WorkspaceState::wrapVertically(int dy) const {
  auto geometry = focusedTiles(*this);
  if (!geometry) return std::nullopt;
  const auto& [tiles, self] = *geometry;
  std::optional<int> best;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    if (i == self || !overlapsHorizontally(tiles[i], tiles[self])) continue;
    if (!best) {
      best = static_cast<int>(i);
      continue;
    }
    double bestTop = tiles[static_cast<std::size_t>(*best)].top;
    if (dy < 0 ? tiles[i].top > bestTop : tiles[i].top < bestTop) best = static_cast<int>(i);
  }
  return best;
}

void WorkspaceState::focusPaneVertically(int dy) {
  if (enterGridFromTabStrip()) return;
  auto target = neighbour(0, dy);
  if (!target) target = wrapVertically(dy);
  if (target) focusPane(activeSwarm().panes[static_cast<std::size_t>(*target)]->id, true);
}

void WorkspaceState::focusPaneHorizontally(int dx) {
  if (enterGridFromTabStrip()) return;
  Swarm& tab = activeSwarm();
  TerminalPanePtr chosen;
  if (railFocused_) {
    if (tab.panes.empty()) return;
    unfocusRail();
    chosen = dx < 0 ? tab.panes.back() : tab.panes.front();
  } else if (auto next = neighbour(dx, 0)) {
    chosen = tab.panes[static_cast<std::size_t>(*next)];
  } else {
    if (railLayout_) focusRail();
    if (railFocused_ || tab.panes.empty()) return;
    chosen = dx < 0 ? tab.panes.back() : tab.panes.front();
  }
  focusPane(chosen->id, true);
}

bool WorkspaceState::isPaneFocused(int paneId) const {
  if (railFocused_ || tabStripFocused()) return false;
  return activeSwarm().focusedPaneId == paneId;
}

bool WorkspaceState::isPaneEmphasized(const TerminalPane& pane) const {
  TerminalPanePtr focused = focusedPane();
  if (!focused) return false;
  if (focused.get() == &pane) return true;
  const std::optional<std::string>& agent = focused->agentId ? focused->agentId : focused->ownerAgentId;
  if (!agent) return false;
  const std::optional<std::string>& own = pane.agentId ? pane.agentId : pane.ownerAgentId;
  return pane.machineId == focused->machineId && own == agent;
}

void WorkspaceState::leaveRailLayout() {
  railLayout_ = false;
  railFocused_ = false;
}

void WorkspaceState::focusRail() {
  if (railRows().empty()) return;
  railFocused_ = true;
  notify();
}

std::vector<RailRow> WorkspaceState::railRows() const {
  std::vector<RailMachine> machines = host_ ? host().railMachines() : std::vector<RailMachine>{};
  std::stable_partition(machines.begin(), machines.end(), [](const RailMachine& m) { return m.thisComputer; });
  std::vector<RailRow> rows;
  for (const RailMachine& m : machines) {
    rows.push_back({m.machineId, std::nullopt});
    if (!m.keptConnected) continue;
    for (const std::string& agentId : m.agentIds) rows.push_back({m.machineId, agentId});
  }
  return rows;
}

void WorkspaceState::noteNavigation() {
  if (deviceAction_) {
    focusClaimsInput_ = false;
    return;
  }
  focusClaimsInput_ = true;
  host().noteNavigation();
}

void WorkspaceState::focusPaneFromRenderer(int paneId) {
  if (activeSwarm().focusedPaneId == paneId && !tabStripFocused()) return;
  deviceAction_ = true;
  focusPane(paneId);
  deviceAction_ = false;
}

void WorkspaceState::unfocusRail() {
  if (!railFocused_) return;
  railFocused_ = false;
  notify();
}

}  // namespace corvane
