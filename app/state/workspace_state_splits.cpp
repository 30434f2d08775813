// Pane splits for new agents, resized shapes, fixed widths and moves beside.
#include <algorithm>

#include "app/state/workspace_state.h"

namespace corvane {

namespace {

std::optional<std::size_t> indexOfPane(const Swarm& tab, int paneId) {
  for (std::size_t i = 0; i < tab.panes.size(); ++i) {
    if (tab.panes[i]->id == paneId) return i;
  }
  return std::nullopt;
}

std::vector<int> paneIdsOf(const Swarm& tab) {
  std::vector<int> ids;
  for (const TerminalPanePtr& p : tab.panes) ids.push_back(p->id);
  return ids;
}

PaneResizeAxis axisOf(PaneSide side) {
  return side == PaneSide::left || side == PaneSide::right ? PaneResizeAxis::x : PaneResizeAxis::y;
}

}  // namespace

std::optional<PaneSplitRequest> WorkspaceState::preparePaneSplit(PaneResizeAxis axis, std::optional<int> paneId) const {
  const Swarm& tab = activeSwarm();
  if (tab.zoomedPaneId || tab.panes.size() >= kMaxTabPanes) return std::nullopt;
  std::optional<int> id = paneId ? paneId : tab.focusedPaneId;
  if (!id) return std::nullopt;
  auto index = indexOfPane(tab, *id);
  if (!index || !tab.panes[*index]->agentId) return std::nullopt;
  if (!tab.arranged || !tab.minTileFraction || tab.arranged->size() != tab.panes.size()) return std::nullopt;
  PaneArrangementPtr result = tab.arranged->split(static_cast<int>(*index), axis, *tab.minTileFraction);
  if (!result) return std::nullopt;
  return PaneSplitRequest{tab.id, *id, axis, paneIdsOf(tab), tab.arranged, result};
}

bool WorkspaceState::isPaneSplitCurrent(const PaneSplitRequest& request) const {
  SwarmPtr tab = swarmById(request.swarmId);
  if (!tab || tab->zoomedPaneId || !tab->minTileFraction) return false;
  if (paneIdsOf(*tab) != request.paneIds) return false;
  if (!tab->arranged || !request.current || !tab->arranged->sameRects(*request.current)) return false;
  auto at = std::find(request.paneIds.begin(), request.paneIds.end(), request.paneId);
  if (at == request.paneIds.end()) return false;
  return request.current->split(static_cast<int>(at - request.paneIds.begin()), request.axis, *tab->minTileFraction) !=
         nullptr;
}

bool WorkspaceState::resizePanes(const std::string& swarmId, const std::string& key,
                                 const PaneArrangementPtr& arrangement, bool persist) {
  Swarm& tab = activeSwarm();
  if (tab.id != swarmId || tab.zoomedPaneId || !arrangement || arrangement->size() != tab.panes.size() ||
      tab.arrangedKey != key) {
    return false;
  }
  // The very arrangement already stored is no change (a drag that ended
  // where it began).
  if (tab.arrangement(key) != arrangement) {
    tab.savePaneSizes(key, arrangement);
    tab.arranged = arrangement;
    ++layoutRevision_;
    notify();
  }
  if (persist) {
    persistLayout();
    personArranged(tab);
  }
  return true;
}

void WorkspaceState::beginPaneResize() {
  const Swarm& tab = activeSwarm();
  if (tab.panes.size() < 2 || tab.zoomedPaneId) return;
  ++paneResizeRequests_;
  notify();
}

void WorkspaceState::setPaneFixedWidth(int paneId, std::optional<double> width) {
  for (const TerminalPanePtr& pane : allPanes()) {
    if (pane->id != paneId) continue;
    if (pane->fixedWidth != width) {
      pane->fixedWidth = width;
      notify();
    }
    return;
  }
}

bool WorkspaceState::isPaneBeside(int paneId, int targetPaneId, PaneSide side) const {
  if (paneId == targetPaneId) return false;
  const Swarm& tab = activeSwarm();
  auto tiles = activeTileShape();
  auto c = indexOfPane(tab, paneId);
  auto d = indexOfPane(tab, targetPaneId);
  if (!tiles || !c || !d) return false;
  return PaneArrangement::make(*tiles)->isBeside(static_cast<int>(*c), static_cast<int>(*d), side);
}

PaneArrangementPtr WorkspaceState::moveBesideShape(int paneId, int targetPaneId, PaneSide side) const {
  const Swarm& tab = activeSwarm();
  if (paneId == targetPaneId || tab.zoomedPaneId || tab.isUtility()) return nullptr;
  if (tab.kind == kOrchestratorTabKind && tab.orchestratorId && tab.orchestratorMachineId) return nullptr;
  auto tiles = activeTileShape();
  auto c = indexOfPane(tab, paneId);
  auto d = indexOfPane(tab, targetPaneId);
  if (!tiles || !c || !d) return nullptr;
  PaneArrangementPtr shape = PaneArrangement::make(*tiles);
  auto from = static_cast<int>(*c);
  auto to = static_cast<int>(*d);
  if (shape->isBeside(from, to, side)) return nullptr;
  PaneSize m = tab.minTileFraction.value_or(PaneSize{});
  if (PaneArrangementPtr moved = shape->moveBeside(from, to, side, m)) return moved;
  // The moved pane's space cannot go to its neighbours cleanly: start from
  // the preset for one pane fewer.
  auto n = static_cast<int>(tab.panes.size());
  auto preset = presetFor(n - 1);
  if (!preset) return nullptr;
  std::vector<PaneRect> fewer = tilesFor(*preset, n - 1);
  if (static_cast<int>(fewer.size()) != n - 1) return nullptr;
  return PaneArrangement::make(std::move(fewer))->fillRowEnds()->split(from < to ? to - 1 : to, axisOf(side), m);
}

bool WorkspaceState::movePaneBeside(int paneId, int targetPaneId, PaneSide side) {
  PaneArrangementPtr shape = moveBesideShape(paneId, targetPaneId, side);
  if (!shape) return false;
  Swarm& tab = activeSwarm();
  TerminalPanePtr moved = tab.paneById(paneId);
  std::erase(tab.panes, moved);
  std::size_t target = *indexOfPane(tab, targetPaneId);
  std::size_t at = side == PaneSide::left || side == PaneSide::top ? target : target + 1;
  tab.panes.insert(tab.panes.begin() + static_cast<std::ptrdiff_t>(at), moved);
  for (const TerminalPanePtr& pane : tab.panes) {
    if (isPanePinned(*pane)) setPin(*pane, static_cast<int>(*indexOfPane(tab, pane->id)));
  }
  const std::string key = std::to_string(tab.panes.size()) + ":manual";
  PaneArrangementPtr stored = balancedIfAsked(shape, tab.minTileFraction);
  tab.savePaneSizes(key, stored);
  tab.arranged = stored;
  tab.arrangedKey = key;
  ++layoutRevision_;
  persistLayout();
  notify();
  return true;
}

PaneArrangementPtr WorkspaceState::balancedIfAsked(const PaneArrangementPtr& arrangement,
                                                   std::optional<PaneSize> minSize) const {
  if (!host().autobalanceSplits()) return arrangement;
  return arrangement->balanced(minSize.value_or(PaneSize{}));
}

}  // namespace corvane
