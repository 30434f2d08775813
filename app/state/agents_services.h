// What the screens reach through the agents state besides the agent lists:
// grid model readings and local-model requests, engine probes, share
// status, session tails and activity, task routes and routed sends, engine
// changes, the activity clock, and the models-window requests. Made when
// the agents state is attached to the application state, over adapters of
// the workspace and the machine table; emptied with the account workspace.
//
//   AgentsServices* s = agentsServicesOf(app);   // or agentsState.services()
//   s->shareStatus().ensure("m1", "a1");
//   co_await s->taskRouter().sendRoutedTask("a1", "", text);
//
// UI loop only.
#pragma once

#include <boost/json/object.hpp>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/agent_preference.h"
#include "app/state/activity_clock.h"
#include "app/state/activity_state.h"
#include "app/state/agent_messages_access.h"
#include "app/state/agent_profiles.h"
#include "app/state/attachment_sessions.h"
#include "app/state/bring_agent_offer.h"
#include "app/state/corvane_monitor.h"
#include "app/state/delivery_terminal_session.h"
#include "app/state/task_delivery.h"
#include "app/state/agents_state.h"
#include "app/state/engine_change.h"
#include "app/state/engine_probes.h"
#include "app/state/essential_corvane_controller.h"
#include "app/state/grid_model_pictures.h"
#include "app/state/model_manager_controller.h"
#include "app/state/models_menu_controller.h"
#include "app/state/session_activity.h"
#include "app/state/session_list.h"
#include "app/state/session_share_status.h"
#include "app/state/session_tails.h"
#include "app/state/status_menu.h"
#include "app/state/tab_activity_sidebar_state.h"
#include "app/state/task_route_choices.h"
#include "app/state/task_route_decision.h"
#include "ui/foundation/controller.h"

namespace corvane {

class AppNotifier;
class WorkspaceState;

struct ModelsWindowRequest {};

class AgentsServices final : public Controller {
 public:
  AgentsServices(AgentsState& agents, AgentsMachines& machines, AppNotifier& app);
  ~AgentsServices() override;
  void dispose() override;

  GridPictures& gridPictures() { return gridPictures_; }
  GridModelReads& gridModels() { return gridReads_; }
  EngineProbes& engineProbes() { return probes_; }
  CorvaneShareStatus& shareStatus() { return shareStatus_; }
  SessionTails& sessionTails() { return tails_; }
  TaskRoutes& taskRoutes() { return routes_; }
  TaskRouter& taskRouter() { return router_; }
  EngineChanges& engineChanges() { return changes_; }
  AgentProfiles& agentProfiles() { return profiles_; }
  // Tasks and files handed to agents through their panes' terminals.
  TaskDelivery& taskDelivery() { return delivery_; }
  ActivityClock& activityClock() { return activityClock_; }
  AgentEventStream<ModelsWindowRequest>& modelsRequests() { return modelsRequests_; }
  // Where agent messages are offered, and the tabs' leaders.
  AgentMessagesAccess& agentMessages() { return messages_; }
  // Files and a task for an agent that may have no pane (background sessions).
  AttachmentSessions& attachmentSessions() { return attachments_; }
  Future<std::optional<std::string>> deliverBackgroundAttachments(std::string agentId, std::vector<DeliveryFile> files,
                                                                  std::string machineId, std::string text) {
    return attachments_.deliverBackgroundAttachments(std::move(agentId), std::move(files), std::move(machineId),
                                                     std::move(text));
  }

