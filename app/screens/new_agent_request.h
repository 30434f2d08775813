// How a request for a new agent becomes what the new-agent form opens
// with: first the tab it is for (stopping for a tab that is not active or
// a Swarm the user may not write in), then, once launch preferences are
// read, the machine, folder, engine and the form's mode. The working
// project is the last focused agent's project folder.
//
//   auto target = newAgentTarget(request, context);
//   if (target) auto plan = newAgentPlan(*target, context);
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/state/machine_state.h"
#include "app/state/workspace_state.h"

namespace corvane {

enum class NewCorvaneSource { workspace, product };
enum class CorvanePlacement { currentTab, newTab };

struct NewAgentRequest {
  std::optional<std::string> engine{};
  std::optional<std::string> folder{};
  std::optional<std::string> machineId{};
  bool newSwarmAgent = false;
  bool newSwarmProject = false;
  std::optional<CorvanePlacement> placement{};
  std::optional<std::string> projectName{};
  NewCorvaneSource source = NewCorvaneSource::workspace;
  std::optional<PaneSplitRequest> split{};
  std::optional<std::string> superTabConversationId{};
  std::optional<std::string> swarmId{};
  std::optional<std::string> task{};
};

// The open palette, as a request reads it.
struct NewAgentPalette {
  std::optional<PaneSplitRequest> split{};
  std::optional<CorvanePlacement> placement{};
  std::optional<std::string> tabId{};
  // Its Swarm target: the tab it names and the conversation.
  std::optional<std::string> targetTabId{};
  std::optional<std::string> targetConversationId{};
};

// An open Swarm controller, as a request reads it.
struct NewAgentSwarm {
  bool canWrite = false;
  std::optional<std::string> selectedConversationId{};
};

struct WorkingProject {
  std::string folder;
  std::string machineId;
  bool operator==(const WorkingProject&) const = default;
};

struct NewAgentContext {
  const WorkspaceState* workspace = nullptr;
  std::function<MachineStateRef(const std::string& machineId)> stateOf{};
  // The known machines in table order.
  std::function<std::vector<MachineStateRef>()> machines{};
  std::optional<NewAgentPalette> palette{};
  std::function<std::optional<NewAgentSwarm>(const std::string& swarmId)> swarm{};
  std::optional<WorkingProject> workingProject{};
  // The project history's last launch.
  std::optional<WorkingProject> lastLaunch{};
  // Per tab, the pane focused when the tab was opened.
  std::map<std::string, TerminalPanePtr> originPanes{};
  // False: the modal new-agent dialog instead of the form.
  bool opensInBox = true;
};

// The request with its tab settled.
struct NewAgentTarget {
  NewAgentRequest request;
  std::string tabId;
  bool superTab = false;              // the tab is a Swarm tab
  std::optional<std::string> swarmId;  // that tab's Swarm
  std::string conversationId;         // "lead" unless chosen
};

// None: the request stops (not the active tab, or a read-only Swarm).
std::optional<NewAgentTarget> newAgentTarget(const NewAgentRequest& request, const NewAgentContext& context);

// What a draft of the form is kept under.
struct NewAgentDraftContext {
  std::optional<std::string> folder;
  std::string machineId;
  std::optional<std::string> projectName;
  std::optional<std::string> requestedEngine;
  NewCorvaneSource source = NewCorvaneSource::workspace;
  std::optional<std::string> sourceAgentId;
  std::optional<std::string> welcomeTabId;
  bool operator==(const NewAgentDraftContext&) const = default;
};

enum class SwarmLaunch { none, newAgent, open };

struct NewAgentPlan {
  std::string machineId;
  std::string tabId;
  std::optional<CorvanePlacement> placement;
  std::optional<PaneSplitRequest> split;
  std::optional<std::string> folder;
  std::optional<std::string> engine;
  std::optional<std::string> corvaneId;
  std::optional<std::string> projectName;
  std::optional<std::string> task;
  bool autoProject = false;
  bool embedded = false;
  SwarmLaunch swarmLaunch = SwarmLaunch::none;
  // The launch's target: "new-project" or the conversation.
  std::string launchTarget;
  NewAgentDraftContext draft;
};

// No machine is known: the machines view opens instead.
struct NoMachineForAgent {};

std::variant<NewAgentPlan, NoMachineForAgent> newAgentPlan(const NewAgentTarget& target, const NewAgentContext& context);

// The focused agent's project folder on its machine, unless the tab is a
// utility or bound orchestrator tab or the project is an internal launch.
std::optional<WorkingProject> focusedWorkingProject(const WorkspaceState& workspace,
                                                    const std::function<MachineStateRef(const std::string&)>& stateOf);

}  // namespace corvane
