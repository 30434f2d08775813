// Where agent messages are offered and who leads them: the tabs the
// service's agent messages reach (a tracked desk tab of a joined desk,
// while the service offers the feature), the tabs whose messages live on
// other machines, and the leader of a tab's agent messages, which the user
// may make or remove and which is written to the service.
//
//   AgentMessagesAccess access(machines, host);
//   if (access.leaderActionFor("m1", "a1") == LeaderAction::make) co_await access.toggleLeaderOf("m1", "a1");
//
// The settings controller is made on first use and kept. UI loop only.
#pragma once

#include <boost/json/object.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/agent_message_leader.h"
#include "app/state/agent_message_tabs.h"
#include "app/state/agent_messages_controller.h"
#include "app/state/agents_machines.h"
#include "app/state/swarm.h"
#include "app/state/tab_activity_reader.h"
#include "ui/foundation/controller.h"

namespace corvane {

inline constexpr char kLeaderChangeFailed[] = "Could not change the leader. Try again.";

// What agent messages read of a shared tab bound to a workspace tab.
struct SharedTabLeading {
  bool ownedByMe = false;
  std::optional<AgentMessageLeader> leader;                // the leader the shared tab names
  std::set<std::pair<std::string, std::string>> listed;  // (machine id, agent id)
  std::optional<std::string> id;                           // the shared tab's own id
};

// The neighbours: the workspace and its desk, the account's switches, the
// shared tabs and the service. An empty hook answers "nothing there".
struct AgentMessagesHost {
  std::function<std::vector<SwarmPtr>()> tabs;
  std::function<bool()> deskJoined;
  std::function<bool(const Swarm& tab)> deskTracks;
  std::function<bool()> featureOn;  // the experimental switch of agent messages
  std::function<std::optional<SharedTabLeading>(const std::string& tabId)> sharedTabFor;
  std::function<Future<std::optional<boost::json::object>>()> readSettings;
  // "agent_messages" on the machine's connection (8 s).
  std::function<Future<boost::json::object>(const std::string& machineId, boost::json::object payload)> request;
  std::function<std::optional<std::string>(const std::string& machineId, const std::string& agentId)> agentName;
  // PATCH of the tab's setting: the leader, or none to clear it.
  std::function<Future<boost::json::object>(std::string tabId, std::optional<AgentMessageLeader> leader)> writeTab;
  std::function<int64_t()> authWork;
  std::function<void(const std::string& text, bool isError)> showBanner;
  std::function<void()> notify;
  // The application is in front (the remote watch polls only then).
  std::function<ValueNotifier<bool>*()> foreground = nullptr;
  // The machine that serves shared tabs; none when there is none.
  std::function<std::optional<std::string>()> sharedTabsMachine;
  std::function<bool()> viewerDevice;
};

enum class LeaderAction { make, remove };

class AgentMessagesAccess final : public Controller {
 public:
  AgentMessagesAccess(const AgentsMachines& machines, AgentMessagesHost host);
  ~AgentMessagesAccess() override;
  void dispose() override;

  AgentMessagesController& agentMessages();
  // Polls the remote tabs' messages every 15 s while the application is in
  // front; made on first use, started by the main screen.
  AgentMessagesRemoteWatch& agentMessagesRemote();
  // What the corvanes of a shared tab are doing, read from the shared-tabs
  // machine; made on first use.
  const TabActivityReader& tabActivity();
  bool agentMessagesOn() const { return host_.featureOn && host_.featureOn(); }
  bool agentMessagesOffered(const std::string& tabId) const;
  bool tabActivityOffered(const std::string& tabId) const { return agentMessagesOn() && agentMessagesOffered(tabId); }
  std::vector<RemoteMessageTab> agentMessagesRemoteTabs() const;
  // The tab's history from its reachable machines; complete when every
  // member machine answered.
  Future<AgentMessageHistory> readAgentMessages(const std::string& tabId);
  // The first workspace tab with a pane of the agent.
  std::optional<std::string> deskTabHolding(const std::string& machineId, const std::string& agentId) const;

  std::optional<LeaderAction> leaderActionFor(const std::string& machineId, const std::string& agentId) const;
  bool isTabLeader(const std::string& machineId, const std::string& agentId) const;
  std::optional<AgentMessageLeader> tabLeader(const std::string& tabId) const;
  Future<void> toggleLeaderOf(std::string machineId, std::string agentId);
  Future<void> setTabLeader(std::string tabId, std::string machineId, std::string agentId);
  Future<void> clearTabLeader(std::string tabId);

  // With the account workspace.
  void reset();

 private:
  Future<void> writeLeader(std::string tabId, std::optional<AgentMessageLeader> leader);
  SwarmPtr tab(const std::string& tabId) const;
  std::vector<SwarmPtr> allTabs() const { return host_.tabs ? host_.tabs() : std::vector<SwarmPtr>{}; }
  std::optional<SharedTabLeading> sharedTab(const std::string& tabId) const {
    return host_.sharedTabFor ? host_.sharedTabFor(tabId) : std::nullopt;
  }

  const AgentsMachines& machines_;
  AgentMessagesHost host_;
  std::unique_ptr<AgentMessagesController> messages_;
  ValueNotifier<bool> alwaysInFront_{true};
  std::unique_ptr<AgentMessagesRemoteWatch> remote_;
  std::unique_ptr<TabActivityReader> tabActivity_;
};

}  // namespace corvane
