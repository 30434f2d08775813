// The workspace's side of the desk: what it sends (the projection of its
// ordinary tabs and their layouts) and the desk ids its tabs take.
#include "app/state/workspace_state.h"

namespace corvane {

namespace {

// The desk gets the most recent arrangements only.
constexpr std::size_t kDeskArrangements = 16;
constexpr std::size_t kMinFrozenPanes = 2;
constexpr std::size_t kMaxFrozenPanes = 9;

}  // namespace

void WorkspaceState::useDesk(DeskService& service) {
  desk_ = std::make_unique<DeskSync>(service, [this] { return host().epoch(); });
  desk_->projection = [this] { return deskProjection(); };
  desk_->giveDeskIds = [this] { giveDeskIds(); };
  desk_->reconcile = [this](const std::vector<DeskTab>& next, const std::vector<DeskTab>& previous, bool joining) {
    deskReconcile(next, previous, joining);
  };
  desk_->keepsPendingAgent = [this](const std::string& machineId, const std::string& agentId) {
    return host().keepsPendingAgent(machineId, agentId);
  };
}

void WorkspaceState::allowDesk(bool allowed) {
  if (!desk_) return;
  desk_->allowed = allowed;
  if (allowed) desk_->ensure(host().epoch());
}

void WorkspaceState::dropSharedWork() {
  if (desk_) desk_->reset();
}

DeskLayout WorkspaceState::deskLayoutOf(const Swarm& tab) const {
  DeskLayout layout;
  for (const auto& [count, preset] : tab.presets) {
    layout.presets.emplace_back(std::to_string(count), std::string(panePresetId(preset)));
  }
  std::size_t skip = tab.arrangements.size() > kDeskArrangements ? tab.arrangements.size() - kDeskArrangements : 0;
  for (std::size_t i = skip; i < tab.arrangements.size(); ++i) {
    std::vector<DeskTile> tiles;
    for (const PaneRect& r : tab.arrangements[i].second->rects()) tiles.push_back({r.left, r.top, r.right, r.bottom});
    layout.sizes.emplace_back(tab.arrangements[i].first, std::move(tiles));
  }
  return layout;
}

std::vector<DeskTab> WorkspaceState::deskProjection() const {
  std::vector<DeskTab> out;
  for (const SwarmPtr& tab : swarms_) {
    if (!deskTracks(*tab)) continue;
    DeskTab desk{tab->id, tab->name, tab->nameIsCustom, {}, deskLayoutOf(*tab)};
    for (const TerminalPanePtr& p : tab->panes) {
      if (p->agentId) desk.panes.push_back({p->machineId, *p->agentId});
    }
    out.push_back(std::move(desk));
  }
  return out;
}

void WorkspaceState::freezeDeskLayouts() {
  if (!desk_ || !desk_->joined()) return;
  for (const SwarmPtr& tab : swarms_) {
    if (!deskTracks(*tab)) continue;
    const std::size_t n = tab->panes.size();
    if (n < kMinFrozenPanes || n > kMaxFrozenPanes) continue;
    if (!std::all_of(tab->panes.begin(), tab->panes.end(), [](const TerminalPanePtr& p) { return p->showsAgent(); })) {
      continue;
    }
    const auto count = static_cast<int>(n);
    const std::string manualKey = std::to_string(count) + ":manual";
    if (PaneArrangementPtr manual = tab->arrangement(manualKey)) {
      PaneArrangementPtr filled = manual->fillRowEnds();
      if (filled != manual) tab->savePaneSizes(manualKey, filled);
      continue;
    }
    auto it = tab->presets.find(count);
    PanePreset preset = it != tab->presets.end() ? it->second : *defaultPanePreset(count);
    PaneArrangementPtr shown;
    if (tab->arranged && tab->arranged->size() == n) {
      shown = tab->arranged;
    } else {
      const std::string sized = std::to_string(count) + ":" + std::string(panePresetId(preset)) + ":";
      for (const auto& [key, a] : tab->arrangements) {
        if (key.rfind(sized, 0) == 0) {
          shown = a;
          break;
        }
      }
    }
    if (!shown) shown = PaneArrangement::make(tilesFor(preset, count));
    tab->savePaneSizes(manualKey, shown->fillRowEnds());
  }
}

void WorkspaceState::giveDeskIds() {
  for (const SwarmPtr& tab : swarms_) {
    if (!deskTracks(*tab) || isDeskId(tab->id)) continue;
    reidentify(*tab);
  }
}

}  // namespace corvane
