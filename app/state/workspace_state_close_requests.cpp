// Closing panes and tabs as the user asked: close guards, the keyed close
// requests with the review of sessions that would lose their last view,
// and whether a close may stop an agent; and moving a pane to another tab.
#include <algorithm>

#include <boost/json.hpp>

#include "app/logging/app_log.h"
#include "app/state/corvane_monitor.h"
#include "app/state/workspace_state.h"
#include "app/terminal/terminal_session.h"

namespace corvane {

namespace json = boost::json;

namespace {

// The agent a pane stands for: its own, else the one owning the viewer.
std::optional<std::string> agentOfPane(const TerminalPane& pane) {
  return pane.agentId ? pane.agentId : pane.ownerAgentId;
}

bool paneShows(const TerminalPane& pane, const std::string& machineId, const std::string& agentId) {
  return pane.machineId == machineId && agentOfPane(pane) == agentId;
}

bool listed(const std::vector<TerminalPanePtr>& panes, const TerminalPane& pane) {
  return std::any_of(panes.begin(), panes.end(), [&](const TerminalPanePtr& p) { return p.get() == &pane; });
}

}  // namespace

Future<void> WorkspaceState::requestClosePane(int paneId) {
  SwarmPtr tab = swarmById(activeSwarm().id);
  if (tab->kind == kSuperTabKind && tab->superTabId) co_return;
  TerminalPanePtr pane = tab->paneById(paneId);
  if (!pane) co_return;
  if (tab->kind == kCompanionsTabKind || tab->kind == kDevicesTabKind) {
    auto closing = requestCloseSwarm(tab->id);
    co_await closing;
    co_return;
  }
  // A finder pane of an agent closes with the agent's terminal pane.
  if (pane->kind == PaneKind::finder && pane->ownerAgentId) {
    for (const TerminalPanePtr& p : tab->panes) {
      if (!p->isViewer() && p->machineId == pane->machineId && p->agentId == pane->ownerAgentId) {
        auto closing = requestClosePane(p->id);
        co_await closing;
        co_return;
      }
    }
  }
  std::vector<TerminalPanePtr> closing{pane};
  for (const TerminalPanePtr& p : tab->panes) {
    if (p != pane && pane->agentId && p->viewsAgent(pane->machineId, pane->agentId)) closing.push_back(p);
  }
  const std::string key = "pane:" + tab->id + ":" + std::to_string(paneId);
  const std::string tabId = tab->id;
  auto guarded = afterCloseGuards(closing, [this, key, tab, closing, pane, tabId]() {
    return requestViewClose(
        key, tab, closing,
        [this, pane, tabId]() -> Future<void> {
          SwarmPtr still = swarmById(tabId);
          if (!still || !still->holds(*pane)) return readyVoid();
          return closePane(pane->id, tabId);
        },
        std::nullopt, false);
  });
  co_await guarded;
}

Future<void> WorkspaceState::requestCloseSwarm(std::string id) {
  SwarmPtr tab = swarmById(id);
  if (!tab) co_return;
  std::vector<TerminalPanePtr> panes = tab->panes;
  auto guarded = afterCloseGuards(panes, [this, id, tab, panes]() {
    return requestViewClose(
        "tab:" + id, tab, panes,
        [this, id, panes]() -> Future<void> {
          SwarmPtr still = swarmById(id);
          // Only when it still holds exactly the panes it held when asked.
          if (!still || still->panes.size() != panes.size()) return readyVoid();
          for (const TerminalPanePtr& p : panes) {
            if (!still->holds(*p)) return readyVoid();
          }
          return closeSwarm(id);
        },
        tab->name, true);
  });
  co_await guarded;
}

Future<void> WorkspaceState::afterCloseGuards(std::vector<TerminalPanePtr> panes, std::function<Future<void>()> action) {
  for (const TerminalPanePtr& pane : panes) {
    if (!pane->closeGuard) continue;
    auto asking = lifetime_.guard(pane->closeGuard());
    const bool agreed = co_await asking;
    if (!agreed) co_return;
  }
  auto acting = action();
  co_await acting;
}

SessionCloseFn WorkspaceState::prepareSessionClose(const std::string& machineId, const Agent& agent,
                                                   std::optional<std::string> changeId) {
  if (SessionCloseHost* h = host_ ? host_->sessionCloseHost() : nullptr) {
    return corvane::prepareSessionClose(*h, machineId, agent, std::move(changeId));
  }
  return [](std::string) {
    return Future<json::object>::ready(
        json::object{{"error", "UNSUPPORTED"}, {"detail", kSessionCloseUnsupportedDetail}});
  };
}

bool WorkspaceState::canStop(const std::string& machineId, const std::string& agentId, const std::string& swarmId,
                             const std::vector<TerminalPanePtr>& closing, bool wholeTab) const {
  SwarmPtr tab = swarmById(swarmId);
  if (!tab || tab->kind == kSuperTabKind) return false;
  if (leadProtection_ && leadProtection_(machineId, agentId)) return false;
  if (wholeTab) {
    if (closing.size() != tab->panes.size()) return false;
    for (const TerminalPanePtr& p : closing) {
      if (!tab->holds(*p)) return false;
    }
  }
  bool shownHere = false;
  for (const TerminalPanePtr& p : closing) {
    if (tab->holds(*p) && paneShows(*p, machineId, agentId)) shownHere = true;
  }
  if (!shownHere) return false;
  for (const SwarmPtr& other : swarms_) {
    for (const TerminalPanePtr& p : other->panes) {
      const bool closingHere = other == tab && listed(closing, *p);
      if (!closingHere && paneShows(*p, machineId, agentId)) return false;
    }
  }
  return true;
}

bool WorkspaceState::closingView(const std::string& machineId, const std::string& agentId) const {
  return closingViews_.count({machineId, agentId}) != 0;
}

Future<void> WorkspaceState::requestViewClose(std::string key, SwarmPtr tab, std::vector<TerminalPanePtr> panes,
                                              std::function<Future<void>()> action,
                                              std::optional<std::string> tabName, bool wholeTab) {
  if (auto running = viewCloseRequests_.find(key); running != viewCloseRequests_.end()) return running->second;
  const std::string swarmId = tab->id;
  auto canStopFn = [this, swarmId, panes, wholeTab](const std::string& machineId, const std::string& agentId) {
    return canStop(machineId, agentId, swarmId, panes, wholeTab);
  };
  std::vector<StopCandidate> candidates;
  std::set<std::pair<std::string, std::string>> seen;
  for (const TerminalPanePtr& p : panes) {
    if (p->kind == PaneKind::web || !p->agentId) continue;
    if (!seen.insert({p->machineId, *p->agentId}).second || !canStopFn(p->machineId, *p->agentId)) continue;
    std::optional<PaneMachineFacts> machine = host().paneMachine(p->machineId);
    const Agent* agent = host().agent(p->machineId, *p->agentId);
    if (!machine || machine->sharedWithUser || !agent) continue;
    // The built-in monitor is never stopped this way.
    if (agent->wyl == kCorvaneMonitorId) continue;
    if (agent->isStopped() || !agent->terminalAvailable || !agent->closeSupported) continue;
    candidates.push_back({p->machineId, *agent});
  }
  const int64_t epoch = host().epoch();
  std::vector<std::pair<std::string, std::string>> covered;
  for (const TerminalPanePtr& p : panes) {
    std::optional<std::string> agent = agentOfPane(*p);
    if (!agent) continue;
    std::pair<std::string, std::string> pair{p->machineId, *agent};
    if (std::find(covered.begin(), covered.end(), pair) != covered.end()) continue;
    covered.push_back(pair);
    ++closingViews_[pair];
  }
  auto done = std::make_shared<Completer<void>>();
  Future<void> request = done->future();
  viewCloseRequests_[key] = request;
  runViewClose(key, swarmId, std::move(candidates), std::move(covered), std::move(action), std::move(tabName),
               std::move(canStopFn), epoch, done)
      .ignore();
  return request;
}

Future<void> WorkspaceState::runViewClose(std::string key, std::string swarmId, std::vector<StopCandidate> candidates,
                                          std::vector<std::pair<std::string, std::string>> covered,
                                          std::function<Future<void>()> action, std::optional<std::string> tabName,
                                          std::function<bool(const std::string&, const std::string&)> canStopFn,
                                          int64_t epoch, std::shared_ptr<Completer<void>> done) {
  auto unsafe = [this, epoch] {
    if (host().epoch() != epoch) return;
    workspaceBanner_ = kCloseUnsafeBanner;
    workspaceBannerRetry_ = true;
    notify();
  };
  bool proceed = true;
  if (!candidates.empty()) {
    proceed = false;
    if (sessionCloseReview_) {
      try {
        auto reviewing = lifetime_.guard(sessionCloseReview_(std::move(candidates), tabName, canStopFn));
        proceed = co_await reviewing;
      } catch (const std::exception& e) {
        appLog().debug("state", std::string("session close review failed: ") + e.what());
        unsafe();
      }
    }
  }
  if (proceed && host().epoch() == epoch && swarmById(swarmId)) {
    try {
      auto acting = lifetime_.guard(action());
      co_await acting;
    } catch (const std::exception& e) {
      appLog().debug("state", std::string("close failed: ") + e.what());
      unsafe();
    }
  }
  for (const auto& pair : covered) {
    auto it = closingViews_.find(pair);
    if (it == closingViews_.end() || --it->second <= 0) {
      if (it != closingViews_.end()) closingViews_.erase(it);
    }
  }
  if (auto it = viewCloseRequests_.find(key); it != viewCloseRequests_.end() && it->second.state() == done->future().state()) {
    viewCloseRequests_.erase(it);
  }
  if (host().epoch() == epoch && swarmById(swarmId)) persistLayout();
  done->complete();
}

bool WorkspaceState::movePaneToSwarm(int paneId, const std::string& toSwarmId, const std::string& fromSwarmId) {
  SwarmPtr from = swarmById(fromSwarmId);
  SwarmPtr to = swarmById(toSwarmId);
  TerminalPanePtr pane = from ? from->paneById(paneId) : nullptr;
  if (!pane || !to || from == to) return false;
  const bool showsAgent = pane->showsAgent();
  const bool alreadyThere =
      showsAgent && std::any_of(to->panes.begin(), to->panes.end(), [&](const TerminalPanePtr& p) {
        return p->machineId == pane->machineId && p->agentId == pane->agentId;
      });
  // A shared desk tab's own limit (9 agents) is not kept here yet.
  if (!alreadyThere && to->panes.size() >= kMaxTabPanes) {
    workspaceBanner_ = "That tab holds " + std::to_string(kMaxTabPanes) + " corvanes. Close one there to move this in.";
    workspaceBannerRetry_ = false;
    notify();
    return false;
  }
  from->remove(pane);
  std::vector<TerminalPanePtr> viewers;
  if (pane->kind != PaneKind::web && showsAgent) {
    for (const TerminalPanePtr& p : from->panes) {
      if (p->viewsAgent(pane->machineId, pane->agentId)) viewers.push_back(p);
    }
    for (const TerminalPanePtr& v : viewers) from->remove(v);
  }
  if (!alreadyThere) {
    const bool heldNoAgent =
        std::none_of(to->panes.begin(), to->panes.end(), [](const TerminalPanePtr& p) { return p->showsAgent(); });
    to->panes.push_back(pane);
    if (heldNoAgent && !to->nameIsCustom && to->kind != kSuperTabKind && !to->isProjectTab() && showsAgent) {
      to->titleMachineId = pane->machineId;
      to->titleAgentId = pane->agentId;
      to->name = Swarm::titleFor(host().agent(pane->machineId, *pane->agentId));
    }
    for (const TerminalPanePtr& v : viewers) {
      if (to->panes.size() >= kMaxTabPanes) break;
      to->panes.push_back(v);
    }
    const auto n = static_cast<int>(to->panes.size());
    to->presets.erase(n);
    to->dropArrangementsFor(n);
    to->arranged = nullptr;
    to->arrangedKey.reset();
    if (to->focusedPaneId != pane->id) {
      to->previousPaneId = to->focusedPaneId;
      to->focusedPaneId = pane->id;
    }
    if (to->zoomedPaneId) to->zoomedPaneId = pane->id;
  }
  settlePins(activeSwarm());
  activeSwarmId_ = to->id;
  railFocused_ = false;
  focusClaimsInput_ = false;
  ++focusRequest_;
  followFocusedMachine();
  persistLayout();
  host().announceAppFocus();
  notify();
  return true;
}

}  // namespace corvane
