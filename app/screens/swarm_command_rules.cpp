#include "app/screens/swarm_command_rules.h"

#include <algorithm>
#include <charconv>

#include "app/core/engine_identity.h"
#include "app/terminal/terminal_session.h"

namespace corvane {

namespace {

bool startsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

bool isTerminalEngine(const std::optional<std::string>& engine) {
  return engine && engineIdentity(*engine).id == "terminal";
}

const Agent* listedAgent(const SwarmCommandFacts& f) {
  if (!f.focusedPane || !f.machine || !f.focusedPane->agentId) return nullptr;
  return f.machine->agent(*f.focusedPane->agentId);
}

// Sharing and the viewer look at the context's agent and machine.
bool contextAgentRule(const SwarmCommandFacts& f, const std::string& id) {
  if (!f.context || !f.context->agent || !f.machine || f.machine->machine.shared) return false;
  if (id == "agent.share") return !f.machine->machine.share.has_value();
  return f.context->agent->viewerUrl.has_value() || f.context->agent->viewerError.has_value();
}

bool composerRule(const SwarmCommandFacts& f) {
  if (!f.focusedPane || !f.focusedPane->session || !f.machine) return false;
  if (f.machine->local() || f.machine->machine.shared) return false;
  return !isTerminalEngine(f.focusedPane->session->options().engine);
}

// The focused agent's own commands.
bool agentRule(const SwarmCommandFacts& f, const std::string& id) {
  if (!f.focusedPane || !f.machine || f.machine->machine.shared) return false;
  const Agent* listed = listedAgent(f);
  if (id == "agent.delete") return listed && !isTerminalEngine(listed->engine);
  const bool viaShare = f.machine->machine.share.has_value();
  if ((id == "agent.fork" || id == "agent.restart") && viaShare) return false;
  if (id == "agent.fork" && !(listed && listed->canFork())) return false;
  if (id == "agent.clone" && !(listed && listed->engine && !listed->gridModel)) return false;
  if (id == "agent.restart" || id == "agent.clone") {
    if (f.machine->isOffline() || f.machine->needsLink) return false;
  }
  return listed != nullptr;
}

bool splitRule(const SwarmCommandFacts& f, PaneResizeAxis axis) {
  if (f.utilityTab || f.boundOrchestrator) return false;
  return f.canSplit && f.canSplit(axis);
}

bool selectRule(const SwarmCommandFacts& f, const std::string& id) {
  const std::string rest = id.substr(std::string_view("swarm.select_").size());
  int n = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
  if (error != std::errc() || end != rest.data() + rest.size() || rest.empty() || n < 1) return false;
  return f.profileTabs >= n;
}

bool sharedTabRule(const SwarmCommandFacts& f, const std::string& id) {
  if (!f.sharedTabMenu) return false;
  const SharedTabMenuFacts& m = *f.sharedTabMenu;
  if (id == "shared_tab.invite") return m.canInvite;
  if (id == "shared_tab.stop") return m.shared && m.ownedByMe;
  if (id == "shared_tab.leave") return m.shared && !m.ownedByMe;
  if (id == "shared_tab.move_here") return m.canMoveHere;
  return false;
}

}  // namespace

const Agent* focusedListedAgent(const SwarmCommandFacts& facts) { return listedAgent(facts); }

SwarmCommandFacts swarmCommandFacts(WorkspaceState& workspace, const PaneContextSource& source) {
  SwarmCommandFacts f;
  const Swarm& tab = workspace.activeSwarm();
  f.focusedPane = workspace.focusedPane();
  if (f.focusedPane && source.stateOf) f.machine = source.stateOf(f.focusedPane->machineId);
  f.context = WorkspacePaneContext::focused(source);
  f.profileTabs = static_cast<int>(workspace.profileSwarms().size());
  f.canReopen = workspace.canReopenLastClosed();
  f.paneCount = static_cast<int>(tab.panes.size());
  f.zoomed = tab.zoomedPaneId.has_value();
  f.utilityTab = tab.isUtility();
  f.boundOrchestrator = tab.kind == kOrchestratorTabKind && tab.orchestratorId && tab.orchestratorMachineId;
  for (const auto& [key, arrangement] : tab.arrangements) f.arrangementKeys.push_back(key);
  WorkspaceState* w = &workspace;
  f.canSplit = [w](PaneResizeAxis axis) { return w->preparePaneSplit(axis).has_value(); };
  return f;
}

bool canExecuteSwarmCommand(const SwarmCommandFacts& f, const std::string& id) {
  if (!f.commands || !f.commands->has(id)) return false;
  if (!corvaneCommandActive(id) || !f.routeCurrent || f.dialogOpen || f.taskPaletteOpen) return false;
  if (id == "keyboard.open_config") return f.keymapHasFileStore;
  if (id == "agent_messages.make_leader") return f.focusedLeaderAction == LeaderAction::make;
  if (id == "agent_messages.remove_leader") return f.focusedLeaderAction == LeaderAction::remove;
  if (id == "agent_messages.activity") return f.tabActivityOffered;
  if (startsWith(id, "agent_messages.")) return f.agentMessagesOffered;
  if (startsWith(id, "shared_tab.")) return sharedTabRule(f, id);
  if (id == "agent.work") return f.context && f.context->agent;
  if (id == "keyboard.pause_guide") return f.learningActive;
  if (id == "agent.share" || id == "pane.toggle_viewer") return contextAgentRule(f, id);
  if (id == "pane.toggle_composer") return composerRule(f);
  if (id == "agent.delete" || id == "agent.rename" || id == "agent.stop" || id == "agent.fork" ||
      id == "agent.clone" || id == "agent.restart")
    return agentRule(f, id);
  if (id == "pane.layout" || id == "task.route") return true;
  if (startsWith(id, "swarm.select_")) return selectRule(f, id);
  if (id == "swarm.new" || id == "super_tab.new") return true;
  if (id == "swarm.reopen") return f.canReopen;
  if (id == "swarm.next" || id == "swarm.previous") return f.profileTabs >= 2;
  if (id == "navigation.back") return f.canStepBack;
  if (id == "navigation.forward") return f.canStepForward;
  if (id == "terminal.new") return true;
  if (startsWith(id, "terminal.")) return f.focusedPane && f.focusedPane->session;
  if (id == "pane.resize") return f.paneCount > 1 && !f.zoomed;
  if (id == "pane.split_right") return splitRule(f, PaneResizeAxis::x);
  if (id == "pane.split_down") return splitRule(f, PaneResizeAxis::y);
  if (id == "pane.reset_sizes") {
    const std::string prefix = std::to_string(f.paneCount) + ":";
    return std::any_of(f.arrangementKeys.begin(), f.arrangementKeys.end(),
                       [&prefix](const std::string& k) { return startsWith(k, prefix); });
  }
  if (startsWith(id, "pane.")) return f.focusedPane != nullptr;
  return true;
}

}  // namespace corvane
