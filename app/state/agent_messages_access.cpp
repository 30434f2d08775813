#include "app/state/agent_messages_access.h"

#include "app/api/api_client.h"
#include "app/core/state_error.h"
#include "app/state/desk_doc.h"
#include "app/ws/ws_frame.h"

namespace corvane {

namespace json = boost::json;

AgentMessagesAccess::AgentMessagesAccess(const AgentsMachines& machines, AgentMessagesHost host)
    : machines_(machines), host_(std::move(host)) {}

AgentMessagesAccess::~AgentMessagesAccess() { AgentMessagesAccess::dispose(); }

void AgentMessagesAccess::dispose() {
  if (remote_) remote_->dispose();
  if (messages_) messages_->dispose();
  Controller::dispose();
}

AgentMessagesRemoteWatch& AgentMessagesAccess::agentMessagesRemote() {
  if (!remote_) {
    ValueNotifier<bool>* front = host_.foreground ? host_.foreground() : nullptr;
    if (!front) front = &alwaysInFront_;
    remote_ = std::make_unique<AgentMessagesRemoteWatch>(agentMessages(), *front,
                                                         [this] { return agentMessagesRemoteTabs(); });
  }
  return *remote_;
}

const TabActivityReader& AgentMessagesAccess::tabActivity() {
  if (!tabActivity_) {
    auto request = [this](json::object payload) -> Future<json::object> {
      std::optional<std::string> target = host_.sharedTabsMachine ? host_.sharedTabsMachine() : std::nullopt;
      if (!target || !host_.request)
        return Future<json::object>::failed(
            WsRequestFailure("agent_messages_result", "MACHINE_AWAY", "No computer of yours is online.", {}));
      return host_.request(*target, std::move(payload));
    };
    tabActivity_ = std::make_unique<TabActivityReader>(std::move(request), host_.viewerDevice && host_.viewerDevice());
  }
  return *tabActivity_;
}

AgentMessagesController& AgentMessagesAccess::agentMessages() {
  if (!messages_) {
    AgentMessagesBindings b;
    b.tabIdsFor = [this](const std::string& deskTabId) {
      std::vector<std::string> ids{deskTabId};
      if (std::optional<SharedTabLeading> shared = sharedTab(deskTabId); shared && !shared->ownedByMe && shared->id)
        ids.push_back(*shared->id);
      return ids;
    };
    b.agentName = host_.agentName;
    b.readSettings = host_.readSettings;
    b.request = host_.request;
    messages_ = std::make_unique<AgentMessagesController>(std::move(b));
  }
  return *messages_;
}

SwarmPtr AgentMessagesAccess::tab(const std::string& tabId) const {
  for (const SwarmPtr& t : allTabs()) {
    if (t && t->id == tabId) return t;
  }
  return nullptr;
}

bool AgentMessagesAccess::agentMessagesOffered(const std::string& tabId) const {
  SwarmPtr t = tab(tabId);
  if (!t || !host_.deskJoined || !host_.deskJoined()) return false;
  if (!host_.deskTracks || !host_.deskTracks(*t) || !isDeskId(t->id)) return false;
  return messages_ && messages_->available();
}

std::vector<RemoteMessageTab> AgentMessagesAccess::agentMessagesRemoteTabs() const {
  return corvane::agentMessagesRemoteTabs(allTabs(), machines_,
                                          [this](const std::string& id) { return agentMessagesOffered(id); });
}

Future<AgentMessageHistory> AgentMessagesAccess::readAgentMessages(const std::string& tabId) {
  std::vector<std::string> machines;
  std::set<std::string> members;
  if (SwarmPtr t = tab(tabId)) {
    machines = agentMessageMachines(*t, machines_);
    std::vector<std::string> memberList = agentMessageMembers(*t, machines_);
    members = {memberList.begin(), memberList.end()};
  }
  return agentMessages().history(tabId, std::move(machines), std::move(members));
}

std::optional<std::string> AgentMessagesAccess::deskTabHolding(const std::string& machineId,
                                                               const std::string& agentId) const {
  for (const SwarmPtr& t : allTabs()) {
    for (const TerminalPanePtr& pane : t->panes) {
      if (pane->showsAgent() && pane->machineId == machineId && *pane->agentId == agentId) return t->id;
    }
  }
  return std::nullopt;
}

std::optional<LeaderAction> AgentMessagesAccess::leaderActionFor(const std::string& machineId,
                                                                 const std::string& agentId) const {
  std::optional<std::string> tabId = deskTabHolding(machineId, agentId);
  if (!tabId || !tabActivityOffered(*tabId)) return std::nullopt;
  std::optional<AgentMachineFacts> f = machines_.facts(machineId);
  const bool own = f && !f->shared && !f->share;
  if (std::optional<SharedTabLeading> shared = sharedTab(*tabId)) {
    if (!shared->ownedByMe) return std::nullopt;
    if (!own && !shared->listed.contains({machineId, agentId})) return std::nullopt;
  } else if (!own) {
    return std::nullopt;
  }
  return isTabLeader(machineId, agentId) ? LeaderAction::remove : LeaderAction::make;
}

bool AgentMessagesAccess::isTabLeader(const std::string& machineId, const std::string& agentId) const {
  if (!agentMessagesOn()) return false;
  std::optional<std::string> tabId = deskTabHolding(machineId, agentId);
  if (!tabId) return false;
  return tabLeader(*tabId) == AgentMessageLeader{machineId, agentId};
}

std::optional<AgentMessageLeader> AgentMessagesAccess::tabLeader(const std::string& tabId) const {
  if (std::optional<SharedTabLeading> shared = sharedTab(tabId); shared && !shared->ownedByMe) return shared->leader;
  return messages_ ? messages_->leaderOf(tabId) : std::nullopt;
}

Future<void> AgentMessagesAccess::toggleLeaderOf(std::string machineId, std::string agentId) {
  std::optional<LeaderAction> action = leaderActionFor(machineId, agentId);
  std::optional<std::string> tabId = deskTabHolding(machineId, agentId);
  if (!action || !tabId) return readyVoid();
  if (*action == LeaderAction::make) return setTabLeader(*tabId, std::move(machineId), std::move(agentId));
  return clearTabLeader(*tabId);
}

Future<void> AgentMessagesAccess::setTabLeader(std::string tabId, std::string machineId, std::string agentId) {
  return writeLeader(std::move(tabId), AgentMessageLeader{std::move(machineId), std::move(agentId)});
}

Future<void> AgentMessagesAccess::clearTabLeader(std::string tabId) { return writeLeader(std::move(tabId), std::nullopt); }

Future<void> AgentMessagesAccess::writeLeader(std::string tabId, std::optional<AgentMessageLeader> leader) {
  const int64_t generation = host_.authWork ? host_.authWork() : 0;
  auto sameSignIn = [this, generation] { return (host_.authWork ? host_.authWork() : 0) == generation; };
  std::string failure;
  try {
    if (!host_.writeTab) throw StateError("no service");
    auto writing = host_.writeTab(tabId, std::move(leader));
    json::object reply = co_await guard(std::move(writing));
    if (!sameSignIn()) co_return;
    const json::value* named = reply.if_contains("leader");
    agentMessages().applyTabSetting(tabId, named ? AgentMessageLeader::fromJson(*named) : std::nullopt);
    co_return;
  } catch (const ApiException& e) {
    failure = e.message().empty() ? kLeaderChangeFailed : e.message();
  } catch (const std::exception&) {
    failure = kLeaderChangeFailed;
  }
  if (!sameSignIn()) co_return;
  if (host_.showBanner) host_.showBanner(failure, true);
  if (host_.notify) host_.notify();
}

void AgentMessagesAccess::reset() {
  if (messages_) messages_->reset();
}

}  // namespace corvane
