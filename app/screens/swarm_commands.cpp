#include "app/screens/swarm_commands.h"

#include <memory>
#include <regex>

#include "app/terminal/terminal_session.h"

namespace corvane {

namespace {

using Run = std::function<void()>;

// Runs `f` when the screen has it.
template <typename F, typename... A>
void runIf(const F& f, A&&... args) {
  if (f) f(std::forward<A>(args)...);
}

std::optional<int> focusedPaneNumber(WorkspaceState& ws) {
  if (!ws.focusedPane()) return std::nullopt;
  return ws.activeSwarm().focusedPaneId;
}

void findInFocusedTerminal(WorkspaceState& ws, TerminalFindAction action) {
  TerminalPanePtr pane = ws.focusedPane();
  if (pane && pane->session) pane->session->find(action);
}

}  // namespace

void SwarmCommandMap::add(const std::string& id, std::function<void()> run) {
  if (runs_.find(id) == runs_.end()) ids_.push_back(id);
  runs_[id] = std::move(run);
}

const std::function<void()>* SwarmCommandMap::find(const std::string& id) const {
  auto it = runs_.find(id);
  return it == runs_.end() ? nullptr : &it->second;
}

bool isPaneFocusCommand(const std::string& id) {
  static const std::regex pattern(R"(^pane\.focus_[1-9]$)");
  return std::regex_match(id, pattern);
}

std::map<ShortcutAction, Run> swarmActionHandlers(WorkspaceState& workspace, const SwarmCommandBodies& bodies) {
  WorkspaceState* w = &workspace;
  auto b = std::make_shared<const SwarmCommandBodies>(bodies);
  using A = ShortcutAction;
  std::map<A, Run> h;
  h[A::newSwarm] = [b] { runIf(b->newTab, false); };
  h[A::reopenClosedSwarm] = [w] { w->reopenClosed(); };
  h[A::closeSwarm] = [w] { w->requestCloseSwarm(w->activeSwarm().id).ignore(); };
  h[A::renameSwarm] = [w, b] { runIf(b->rename, w->activeSwarm().id); };
  h[A::nextSwarm] = [w] { w->stepSwarm(1); };
  h[A::previousSwarm] = [w] { w->stepSwarm(-1); };
  h[A::showSettings] = [b] { runIf(b->settings); };
  h[A::focusPaneLeft] = [w] { w->focusPaneHorizontally(-1); };
  h[A::focusPaneRight] = [w] { w->focusPaneHorizontally(1); };
  h[A::focusPaneAbove] = [w] { w->focusPaneVertically(-1); };
  h[A::focusPaneBelow] = [w] { w->focusPaneVertically(1); };
  h[A::movePaneLeft] = [w] { w->movePaneDirection(-1, 0); };
  h[A::movePaneRight] = [w] { w->movePaneDirection(1, 0); };
  h[A::movePaneUp] = [w] { w->movePaneDirection(0, -1); };
  h[A::movePaneDown] = [w] { w->movePaneDirection(0, 1); };
  h[A::nextAgent] = [b] { runIf(b->stepHistory, 1); };
  h[A::previousAgent] = [b] { runIf(b->stepHistory, -1); };
  h[A::showHistory] = [b] { runIf(b->showHistory); };
  h[A::findTerminal] = [w] { findInFocusedTerminal(*w, TerminalFindAction::open); };
  h[A::findNext] = [w] { findInFocusedTerminal(*w, TerminalFindAction::next); };
  h[A::findPrevious] = [w] { findInFocusedTerminal(*w, TerminalFindAction::previous); };
  h[A::lastPane] = [w] { w->focusLastPane(); };
  h[A::zoomPane] = [w] { w->toggleZoomPane(); };
  h[A::showAttention] = [b] { runIf(b->notifications); };
  h[A::addAgent] = [b] { runIf(b->addAgent); };
  h[A::closePane] = [w] {
    if (std::optional<int> id = focusedPaneNumber(*w)) w->requestClosePane(*id).ignore();
  };
  h[A::newAgent] = [b] { runIf(b->newAgent); };
  h[A::newTerminal] = [b] { runIf(b->newTerminal); };
  h[A::cloneAgent] = [b] { runIf(b->cloneAgent); };
  h[A::restartAgent] = [b] { runIf(b->restartAgent); };
  h[A::shareAgent] = [b] { runIf(b->shareAgent); };
  h[A::routeTask] = [b] { runIf(b->routeTask); };
  h[A::orchestrate] = [b] { runIf(b->orchestrate); };
  h[A::reload] = [b] { runIf(b->retryMachines); };
  h[A::showLayout] = [b] { runIf(b->showLayout); };
  h[A::movePaneToTab] = [w, b] {
    if (w->activeSwarm().focusedPaneId) runIf(b->showMovePane);
  };
  h[A::pinPane] = [w] {
    if (std::optional<int> id = w->activeSwarm().focusedPaneId) w->togglePinPane(*id);
  };
  h[A::showShortcuts] = [b] { runIf(b->showShortcuts); };
  h[A::showDebug] = [b] { runIf(b->showDebug); };
  return h;
}

SwarmCommandMap swarmCommandMap(WorkspaceState& workspace, const SwarmCommandBodies& bodies) {
  WorkspaceState* w = &workspace;
  auto b = std::make_shared<const SwarmCommandBodies>(bodies);
  SwarmCommandMap map;
  const std::map<ShortcutAction, Run> handlers = swarmActionHandlers(workspace, bodies);
  for (const CorvaneCommand& c : corvaneCommands()) {
    if (!c.action) continue;
    if (auto it = handlers.find(*c.action); it != handlers.end()) map.add(c.id, it->second);
  }
  for (int n = 1; n <= 9; ++n) map.add("swarm.select_" + std::to_string(n), [w, n] { w->selectSwarmByIndex(n - 1); });
  for (int n = 1; n <= 9; ++n) map.add("pane.focus_" + std::to_string(n), [w, n] { w->focusPaneByIndex(n - 1); });
  auto tab = [w] { return w->activeSwarm().id; };
  map.add("navigation.commands", [b] { runIf(b->showSearchCommands); });
  map.add("swarm.chat_with_pm", [b] { runIf(b->buddyChat); });
  map.add("agent_messages.show", [b, tab] { runIf(b->showAgentMessages, tab()); });
  map.add("agent_messages.activity", [b] { runIf(b->toggleTabActivity); });
  map.add("agent_messages.make_leader", [b] { runIf(b->toggleFocusedLeader); });
  map.add("agent_messages.remove_leader", [b] { runIf(b->toggleFocusedLeader); });
  map.add("shared_tab.invite", [b, tab] { runIf(b->invitePeople, tab()); });
  map.add("shared_tab.stop", [b, tab] { runIf(b->stopSharingTab, tab()); });
  map.add("shared_tab.leave", [b, tab] { runIf(b->leaveTab, tab()); });
  map.add("shared_tab.move_here", [b, tab] { runIf(b->moveTabHere, tab()); });
  map.add("app.customize", [b] { runIf(b->customize); });
  map.add("pane.toggle_shading", [b] {
    AppearancePrefsStore& prefs = b->prefs ? *b->prefs : appearancePrefsStore();
    prefs.setShadeInactivePanes(prefs.value().panes.fade == PaneFade::off).ignore();
  });
  map.add("app.add_phone", [b] { runIf(b->addPhone); });
  map.add("app.product_feedback", [b] { runIf(b->productFeedback); });
  map.add("app.store", [b] { runIf(b->openStore); });
  map.add("app.daemon", [b] { runIf(b->openCompanions); });
  map.add("app.daemon_talk", [b] { runIf(b->talkToDaemon); });
  map.add("agent.add", [b] { runIf(b->addAgent); });
  map.add("super_tab.new", [b] { runIf(b->newTab, true); });
  map.add("agent.rename", [b] { runIf(b->editAgent, false); });
  map.add("agent.work", [b] {
    if (!b->paneContext || !b->showSessionWork) return;
    if (std::optional<WorkspacePaneContext> c = b->paneContext()) b->showSessionWork(*c);
  });
  map.add("agent.stop", [b] { runIf(b->editAgent, true); });
  map.add("agent.delete", [w, b] {
    TerminalPanePtr pane = w->focusedPane();
    if (pane && pane->agentId) runIf(b->deleteCorvane, pane->machineId, *pane->agentId);
  });
  map.add("agent.fork", [b] { runIf(b->forkAgent); });
  map.add("pane.toggle_viewer", [b] { runIf(b->toggleFocusedViewer); });
  map.add("pane.toggle_composer", [w] {
    if (std::optional<int> id = w->activeSwarm().focusedPaneId) w->toggleComposer(*id);
  });
  map.add("machine.link", [b] { runIf(b->openMachines); });
  map.add("machines.manage", [b] { runIf(b->manageMachines); });
  map.add("machines.list", [b] { runIf(b->openMachines); });
  map.add("models.list", [b] { runIf(b->togglePaneModels); });
  map.add("corvanes.list", [b] { runIf(b->toggleSessions); });
  map.add("corvanes.manage", [b] { runIf(b->toggleCorvaneControls); });
  map.add("machines.connections", [b] { runIf(b->openMachines); });
  map.add("models.manage", [b] { runIf(b->toggleModelsControls); });
  map.add("project.add", [b] { runIf(b->addProject); });
  map.add("keyboard.open_config", [b] { runIf(b->openKeyboardConfig); });
  map.add("keyboard.quick_start", [b] { runIf(b->startQuickStart); });
  map.add("keyboard.practice", [b] { runIf(b->practiceKeyboard); });
  map.add("keyboard.pause_guide", [b] { runIf(b->pauseGuide); });
  map.add("pane.resize", [w] { w->beginPaneResize(); });
  map.add("pane.reset_sizes", [w] { w->resetPaneSizes(); });
  map.add("pane.split_right", [b] { runIf(b->splitAgent, PaneResizeAxis::x); });
  map.add("pane.split_down", [b] { runIf(b->splitAgent, PaneResizeAxis::y); });
  return map;
}

}  // namespace corvane
