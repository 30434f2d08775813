// Panes that follow an agent the daemon moved: a terminal handed to
// another machine, and a deleted agent's views handed to its successor.
#include "app/core/agent.h"
#include "app/state/desk_doc.h"
#include "app/state/workspace_state.h"

namespace corvane {

inline constexpr char kHandoffMachineMissing[] = "The machine the terminal opened on is not in this window.";
inline constexpr char kHandoffAgentMissing[] = " opened a terminal, but it has not appeared yet.";

Future<void> WorkspaceState::handoffTerminalPane(std::string fromMachineId, std::string fromAgentId,
                                                 std::string toMachineId, std::string toAgentId) {
  TerminalPanePtr pane;
  for (const TerminalPanePtr& p : allPanes()) {
    if (p->machineId == fromMachineId && p->agentId == fromAgentId) {
      pane = p;
      break;
    }
  }
  if (!pane) co_return;
  if (!host().paneMachine(toMachineId)) {
    workspaceBanner_ = kHandoffMachineMissing;
    workspaceBannerRetry_ = false;
    notify();
    co_return;
  }
  auto awaiting = lifetime_.guard(host().awaitAgent(toMachineId, toAgentId));
  const bool appeared = co_await awaiting;
  if (!appeared) {
    workspaceBanner_ = host().machineName(toMachineId).value_or(toMachineId) + kHandoffAgentMissing;
    workspaceBannerRetry_ = false;
    notify();
    co_return;
  }
  if (!holdsPane(*pane)) co_return;
  auto detaching = lifetime_.guard(detachSession(pane, true));
  co_await detaching;
  pane->machineId = toMachineId;
  pane->agentId = toAgentId;
  pane->sharedCorvane.reset();
  pane->sharedOwnerName.reset();
  host().followHandedOverAgent(toMachineId, toAgentId);
  SwarmPtr tab;
  for (const SwarmPtr& t : swarms_) {
    if (t->holds(*pane)) {
      tab = t;
      break;
    }
  }
  if (tab && tab.get() != &activeSwarm()) selectSwarm(tab->id);
  if (tab && tab.get() == &activeSwarm()) selectedMachineId_ = toMachineId;
  focusPane(pane->id, true);
  notify();
  persistLayout();
  attachSession(pane, AttachIntent::automatic).ignore();
  auto removing = lifetime_.guard(host().removeAgent(fromMachineId, fromAgentId));
  co_await removing;
}

void WorkspaceState::reidentify(Swarm& tab) {
  std::string fresh = newDeskId();
  if (activeSwarmId_ == tab.id) activeSwarmId_ = fresh;
  for (auto& entry : swarmDrafts_) {
    if (entry.second == tab.id) entry.second = fresh;
  }
  tab.id = std::move(fresh);
}

Future<void> WorkspaceState::handOverViews(std::string machineId, std::string oldAgentId, std::string newAgentId) {
  const auto showsOld = [&](const TerminalPane& p) { return p.machineId == machineId && p.agentId == oldAgentId; };
  if (host().keepsPendingAgent(machineId, oldAgentId) || closingView(machineId, oldAgentId)) co_return;
  std::vector<TerminalPanePtr> panes;
  for (const TerminalPanePtr& p : allPanes()) {
    if (showsOld(*p)) panes.push_back(p);
  }
  if (panes.empty()) co_return;
  // Desk tabs made only of the old agent's panes take a new identity.
  std::vector<SwarmPtr> renamed;
  if (desk_ && desk_->joined()) {
    for (const SwarmPtr& tab : swarms_) {
      if (!deskTracks(*tab)) continue;
      bool any = false;
      bool onlyOld = true;
      for (const TerminalPanePtr& p : tab->panes) {
        if (!p->agentId) continue;
        any = true;
        onlyOld = onlyOld && showsOld(*p);
      }
      if (any && onlyOld) renamed.push_back(tab);
    }
  }
  for (const TerminalPanePtr& pane : panes) {
    auto detaching = lifetime_.guard(detachSession(pane, false));
    co_await detaching;
    if (holdsPane(*pane) && showsOld(*pane)) pane->agentId = newAgentId;
  }
  for (const SwarmPtr& tab : swarms_) {
    if (tab->titleMachineId == machineId && tab->titleAgentId == oldAgentId) tab->titleAgentId = newAgentId;
  }
  for (const SwarmPtr& tab : renamed) {
    if (indexOf(tab->id)) reidentify(*tab);
  }
  persistLayout();
  notify();
}

}  // namespace corvane
