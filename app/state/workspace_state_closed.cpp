// Closing panes, and the closed-work history with reopening.
#include <algorithm>

#include "app/core/agent.h"
#include "app/state/workspace_state.h"

namespace corvane {

namespace {

using AgentPair = std::pair<std::string, std::string>;

std::vector<AgentPair> pairsOf(const std::vector<TerminalPanePtr>& panes) {
  std::vector<AgentPair> out;
  for (const TerminalPanePtr& p : panes) out.emplace_back(p->machineId, p->agentId.value_or(""));
  return out;
}

std::optional<int> validIndex(int index, const std::vector<TerminalPanePtr>& panes) {
  if (index < 0 || static_cast<std::size_t>(index) >= panes.size()) return std::nullopt;
  return panes[static_cast<std::size_t>(index)]->id;
}

}  // namespace

Future<void> WorkspaceState::closePane(int paneId, std::optional<std::string> swarmId) {
  SwarmPtr tab = swarmId ? swarmById(*swarmId) : swarmById(activeSwarm().id);
  if (!tab) co_return;
  TerminalPanePtr pane = tab->paneById(paneId);
  if (!pane) co_return;
  if (tab->kind == kCompanionsTabKind || tab->kind == kDevicesTabKind) {
    auto closing = closeSwarm(tab->id);
    co_await closing;
    co_return;
  }
  if (pane->kind == PaneKind::finder && pane->ownerAgentId) finderRoots().forget(pane->machineId, *pane->ownerAgentId);
  if (pane->kind == PaneKind::web && pane->ownerAgentId && (pane->url || pane->viewerError)) {
    // The viewer stays closed until its page changes.
    dismissedViewers_[viewerKey(pane->machineId, *pane->ownerAgentId)] = pane->url ? *pane->url : *pane->viewerError;
  }
  const bool onlyItsViews = std::all_of(tab->panes.begin(), tab->panes.end(), [&](const TerminalPanePtr& p) {
    return p == pane || (pane->agentId && p->viewsAgent(pane->machineId, pane->agentId));
  });
  if (tab->kind == kCorvaneTabKind && onlyItsViews) {
    tab->panes = {pane};
    auto closing = closeSwarm(tab->id);
    co_await closing;
    co_return;
  }
  if (pane->agentId) {
    const Agent* agent = host().agent(pane->machineId, *pane->agentId);
    ClosedAgent closed;
    closed.id = takeClosedId();
    closed.tabId = tab->id;
    closed.tabName = tab->name;
    closed.machineId = pane->machineId;
    closed.agentId = *pane->agentId;
    closed.machineLabel = host().machineName(pane->machineId).value_or(pane->machineId);
    closed.title = agent && !agent->name.empty() ? agent->name : *pane->agentId;
    closed.engine = agent ? agent->engine : std::nullopt;
    closed.index = static_cast<int>(std::find(tab->panes.begin(), tab->panes.end(), pane) - tab->panes.begin());
    closed.composerVisible = pane->composerVisible;
    closed.zoomed = tab->zoomedPaneId == pane->id;
    if (auto pin = tab->pinnedSlots.find(pane->id); pin != tab->pinnedSlots.end()) closed.pinnedSlot = pin->second;
    closed.manualLayout = tab->manualLayout();
    for (const TerminalPanePtr& p : tab->panes) {
      if (p != pane) closed.otherPanes.emplace_back(p->machineId, p->agentId.value_or(""));
    }
    for (const TerminalPanePtr& p : tab->panesInReadingOrder()) {
      if (p != pane) closed.otherPanesInReadingOrder.emplace_back(p->machineId, p->agentId.value_or(""));
    }
    rememberClosed(std::move(closed));
  }
  const bool wasFocused = tab.get() == &activeSwarm() && tab->focusedPaneId == pane->id;
  tab->remove(pane);
  if (pane->kind != PaneKind::web && pane->agentId) {
    for (const TerminalPanePtr& viewer : std::vector<TerminalPanePtr>(tab->panes)) {
      if (viewer->viewsAgent(pane->machineId, pane->agentId)) tab->remove(viewer);
    }
  }
  settlePins(*tab);
  persistLayout();
  followFocusedMachine();
  if (wasFocused) host().announceAppFocus();
  notify();
  if (!holdsPane(*pane)) {
    auto detaching = detachSession(pane, true);
    co_await detaching;
  }
}

void WorkspaceState::rememberClosed(ClosedWork work) {
  if (const auto* agent = std::get_if<ClosedAgent>(&work)) {
    host().rememberOpenedCorvane(agent->machineId, agent->agentId);
  } else {
    const auto& tab = std::get<ClosedSwarm>(work);
    for (const ClosedSavedPane& p : tab.panes) {
      if (p.agentId) host().rememberOpenedCorvane(p.machineId, *p.agentId);
    }
    if (Swarm::normalizeName(tab.name) == kNewTabName && tab.panes.empty() && tab.presets.empty()) return;
  }
  closedWork_.push_back(std::move(work));
  if (closedWork_.size() > kMaxClosedWork) closedWork_.erase(closedWork_.begin());
}

std::vector<ClosedWork> WorkspaceState::closedHistory() const { return {closedWork_.rbegin(), closedWork_.rend()}; }

bool WorkspaceState::canReopenLastClosed() const {
  return !closedWork_.empty() && canReopenClosed(closedWorkId(closedWork_.back()));
}

bool WorkspaceState::canReopenSwarm(const ClosedSwarm& entry) const {
  if (host().viewerDevice() && entry.kind == kDevicesTabKind) return false;
  SwarmPtr tab = swarmById(entry.tabId);
  if (!tab) return true;
  std::set<AgentPair> missing;
  for (const ClosedSavedPane& p : entry.panes) {
    AgentPair pair{p.machineId, p.agentId.value_or("")};
    bool shown = std::any_of(tab->panes.begin(), tab->panes.end(), [&](const TerminalPanePtr& t) {
      return t->machineId == pair.first && t->agentId.value_or("") == pair.second;
    });
    if (!shown) missing.insert(pair);
  }
  return missing.size() + tab->panes.size() <= kMaxTabPanes;
}

bool WorkspaceState::canReopenClosed(const std::string& id) const {
  for (const ClosedWork& work : closedWork_) {
    if (closedWorkId(work) != id) continue;
    if (const auto* tab = std::get_if<ClosedSwarm>(&work)) return canReopenSwarm(*tab);
    const auto& agent = std::get<ClosedAgent>(work);
    SwarmPtr tab = swarmById(agent.tabId);
    if (tab && tab->panes.size() >= kMaxTabPanes) {
      return std::any_of(tab->panes.begin(), tab->panes.end(), [&](const TerminalPanePtr& p) {
        return p->machineId == agent.machineId && p->agentId == agent.agentId;
      });
    }
    return true;
  }
  return false;
}

bool WorkspaceState::reopenClosed(std::optional<std::string> historyId) {
  if (!historyId) {
    if (closedWork_.empty()) return false;
    historyId = closedWorkId(closedWork_.back());
  }
  if (!canReopenClosed(*historyId)) return false;
  auto found = std::find_if(closedWork_.begin(), closedWork_.end(),
                            [&](const ClosedWork& w) { return closedWorkId(w) == *historyId; });
  if (std::holds_alternative<ClosedSwarm>(*found)) {
    reopenClosedSwarm(*historyId);
    return true;
  }
  ClosedAgent entry = std::get<ClosedAgent>(*found);
  closedWork_.erase(found);

  SwarmPtr tab = swarmById(entry.tabId);
  if (!tab) {
    tab = std::make_shared<Swarm>(entry.tabId, kCorvaneTabKind, false, entry.tabName);
    swarms_.push_back(tab);
  }
  TerminalPanePtr pane;
  for (const TerminalPanePtr& p : allPanes()) {
    if (p->machineId == entry.machineId && p->agentId == entry.agentId) {
      pane = p;
      break;
    }
  }
  if (!pane) {
    pane = std::make_shared<TerminalPane>(nextPaneId_++, entry.machineId, entry.agentId);
    pane->composerVisible = entry.composerVisible;
  }
  if (!tab->holds(*pane)) {
    auto n = static_cast<int>(tab->panes.size());
    std::optional<std::vector<PaneRect>> defaults;
    if (auto preset = defaultPanePreset(n)) defaults = PaneArrangement::make(tilesFor(*preset, n))->fillRowEnds()->rects();
    const std::string prefix = std::to_string(n) + ":";
    bool untouchedShapes = std::all_of(tab->arrangements.begin(), tab->arrangements.end(), [&](const auto& entry) {
      if (entry.first.rfind(prefix, 0) != 0) return true;
      return entry.first == prefix + "manual" && defaults && entry.second->rects() == *defaults;
    });
    const bool restore = entry.manualLayout && pairsOf(tab->panes) == entry.otherPanesInReadingOrder &&
                         !tab->presets.count(n) && untouchedShapes;
    if (restore) {
      auto rank = [&](const TerminalPanePtr& p) {
        AgentPair pair{p->machineId, p->agentId.value_or("")};
        return std::find(entry.otherPanes.begin(), entry.otherPanes.end(), pair) - entry.otherPanes.begin();
      };
      std::stable_sort(tab->panes.begin(), tab->panes.end(),
                       [&](const TerminalPanePtr& a, const TerminalPanePtr& b) { return rank(a) < rank(b); });
    }
    auto at = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(entry.index, 0)), 0, tab->panes.size());
    tab->panes.insert(tab->panes.begin() + static_cast<std::ptrdiff_t>(at), pane);
    const std::string grownKey = std::to_string(n + 1) + ":manual";
    if (restore) {
      for (auto& [pinnedId, slot] : tab->pinnedSlots) {
        const auto id = pinnedId;
        auto it = std::find_if(tab->panes.begin(), tab->panes.end(), [&](const TerminalPanePtr& p) { return p->id == id; });
        slot = it == tab->panes.end() ? -1 : static_cast<int>(it - tab->panes.begin());
      }
      tab->savePaneSizes(grownKey, entry.manualLayout);
    } else if (entry.manualLayout) {
      std::erase_if(tab->arrangements, [&](const auto& e) { return e.first == grownKey; });
    }
    if (entry.pinnedSlot) {
      bool taken = std::any_of(tab->pinnedSlots.begin(), tab->pinnedSlots.end(),
                               [&](const auto& pin) { return pin.second == *entry.pinnedSlot; });
      if (!taken) {
        tab->pinnedSlots[pane->id] = *entry.pinnedSlot;
        if (railLayout_) pane->pinnedSlot = entry.pinnedSlot;
      }
    }
  }
  if (tab->focusedPaneId != pane->id) {
    tab->previousPaneId = tab->focusedPaneId;
    tab->focusedPaneId = pane->id;
  }
  if (entry.zoomed || tab->zoomedPaneId) tab->zoomedPaneId = pane->id;
  activeSwarmId_ = tab->id;
  settlePins(*tab);
  ++focusRequest_;
  selectSwarm(tab->id);
  openSavedPanes({pane});
  return true;
}

