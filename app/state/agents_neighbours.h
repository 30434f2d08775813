// What the agents state asks of the subsystems beside it: the workspace and
// its terminal sessions, the Swarm client and shared tabs, desk devices and
// the device list, the alert sounds and notifications, and the state core.
// Each is one hook; an empty hook is a neighbour not built yet and does
// nothing (a query answers its "nothing there" value).
//
//   AgentsNeighbours n;
//   n.attachPendingPanes = [&](const std::string& machineId) { workspace.attachPending(machineId); };
#pragma once

#include <boost/json/object.hpp>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/agent.h"
#include "app/notify/agent_alert.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"

namespace corvane {

namespace json = boost::json;

// A spoken task the main screen opens its task palette with.
struct SpokenTaskRequest {
  std::string voiceId;
  std::string machineId;
  std::string text;
  std::string cmd;
  bool operator==(const SpokenTaskRequest&) const = default;
};

struct AgentsNeighbours {
  // The state core.
  std::function<int64_t()> authWork;                       // the sign-in epoch
  std::function<void()> notify;                            // tell the state's observers
  std::function<void(const std::string& text, bool isError)> showBanner;
  std::function<void(const std::string& text)> paneActionHint;  // the main screen's pane hint
  std::function<bool()> viewer;                            // runs as a viewer device
  std::function<bool()> appResumed;                        // lifecycle resumed
  std::function<bool()> appActive;                         // not hidden
  std::function<bool()> signedInWithAccount;
  std::function<std::optional<std::string>()> currentUserId;

  // Swarms, shared tabs, agent messages, orchestrators.
  std::function<void(const json::object& payload)> swarmChanged;
  std::function<void()> sharedTabsChanged;
  std::function<void(const json::object& payload)> sharedActivity;
  std::function<void(const json::object& payload)> messagesChanged;

  // Git facts of a folder on this computer, in the shape of the daemon's
  // "git_project_info" reply.
  std::function<Future<json::object>(const std::string& folder, bool refresh)> readLocalGitProject;

  // The workspace and its terminal sessions.
  std::function<Future<void>(const std::string& machineId, const json::object& frame)> terminalFrame;
  std::function<void(const std::string& machineId)> attachPendingPanes;
  // Detaches the attached sessions of panes showing the agent; how many.
  std::function<Future<int>(const std::string& machineId, const std::string& agentId)> detachAgentSessions;
  std::function<bool(const std::string& machineId, const std::string& agentId)> paneShowsAgent;
  std::function<bool(const std::string& machineId)> machineHasPanes;
  std::function<Future<void>(const std::string& machineId, const std::string& agentId, const std::string& successor)>
      handOverViews;
  // Closes the panes showing or owned by the agent (unless a close or a
  // change already keeps them) and the tabs they empty.
  std::function<Future<void>(const std::string& machineId, const std::string& agentId)> closeAgentPanes;
  std::function<void(const std::string& machineId, const std::string& agentId, const std::string& label)>
      syncAgentLabel;
  // Brings the agent's viewer panes in line with its record (the caller tells).
  std::function<void(const std::string& machineId, const std::string& agentId)> syncViewerPane;
  // Places the agent in the desktop tab given, else in the active tab.
  std::function<Future<void>(const std::string& machineId, const std::string& agentId,
                             const std::optional<std::string>& swarmId)>
      placeAgentPane;
  // The agent's terminal opened on another machine (from the machine that
  // sent the event).
  std::function<void(const std::string& fromMachineId, const std::string& fromAgentId, const std::string& machineId,
                     const std::string& agentId)>
      handOverTerminal;
  std::function<Future<bool>(const std::string& machineId, const std::string& agentId)> revealPreparedAgent;
  // After a prepared agent opened in a pane: its viewer is no longer
  // dismissed, its viewer pane and the layout are updated.
  std::function<void(const std::string& machineId, const std::string& agentId)> preparedAgentShown;
  // The machine and agent of the focused pane, if it shows one.
  std::function<std::optional<std::pair<std::string, std::string>>()> focusedPaneAgent;
  // The machine the workspace has selected, if any.
  std::function<std::optional<std::string>()> selectedMachineId;
  // Adds the agent to the active tab with the automatic intent.
  std::function<Future<void>(const std::string& machineId, const std::string& agentId)> addAgentToActiveTab;
  // The pair is among the agents the user is watching right now.
  std::function<bool(const std::string& machineId, const std::string& agentId)> agentWatched;
  // The agent was opened during this run.
  std::function<bool(const std::string& machineId, const std::string& agentId)> openedThisRun;
  // Opens a started child beside its parent's pane when a tab shows the
  // parent (agent_started_children.h).
  std::function<Future<void>(const Agent& child, const std::string& machineId, WallTime now)> placeStartedChild;
  // Restored panes no longer claim their launch.
  std::function<void()> expireLaunchClaim;
  // The usage statistics: a turn of the activity key ended.
  std::function<void(const std::string& key)> turnEnded;
  // A watched turn ended well (the phone offer after work).
  std::function<void()> workFinished;
  // An alert raised while the application is not in front; `notListed`
  // covers a shared machine or an agent no longer listed.
  std::function<void(const AgentAlert& alert, bool terminalEngine, bool notListed)> alertWhileAway;

  // Renames the agent in the open Swarms; the failures, empty when all took it.
  std::function<Future<std::vector<std::string>>(const std::string& machineId, const std::string& agentId,
                                                 const std::string& name)>
      renameInSwarms;

  // Desk devices and the device list.
  std::function<void(const std::string& machineId, const std::string& type, const json::object& payload)> deviceEvent;
  // A device passage search, visit or form answered for the daemon; none
  // sends nothing back.
  std::function<Future<std::optional<json::object>>(const std::string& machineId, const std::string& type,
                                                    const json::object& payload)>
      deviceAnswer;
  // Focus ("focus"), open ("open", "question") or place a fork ("fork") of
  // an agent as a desk device asked.
  std::function<void(const std::string& machineId, const std::string& agentId, const std::string& how)> deviceOpenAgent;
  std::function<void()> deviceKeysChanged;
  std::function<void(const std::string& machineId, const json::object& payload)> gridModelsChanged;
  std::function<void(std::optional<int64_t> revision)> deskChanged;
  std::function<void(const std::string& machineId, const json::object& payload)> wylInstallStatus;

  // Alerts.
  std::function<void(AlertKind)> playSound;
  std::function<void(const AgentAlert&)> postAlert;
  std::function<void(const AgentAlert&)> postDesktopNotification;
};

}  // namespace corvane
