// The Companions tab: the companion view beside its paired agent's terminal.
#include "app/state/workspace_state.h"

namespace corvane {

namespace {

bool hasTerminalKind(const Swarm& tab) {
  return std::any_of(tab.panes.begin(), tab.panes.end(), [](const TerminalPanePtr& p) { return !p->isViewer(); });
}

}  // namespace

void WorkspaceState::dropFromTab(Swarm& tab, const TerminalPanePtr& pane) {
  tab.remove(pane);
  if (!holdsPane(*pane)) detachSession(pane, true).ignore();
}

void WorkspaceState::syncCompanionViewer(bool show, const std::optional<std::string>& machineId) {
  bool changed = false;
  for (const SwarmPtr& tab : std::vector<SwarmPtr>(swarms_)) {
    if (tab->kind != kCompanionsTabKind) continue;
    if (!show) {
      for (const TerminalPanePtr& p : std::vector<TerminalPanePtr>(tab->panes)) {
        dropFromTab(*tab, p);
        changed = true;
      }
      continue;
    }
    const bool hasCompanion = std::any_of(tab->panes.begin(), tab->panes.end(),
                                          [](const TerminalPanePtr& p) { return p->kind == PaneKind::companion; });
    if (!hasCompanion) {
      auto pane = std::make_shared<TerminalPane>(nextPaneId_++, machineId.value_or(""), std::nullopt, PaneKind::companion);
      tab->panes.insert(tab->panes.begin(), pane);
      if (!tab->focusedPaneId) tab->focusedPaneId = pane->id;
      changed = true;
    }
    if (!hasTerminalKind(*tab)) {
      tab->panes.push_back(std::make_shared<TerminalPane>(nextPaneId_++, ""));
      changed = true;
    }
    if (!tab->arrangement("2:manual")) tab->savePaneSizes("2:manual", PaneArrangement::viewerBesideTerminal());
  }
  if (changed) notify();
}

Future<void> WorkspaceState::showCompanionTerminal(std::optional<std::string> machineId,
                                                   std::optional<std::string> agentId) {
  SwarmPtr tab;
  for (const SwarmPtr& t : swarms_) {
    if (t->kind == kCompanionsTabKind) {
      tab = t;
      break;
    }
  }
  TerminalPanePtr companion;
  if (tab) {
    for (const TerminalPanePtr& p : tab->panes) {
      if (p->kind == PaneKind::companion) {
        companion = p;
        break;
      }
    }
  }
  if (!companion) co_return;
  const std::string machine = machineId.value_or("");
  bool changed = companion->ownerAgentId != agentId || companion->machineId != machine;
  companion->ownerAgentId = agentId;
  companion->machineId = machine;
  for (const TerminalPanePtr& p : std::vector<TerminalPanePtr>(tab->panes)) {
    if (p->kind == PaneKind::companion || !p->agentId) continue;
    if (p->machineId == machine && p->agentId == agentId) continue;
    dropFromTab(*tab, p);
    changed = true;
  }
  if (!hasTerminalKind(*tab)) {
    tab->panes.push_back(std::make_shared<TerminalPane>(nextPaneId_++, ""));
    changed = true;
  }
  if (changed) notify();
  if (!machineId || !agentId) co_return;
  if (!tab->arrangement("2:manual")) tab->savePaneSizes("2:manual", PaneArrangement::viewerBesideTerminal());
  std::optional<int> emptyPane;
  for (const TerminalPanePtr& p : tab->panes) {
    if (!p->isViewer() && !p->agentId) {
      emptyPane = p->id;
      break;
    }
  }
  AssignOptions options;
  options.swarmId = tab->id;
  options.focus = false;
  options.intent = tab.get() == &activeSwarm() ? AttachIntent::person : AttachIntent::automatic;
  auto placing = lifetime_.guard(assignAgentToPane(emptyPane, *machineId, *agentId, std::move(options)));
  co_await placing;
}

void WorkspaceState::openCompanions() { showUtilityTab(kCompanionsTabKind, kCompanionsTabName, true); }

}  // namespace corvane