void WorkspaceState::reopenClosedSwarm(const std::string& id) {
  auto found = std::find_if(closedWork_.rbegin(), closedWork_.rend(), [&](const ClosedWork& w) {
    return std::holds_alternative<ClosedSwarm>(w) && closedWorkId(w) == id;
  });
  if (found == closedWork_.rend()) return;
  ClosedSwarm entry = std::get<ClosedSwarm>(*found);
  auto erase = [&] { closedWork_.erase(std::next(found).base()); };
  if (entry.superTabId) {
    for (const SwarmPtr& tab : swarms_) {
      if (tab->superTabId == entry.superTabId) {
        erase();
        selectSwarm(tab->id);
        return;
      }
    }
  }
  if (!canReopenSwarm(entry)) return;
  erase();
  if (entry.superTabId && superTabHosting_.rememberVisibility) superTabHosting_.rememberVisibility(*entry.superTabId, true);
  if (swarms_.size() == 1) {
    const Swarm& only = *swarms_.front();
    if (entry.replacementId == only.id && only.name == kNewTabName && only.panes.empty() && only.presets.empty()) {
      swarms_.clear();
    }
  }
  std::map<AgentPair, TerminalPanePtr> index;
  for (const TerminalPanePtr& p : allPanes()) index.emplace(AgentPair{p->machineId, p->agentId.value_or("")}, p);
  auto paneFor = [&](const ClosedSavedPane& saved) {
    TerminalPanePtr& pane = index[{saved.machineId, saved.agentId.value_or("")}];
    if (!pane) {
      pane = std::make_shared<TerminalPane>(nextPaneId_++, saved.machineId, saved.agentId);
      pane->composerVisible = saved.composerVisible;
    }
    return pane;
  };
  SwarmPtr tab = swarmById(entry.tabId);
  if (!tab) {
    tab = std::make_shared<Swarm>(entry.tabId, entry.kind, false, entry.name, entry.nameIsCustom);
    tab->titleMachineId = entry.titleMachineId;
    tab->titleAgentId = entry.titleAgentId;
    tab->orchestratorId = entry.orchestratorId;
    tab->orchestratorMachineId = entry.orchestratorMachineId;
    tab->superTabId = entry.superTabId;
    tab->gridColumns = entry.gridColumns;
    tab->presets = entry.presets;
    tab->arrangements = entry.arrangements;
    for (const ClosedSavedPane& saved : entry.panes) {
      TerminalPanePtr pane = paneFor(saved);
      if (tab->holds(*pane)) continue;
      tab->panes.push_back(pane);
      if (saved.pinnedSlot) tab->pinnedSlots[pane->id] = *saved.pinnedSlot;
    }
    tab->focusedPaneId = validIndex(entry.focus, tab->panes);
    if (!tab->focusedPaneId && !tab->panes.empty()) tab->focusedPaneId = tab->panes.front()->id;
    tab->previousPaneId = validIndex(entry.previousFocus, tab->panes);
    tab->zoomedPaneId = validIndex(entry.zoom, tab->panes);
    auto at = std::min<std::size_t>(static_cast<std::size_t>(std::max(entry.index, 0)), swarms_.size());
    swarms_.insert(swarms_.begin() + static_cast<std::ptrdiff_t>(at), tab);
  } else {
    const std::size_t before = tab->panes.size();
    for (const ClosedSavedPane& saved : entry.panes) {
      TerminalPanePtr pane = paneFor(saved);
      if (!tab->holds(*pane)) tab->panes.push_back(pane);
    }
    if (tab->panes.size() != before) {
      const std::string key = std::to_string(tab->panes.size()) + ":manual";
      std::erase_if(tab->arrangements, [&](const auto& e) { return e.first == key; });
      tab->arranged = nullptr;
      tab->arrangedKey.reset();
    }
    if (!tab->focusedPaneId && !tab->panes.empty()) tab->focusedPaneId = tab->panes.front()->id;
    ++focusRequest_;
  }
  selectSwarm(tab->id);
  openSavedPanes(tab->panes);
}