  // The machine table as the session views read it, in table order.
  std::vector<SessionMachine> sessionMachines() const;
  // What the activities read, over a table from sessionMachines().
  ActivitySource activitySource(const std::vector<SessionMachine>& table) const;
  // The source refers to the table: a temporary one would dangle.
  ActivitySource activitySource(std::vector<SessionMachine>&& table) const = delete;
  std::optional<CorvaneActivity> activityOf(const std::string& machineId, const std::string& agentId) const;
  // The tray menu's view of the state over a table from sessionMachines()
  // and the workspace's tabs, both kept by the caller while it is used. The
  // notification inbox, turn start times, colours and Swarm notices are the
  // main screen's to add.
  StatusMenuSource statusMenuSource(const std::vector<SessionMachine>& table, const std::vector<SwarmPtr>& tabs) const;
  // The workspace's tabs in order; empty without a workspace.
  std::vector<SwarmPtr> workspaceTabs() const;
  // A controller for one session list; its owner disposes of it.
  std::unique_ptr<SessionActivityController> makeSessionActivity();
  // The agents the workspace's panes show.
  std::set<SessionPair> paneAgents() const;
  // The state of one desk tab's activity sidebar, over the tab activity
  // reader and the workspace; its owner starts and disposes of it. Without
  // a shared-tabs side every tab reads as unshared and no tasks load
  // (agents_services_tab_activity.cpp).
  std::unique_ptr<TabActivitySidebarState> makeTabActivitySidebar(std::string tabId);
  // The main screen's monitor count; its owner starts and disposes of it.
  std::unique_ptr<CorvaneMonitor> makeCorvaneMonitor();
  // A message of the monitor agent's web pane ("assistant", or "open" with
  // `machineId` and `agentId`); none when done, else the text to show
  // (agents_services_monitor.cpp).
  Future<std::optional<std::string>> handleCorvaneMonitorAction(TerminalPanePtr pane, boost::json::object message);
  // The essential's agent shows in a workspace tab, or the action machine
  // lists an agent of the entry.
  bool essentialExists(const std::string& entryId) const;
  // The opener of a built-in entry, made on first use and kept; none for an
  // id that is not one (agents_services_monitor.cpp).
  EssentialCorvaneController* essential(const std::string& entryId);
  EssentialCorvaneController& corvaneMonitor() { return *essential(kCorvaneMonitorId); }

  // Share requests ("list", …) on the machine's connection; every reply is
  // recorded in the share status. Fails at once for a machine shared with
  // the user.
  Future<boost::json::object> manageCorvaneShares(std::string machineId, std::string agentId, std::string action,
                                                  boost::json::object extra = {});

  // Offers to bring an agent into a Swarm the user joined as a collaborator
  // (agents_bring_agent.cpp). Nothing is offered until the Swarm client's
  // side is bound.
  Future<void> offerBringAgent(std::string swarmId);
  void bindBringAgentSwarms(BringAgentSwarms* swarms);
  // Null until bound.
  BringAgentOffers* bringAgentOffers() { return bringAgent_.get(); }

  // The subscription rows over the machines' usage readings, and this
  // computer's local models; made on first use (agents_services_models.cpp).
  ModelsMenuController& modelsMenu();
  ModelManagerController& modelManager();
  // The engine the user last chose for a catalog entry; none without one.
  Future<std::optional<std::string>> preferredEngine(std::string entryId);

  // The main screen opens the models window.
  void runLocalModel() { modelsRequests_.add(ModelsWindowRequest{}); }
  // Reads this computer's grid models as a user action, not awaited.
  void markModelsOpened();
  // The machine whose local models the machines manager opens on.
  std::optional<std::string> localModelMachine() const;
  // The machine can take pasted files.
  bool canAttachFiles(const std::string& machineId) const;
  // Reveals the agent's view; selects the agent when nothing showed it.
  void bringSessionForward(const std::string& machineId, const std::string& agentId);

  // With the account workspace: previews' neighbours, tails, shares, grid
  // pictures, the agent-message settings; and the pending engine changes.
  void clearStores();
  void clearPendingChanges() { changes_.clear(); }

 private:
  class ChangeHost;
  class DeliveryHost;
  WorkspaceState* workspace() const;
  AgentMessagesHost messagesHost();
  AttachmentSessionHost attachmentHost();
  void followDesk();
  bool activeTabHolds(const TerminalPanePtr& pane) const;

  AgentsState& agents_;
  AgentsMachines& machines_;
  AppNotifier& app_;
  std::unique_ptr<ChangeHost> changeHost_;
  std::unique_ptr<DeliveryHost> deliveryHost_;
  DeliveryTerminals terminals_;
  GridPictures gridPictures_;
  GridModelReads gridReads_;
  EngineProbes probes_;
  CorvaneShareStatus shareStatus_;
  SessionTails tails_;
  TaskRoutes routes_;
  TaskRouter router_;
  EngineChanges changes_;
  AgentProfiles profiles_;
  TaskDelivery delivery_;
  ActivityClock activityClock_;
  AgentEventStream<ModelsWindowRequest> modelsRequests_;
  AgentMessagesAccess messages_;
  AttachmentSessions attachments_;
  bool deskWasJoined_ = false;
  std::unique_ptr<BringAgentOffers> bringAgent_;
  std::map<std::string, std::unique_ptr<EssentialCorvaneController>> essentials_;
  std::unique_ptr<ModelsMenuController> modelsMenu_;
  std::unique_ptr<ModelManagerController> modelManager_;
  std::unique_ptr<AgentPreference> preferences_;
};

// The services of the state object's agents family; null before it is
// attached or when the family is not the agents state.
AgentsServices* agentsServicesOf(AppNotifier& app);

}  // namespace corvane
