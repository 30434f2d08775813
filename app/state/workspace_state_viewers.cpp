// Viewer panes: the web page an agent publishes, shown beside its terminal.
#include "app/core/agent.h"
#include "app/state/workspace_state.h"
#include "app/ws/ws_frame.h"

namespace corvane {

namespace json = boost::json;

inline constexpr char kViewerReconnect[] = "Reconnect this machine to open its viewer.";
inline constexpr char kFinderChatClosed[] = "The chat closed before its Finder could open.";
inline constexpr char kFinderTabFull[] = "This tab is full, so the Finder could not open beside the chat.";

namespace {

bool viewerOf(const TerminalPane& p, const std::string& machineId, const std::string& agentId) {
  return p.kind == PaneKind::web && p.machineId == machineId && p.ownerAgentId == agentId;
}

}  // namespace

void WorkspaceState::insertViewer(Swarm& tab, std::size_t index, TerminalPanePtr pane) {
  index = std::min(index, tab.panes.size());
  tab.panes.insert(tab.panes.begin() + static_cast<std::ptrdiff_t>(index), std::move(pane));
  for (auto& pin : tab.pinnedSlots) {
    if (pin.second >= static_cast<int>(index)) ++pin.second;
  }
  for (const TerminalPanePtr& p : tab.panes) {
    if (p->pinnedSlot && *p->pinnedSlot >= static_cast<int>(index) && tab.pinnedSlots.count(p->id)) {
      p->pinnedSlot = tab.pinnedSlots[p->id];
    }
  }
  tab.arranged = nullptr;
  tab.arrangedKey.reset();
  // The viewer on the left 70 %, the terminal on the right 30 %.
  if (tab.panes.size() == 2 && !tab.arrangement("2:manual"))
    tab.savePaneSizes("2:manual", PaneArrangement::viewerBesideTerminal());
}

bool WorkspaceState::syncViewerPane(const std::string& machineId, const std::string& agentId) {
  if (!host_) return false;
  const Agent* agent = host().agent(machineId, agentId);
  std::optional<std::string> viewerUrl = agent ? agent->viewerUrl : std::nullopt;
  std::optional<std::string> viewerError = agent ? agent->viewerError : std::nullopt;
  std::optional<std::string> target = viewerUrl ? viewerUrl : viewerError;
  auto dismissedEntry = dismissedViewers_.find(viewerKey(machineId, agentId));
  const bool dismissed = target && dismissedEntry != dismissedViewers_.end() && dismissedEntry->second == *target;
  bool changed = syncFinderPane(machineId, agentId);
  for (const SwarmPtr& tab : swarms_) {
    std::optional<std::size_t> own;
    std::vector<TerminalPanePtr> viewers;
    for (std::size_t i = 0; i < tab->panes.size(); ++i) {
      const TerminalPane& p = *tab->panes[i];
      if (!own && p.kind != PaneKind::web && p.machineId == machineId && p.agentId == agentId) own = i;
      if (viewerOf(p, machineId, agentId)) viewers.push_back(tab->panes[i]);
    }
    if (!target || !own) {
      for (const TerminalPanePtr& v : viewers) {
        tab->remove(v);
        changed = true;
      }
      continue;
    }
    if (!viewers.empty()) {
      for (const TerminalPanePtr& v : viewers) {
        if (v->url != viewerUrl || v->viewerError != viewerError) changed = true;
        v->url = viewerUrl;
        v->viewerError = viewerError;
      }
      continue;
    }
    if (dismissed || tab->panes.size() >= kMaxTabPanes) continue;
    auto pane = std::make_shared<TerminalPane>(nextPaneId_++, machineId, std::nullopt, PaneKind::web);
    pane->ownerAgentId = agentId;
    pane->url = viewerUrl;
    pane->viewerError = viewerError;
    insertViewer(*tab, *own, pane);
    host().viewerOpened(!viewerError);
    changed = true;
  }
  if (changed) persistLayout();
  return changed;
}

FinderRoots& WorkspaceState::finderRoots() {
  if (!finderRoots_) {
    finderRoots_ = std::make_unique<FinderRoots>(
        [this]() -> LocalKeyValueStore* { return store_ ? &store_->document() : nullptr; },
        [this] { return host_ ? host().currentUserId() : std::nullopt; });
  }
  return *finderRoots_;
}

bool WorkspaceState::syncFinderPane(const std::string& machineId, const std::string& agentId) {
  std::optional<std::string> root = finderRoots().rootOf(machineId, agentId);
  if (!root) return false;
  bool added = false;
  for (const SwarmPtr& tab : swarms_) {
    std::optional<std::size_t> own;
    bool hasFinder = false;
    for (std::size_t i = 0; i < tab->panes.size(); ++i) {
      const TerminalPane& p = *tab->panes[i];
      if (!own && !p.isViewer() && p.machineId == machineId && p.agentId == agentId) own = i;
      if (p.kind == PaneKind::finder && p.machineId == machineId && p.ownerAgentId == agentId) hasFinder = true;
    }
    if (!own || hasFinder || tab->panes.size() >= kMaxTabPanes) continue;
    auto pane = std::make_shared<TerminalPane>(nextPaneId_++, machineId, std::nullopt, PaneKind::finder);
    pane->ownerAgentId = agentId;
    pane->finderRoot = root;
    insertViewer(*tab, *own, pane);
    added = true;
  }
  return added;
}

std::optional<std::string> WorkspaceState::openFinderBeside(const std::string& machineId, const std::string& agentId,
                                                            const std::string& root) {
  finderRoots().set(machineId, agentId, root);
  const std::vector<TerminalPanePtr> panes = allPanes();
  const bool shown = std::any_of(panes.begin(), panes.end(), [&](const TerminalPanePtr& p) {
    return !p->isViewer() && p->machineId == machineId && p->agentId == agentId;
  });
  if (!shown) return kFinderChatClosed;
  if (!syncFinderPane(machineId, agentId)) return kFinderTabFull;
  notify();
  return std::nullopt;
}

bool WorkspaceState::viewerPaneShown(const std::string& machineId, const std::string& agentId) const {
  const Swarm& tab = activeSwarm();
  return std::any_of(tab.panes.begin(), tab.panes.end(),
                     [&](const TerminalPanePtr& p) { return viewerOf(*p, machineId, agentId); });
}

void WorkspaceState::showCorvaneViewer(const std::string& machineId, const std::string& agentId) {
  Swarm& tab = activeSwarm();
  for (const TerminalPanePtr& p : tab.panes) {
    if (!viewerOf(*p, machineId, agentId)) continue;
    focusPane(p->id);
    tab.zoomedPaneId.reset();
    persistLayout();
    notify();
    return;
  }
}

Future<void> WorkspaceState::toggleViewerPane(std::string machineId, std::string agentId) {
  for (const TerminalPanePtr& p : activeSwarm().panes) {
    if (!viewerOf(*p, machineId, agentId)) continue;
    auto closing = closePane(p->id);
    co_await closing;
    co_return;
  }
  const Agent* agent = host().knowsMachine(machineId) ? host().agent(machineId, agentId) : nullptr;
  if (!agent || (!agent->viewerUrl && !agent->viewerError)) co_return;
  forgetDismissedViewer(machineId, agentId);
  syncViewerPane(machineId, agentId);
  notify();
}

Future<json::object> WorkspaceState::viewerSurface(std::string machineId, std::string agentId, json::object payload) {
  if (!host_ || !host().viewerSurfaceReachable(machineId)) throw WsStateError(kViewerReconnect);
  payload["agentId"] = agentId;
  auto asking = lifetime_.guard(host().daemonRequest(machineId, "viewer_surface", std::move(payload),
                                                     std::chrono::seconds(25)));
  co_return co_await asking;
}

}  // namespace corvane