void WorkspaceState::openSavedPanes(const std::vector<TerminalPanePtr>& panes) {
  for (const TerminalPanePtr& pane : panes) {
    if (!pane->showsAgent()) continue;
    const Agent* agent = host().agent(pane->machineId, *pane->agentId);
    if (agent && agent->isStopped()) openSavedPane(pane->id).ignore();
  }
}

Future<void> WorkspaceState::openSavedPane(int paneId) {
  TerminalPanePtr pane;
  for (const TerminalPanePtr& p : allPanes()) {
    if (p->id == paneId) pane = p;
  }
  if (!pane || !pane->showsAgent()) co_return;
  const std::string machineId = pane->machineId;
  const std::string agentId = *pane->agentId;
  const int64_t epoch = host().epoch();
  auto resuming = lifetime_.guard(host().resumeAgent(machineId, agentId));
  notify();
  ResumeOutcome outcome = co_await resuming;
  if (host().epoch() != epoch || !holdsPane(*pane) || pane->agentId != agentId) co_return;
  if (outcome.message) {
    workspaceBanner_ = outcome.message;
    workspaceBannerRetry_ = outcome.retryable;
    notify();
    co_return;
  }
  pane->claimOnAttach = true;
  if (!activeSwarm().holds(*pane)) co_return;
  // An open session claims the terminal at its next attach.
  if (pane->session && !paneNeedsAttach(*pane)) co_return;
  if (!canAttachPane(*pane)) co_return;
  pane->claimOnAttach = false;
  auto attaching = lifetime_.guard(reattachPane(pane, AttachIntent::person));
  co_await attaching;
}

}  // namespace corvane
