// What the focused pane shows, in one value: the pane, its agent and
// project, the labels of the status line (machine or place, project,
// branch), a detail for tooltips and whether it is someone else's work;
// the status line parts made of it and the link of each field.
//
//   std::optional<WorkspacePaneContext> c = WorkspacePaneContext::focused(source);
//   StatusLineParts parts = c->format(appearancePrefsStore().value().prompt);
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/core/agent.h"
#include "app/core/agent_project.h"
#include "app/shared/appearance_prefs.h"
#include "app/shared/status_line_style.h"
#include "app/state/machine_state.h"
#include "app/state/terminal_pane.h"

namespace corvane {

// Where the context is read from; unset functions answer "unknown".
struct PaneContextSource {
  std::function<TerminalPanePtr()> focusedPane;
  std::function<MachineStateRef(const std::string& machineId)> stateOf;
  // An agent the machine state does not list (the workspace's own view).
  std::function<const Agent*(const std::string& machineId, const std::string& agentId)> agentOf;
};

struct WorkspacePaneContext {
  TerminalPanePtr pane;
  std::optional<Agent> agent;
  std::optional<AgentProject> project;
  std::string machineLabel;
  std::string detail;
  std::string projectLabel;
  std::optional<std::string> branch;
  bool shared = false;

  // The owner's agent for a viewer pane, else the pane's own.
  std::optional<std::string> agentId() const;
  // The agent's engine, else the engine of the pane's terminal session.
  std::optional<std::string> engine() const;

  static std::optional<WorkspacePaneContext> focused(const PaneContextSource& source);
  StatusLineParts format(const PromptPrefs& prefs) const;
};

// The link of one status line field: a label and an action (none: shown
// without a link).
struct PaneContextLink {
  std::string label;
  std::function<void()> action;
};
using PaneContextLinks = std::map<StatusLineField, PaneContextLink>;

struct PaneContextLinkRules {
  bool shortcutsEnabled = false;
  bool machineKnown = false;
  // Opens the field's resource for the pane.
  std::function<void(StatusLineField field, int paneId)> open{};
};
PaneContextLinks paneContextLinks(const WorkspacePaneContext& context, const PaneContextLinkRules& rules);

// The model a pane runs, as the detail names it ("OpenAI" for Codex
// without model information; empty for a terminal).
std::string paneModelLabel(const Agent* agent, const std::optional<std::string>& engine);

}  // namespace corvane
