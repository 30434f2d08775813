#include "app/state/app_notifier_swarm.h"

#include "app/logging/app_log.h"
#include "app/platform/failure.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"
#include "app/state/super_tab_launches.h"
#include "app/state/swarm_join_seen.h"
#include "app/state/workspace_state.h"
#include "app/super_tabs/super_tab_attachment_upload.h"
#include "app/super_tabs/super_tab_client.h"
#include "app/super_tabs/super_tab_notices.h"
#include "app/super_tabs/super_tab_saved_views.h"
#include "app/super_tabs/swarm_view_files.h"
#include "app/ws/ws_frame.h"

namespace corvane {

namespace json = boost::json;

struct AppNotifier::SwarmSide {
  SuperTabScrollHandlers scrolls;
  std::unique_ptr<SwarmViewFiles> viewFiles;
  std::unique_ptr<SuperTabSavedViews> views;
  std::shared_ptr<SwarmJoinSeen> joinSeen;
  LocalKeyValueStore* joinSeenOver = nullptr;
  SuperTabClient* client = nullptr;
  std::unique_ptr<SuperTabClient> owned;
  std::unique_ptr<SwarmClientBringAgent> swarms;
  std::unique_ptr<BringAgentOffers> offers;
};

namespace {

Notice systemNoticeOf(const SuperTabNotice& n) {
  Notice out{.id = n.id, .title = n.title, .body = n.body};
  switch (n.target) {
    case SuperTabNotice::Target::chat:
      out.target.chat = NoticeTarget::TabItem{.itemId = n.conversationId, .tabId = n.swarmId};
      break;
    case SuperTabNotice::Target::mention:
      out.target.mention = NoticeTarget::TabItem{.itemId = n.mentionId, .tabId = n.swarmId};
      break;
    case SuperTabNotice::Target::messageLink:
      out.target.messageLink = n.link;
      break;
  }
  return out;
}

const char kTeamComputerText[] =
    "This computer runs Swarm agents for a Corvane Team account, so it cannot send your own Swarm messages. Open "
    "Swarm on another of your machines.";

}  // namespace

SuperTabCall AppNotifier::swarmTransport() {
  auto* machines = dynamic_cast<MachinesState*>(machines_.get());
  if (machines && machines->viewer()) return superTabBackendTransport([this] { return api_.get(); });
  return superTabComputerTransport(machines, guard([this] { return authWork(); }, int64_t{-1}));
}

MachineStateRef superTabsTarget(MachinesState* machines) {
  if (!machines) return nullptr;
  const auto ownUsable = [](const MachineState& s) {
    return !s.machine.shared && !s.machine.share && s.machine.sessionKind != "team" && !s.isOffline();
  };
  if (!machines->viewer()) {
    MachineStateRef local = machines->localMachineState();
    return local && local->machine.sessionKind != "team" ? local : nullptr;
  }
  if (MachineStateRef owned = machines->ownedActionMachine(); owned && ownUsable(*owned)) return owned;
  MachineStateRef best;
  for (const Machine& m : machines->machines()) {
    MachineStateRef s = machines->stateOf(m.machineId);
    if (!s || !ownUsable(*s) || s->status != ConnectionStatus::connected) continue;
    if (!best || s->machine.machineId < best->machine.machineId) best = s;
  }
  return best;
}

Future<json::object> superTabMachineRequest(MachinesState* machines, std::function<int64_t()> epochOf,
                                            std::string machineId, json::object payload) {
  const int64_t epoch = epochOf ? epochOf() : 0;
  const auto accountChanged = [&] { return epochOf && epochOf() != epoch; };
  const SuperTabFailure changed("ACCOUNT_CHANGED", "The account changed.");
  if (!machines) throw SuperTabFailure("MACHINE_UNAVAILABLE", "Connect one of your machines to open Swarm.");
  MachineStateRef state = machines->viewer() ? nullptr : machines->stateOf(machineId);
  const std::string name = state ? state->machine.displayName() : machineId;
  if (state && state->isOffline())
    throw SuperTabFailure("MACHINE_UNAVAILABLE", name + " is offline. Open Corvane on it, then try again.");
  if (state && state->machine.sessionKind == "team") {
    throw SuperTabFailure("MACHINE_UNAVAILABLE", name +
                                                     " runs Swarm agents for a Corvane Team account, so it cannot do "
                                                     "this for you. Use another of your machines.");
  }
  json::object answer;
  try {
    std::shared_ptr<MachineConn> conn = machines->conn(machineId);
    Future<json::object> sent = conn->request("super_tabs", payload, kSuperTabRequestTimeout);
    answer = co_await sent;
  } catch (const WsRequestFailure& refused) {
    if (accountChanged()) throw changed;
    const json::value* status = refused.payload().if_contains("status");
    throw superTabRefusal(refused.error(), refused.detail(), status ? superTabStatusOf(*status) : 0);
  } catch (const WsRequestTimeout&) {
    if (!state) throw;
    if (accountChanged()) throw changed;
    throw SuperTabFailure("MACHINE_SLOW", name + " is taking too long to answer. Its connection may be slow. Try again.");
  }
  if (accountChanged()) throw changed;
  if (std::optional<SuperTabFailure> refused = superTabRefusalIn(answer)) throw *refused;
  co_return answer;
}

SuperTabCall superTabComputerTransport(MachinesState* machines, std::function<int64_t()> epoch) {
  return superTabDaemonTransport([machines, epoch](std::string, json::object payload, Duration) -> Future<json::object> {
    MachineStateRef target = superTabsTarget(machines);
    if (!target) {
      if (machines && machines->teamComputer())
        return Future<json::object>::failed(SuperTabFailure("MACHINE_UNAVAILABLE", kTeamComputerText, 0, true));
      return Future<json::object>::failed(
          SuperTabFailure("MACHINE_UNAVAILABLE", "Connect one of your machines to open Swarm."));
    }
    return superTabMachineRequest(machines, epoch, target->machine.machineId, std::move(payload));
  });
}

Future<json::object> AppNotifier::superTabMachineRequest(std::string machineId, json::object payload) {
  return corvane::superTabMachineRequest(dynamic_cast<MachinesState*>(machines_.get()),
                                         guard([this] { return authWork(); }, int64_t{-1}),
                                         std::move(machineId), std::move(payload));
}

std::function<void()> AppNotifier::registerSuperTabScroll(const std::string& superTabId,
                                                          std::function<void(int, int64_t, int64_t)> handler) {
  if (!swarm_) swarm_ = std::make_shared<SwarmSide>();
  return swarm_->scrolls.add(superTabId, std::move(handler));
}

bool AppNotifier::superTabScrolled(const json::object& payload) const {
  return swarm_ && swarm_->scrolls.scroll(payload);
}

Future<void> AppNotifier::wakeSuperTabHost(std::string machineId) {
  auto woken = guard(superTabMachineRequest(machineId, json::object{{"action", "wake"}}));
  co_await woken;
  auto* machines = dynamic_cast<MachinesState*>(machines_.get());
  if (!machines) co_return;
  auto rosters = guard(machines->conn(machineId)->request("corvane_share_rosters", json::object{}));
  co_await rosters;
}

SuperTabLaunchRoad AppNotifier::launchRoad() {
  SuperTabLaunchRoad road;
  // Guarded: a late answer after dispose sees no machines and a changed account.
  road.request = [machines = guard([this] { return dynamic_cast<MachinesState*>(machines_.get()); },
                                   static_cast<MachinesState*>(nullptr))](
                     std::string machineId, std::string type, json::object payload, Duration timeout) mutable {
    MachinesState* m = machines();
    if (!m) throw std::runtime_error("No machines state.");
    return m->conn(machineId)->request(type, std::move(payload), timeout);
  };
  road.epoch = guard([this] { return authWork(); }, int64_t{-1});
  road.user = guard([this] { return currentUser() ? currentUser()->id : std::nullopt; },
                    std::optional<std::string>{});
  return road;
}

Future<json::object> AppNotifier::cancelSuperTabCreation(std::string machineId, std::string creationId) {
  return corvane::cancelSuperTabCreation(launchRoad(),
                                         std::move(machineId), std::move(creationId));
}

Future<Agent> AppNotifier::recoverSuperTabCreation(std::string machineId, std::string creationId, bool cancelIfMissing) {
  return corvane::recoverSuperTabCreation(launchRoad(),
                                          std::move(machineId), std::move(creationId), cancelIfMissing);
}

bool AppNotifier::isSwarmBuddy(const std::string& machineId, const std::string& agentId) const {
  const SuperTabClient* client = swarmClient();
  if (!client) return false;
  for (const auto& controller : client->loadedControllers()) {
    auto snapshot = controller->snapshot();
    if (!snapshot) continue;
    for (const auto& a : snapshot->agents)
      if (a->machineId == machineId && a->corvaneId == agentId && a->personId()) return true;
  }
  return false;
}

MachineStateRef AppNotifier::sharedTabsTarget() const {
  return superTabsTarget(dynamic_cast<MachinesState*>(machines_.get()));
}

SuperTabClient& AppNotifier::superTabs() {
  if (!swarm_) swarm_ = std::make_shared<SwarmSide>();
  if (swarm_->owned) return *swarm_->owned;
  SuperTabClientHooks hooks;
  hooks.call = deps_.swarmCall ? deps_.swarmCall : swarmTransport();
  hooks.store = &paneLayout_.document();
  hooks.changed = [this] { notify(); };
  fillSwarmHooks(hooks, deps_.swarmViewsFolder, StoreSeams{.clock = &clock()});
  hooks.onSwarmList = guard([this](const std::vector<SuperTabListedSwarm>& listed, const std::set<std::string>& hidden) {
    applySwarmList(listed, hidden);
  });
  // Uploads go to the service directly, never through a machine.
  hooks.fileUploader = [this, upload = superTabUploadWith([this] { return api_.get(); })](
                           SuperTabUploadRequest request) -> Future<json::object> {
    auto* machines = dynamic_cast<MachinesState*>(machines_.get());
    if (machines && machines->teamComputer())
      return Future<json::object>::failed(SuperTabFailure("MACHINE_UNAVAILABLE", kTeamComputerText));
    return upload(std::move(request));
  };
  hooks.onSummaryChanged = guard([this](const std::shared_ptr<SuperTabController>& c) { swarmSummaryChanged(c); });
  auto client = std::make_unique<SuperTabClient>(std::move(hooks), Loop::current());
  client->setReading(SuperTabReading::workspace());
  client->bind(currentUser_ ? currentUser_->id : std::nullopt);
  swarm_->owned = std::move(client);
  attachSwarmClient(swarm_->owned.get());
  useHiddenSwarmIds([client = swarm_->owned.get()] { return client->hiddenIds(); });
  return *swarm_->owned;
}

SuperTabHosting AppNotifier::superTabHosting() {
  SuperTabHosting h;
  h.enter = [this] { enterSuperTabs(); };
  h.noteOpenedInRun = [this](const std::string& id) { noteOpenedInRun(id); };
  h.rememberVisibility = [this](const std::string& id, bool visible) { rememberSuperTabVisibility(id, visible); };
  h.release = [this](const std::string& id) {
    if (SuperTabClient* client = swarmClient()) client->release(id);
  };
  h.listsAgent = [this](const std::string& id, const std::string& machineId, const std::string& corvaneId) {
    SuperTabClient* client = swarmClient();
    auto controller = client ? client->peek(id) : nullptr;
    auto snapshot = controller ? controller->snapshot() : nullptr;
    return snapshot && std::any_of(snapshot->agents.begin(), snapshot->agents.end(), [&](const auto& a) {
             return a->machineId == machineId && a->corvaneId == corvaneId;
           });
  };
  h.hiddenIds = [this] {
    SuperTabClient* client = swarmClient();
    return client ? std::vector<std::string>(client->hiddenIds().begin(), client->hiddenIds().end())
                  : std::vector<std::string>();
  };
  h.announceVisibleAgents = [this] { announceVisibleAgents(); };
  return h;
}

void AppNotifier::applySwarmList(const std::vector<SuperTabListedSwarm>& listed, const std::set<std::string>& hidden) {
  auto* workspace = dynamic_cast<WorkspaceState*>(workspace_.get());
  if (!workspace || status_ != AppStatus::authenticated || workspace->layoutRestoresRunning() > 0 ||
      workspaceCleanup_ || !superTabsEntered_ || !currentUser_ || !currentUser_->id) {
    return;
  }
  std::vector<std::string> ids;
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const SuperTabListedSwarm& s : listed) {
    ids.push_back(s.id);
    pairs.emplace_back(s.id, s.name);
  }
  std::set<std::string> placed = hidden;
  for (const SwarmPtr& tab : workspace->swarms())
    if (tab->superTabId) placed.insert(*tab->superTabId);
  for (const std::string& id : openedInRun_) placed.erase(id);
  if (auto* machines = dynamic_cast<MachinesState*>(machines_.get()))
    machines->addMachineWhereNew(std::move(ids), std::move(placed)).ignore();
  workspace->applyListedSwarms(pairs, hidden, [this](const std::string& id) { openedInRun_.insert(id); });
}

void AppNotifier::swarmSummaryChanged(const std::shared_ptr<SuperTabController>& controller) {
  auto* workspace = dynamic_cast<WorkspaceState*>(workspace_.get());
  SuperTabClient* client = swarmClient();
  if (!workspace || !client || workspace->layoutRestoresRunning() > 0 || workspaceCleanup_ || !currentUser_ ||
      currentUser_->id != controller->accountId()) {
    return;
  }
  const std::string id = controller->tabId();
  if (client->agentNamesChanged(id)) {
    auto* machines = dynamic_cast<MachinesState*>(machines_.get());
    client
        ->syncChosenNames(
            [this, machines](const std::string& machineId, const std::string& corvaneId) -> std::optional<std::string> {
              MachineStateRef state = machines ? machines->stateOf(machineId) : nullptr;
              if (!state || state->machine.shared) return std::nullopt;
              const Agent* agent = agentsFamily().agent(machineId, corvaneId);
              if (!agent || agent->nameChosen != true) return std::nullopt;
              return agent->name;
            },
            std::nullopt, std::nullopt, id)
        .ignore();
  }
  if (auto snapshot = controller->snapshot()) workspace->takeSuperTabName(id, snapshot->name);
  notify();
}

void AppNotifier::rememberSuperTabVisibility(const std::string& swarmId, bool visible) {
  Future<void> saving = superTabs().setTabVisible(swarmId, visible);
  saving.onComplete(guard([saving] {
    if (saving.hasError())
      appLog().warn("super-tab", "Could not save tab visibility: " + describeException(saving.error()));
  }));
}

void AppNotifier::disposeSwarmClient() {
  if (!swarm_ || !swarm_->owned) return;
  if (auto* workspace = dynamic_cast<WorkspaceState*>(workspace_.get())) workspace->useSuperTabHosting({});
  useHiddenSwarmIds({});
  attachSwarmClient(nullptr);
  swarm_->owned.reset();
}

void AppNotifier::fillSwarmHooks(SuperTabClientHooks& hooks, const std::string& viewsFolder, StoreSeams seams) {
  if (!swarm_) swarm_ = std::make_shared<SwarmSide>();
  if (!swarm_->views && !viewsFolder.empty()) {
    auto* mainStore = dynamic_cast<CorvaneFileStore*>(&paneLayout_.document());
    swarm_->viewFiles = std::make_unique<SwarmViewFiles>(viewsFolder, seams, mainStore);
    swarm_->views = std::make_unique<SuperTabSavedViews>(*swarm_->viewFiles, swarm_->viewFiles.get());
  }
  hooks.views = swarm_->views.get();
  if (SystemNotifications* notifications = deps_.notifications) {
    hooks.chatNotice = superTabChatNotice(
        [notifications](const SuperTabNotice& n) { notifications->postNotice(systemNoticeOf(n)).ignore(); });
  }
}

void AppNotifier::attachSwarmClient(SuperTabClient* client) {
  if (!swarm_) swarm_ = std::make_shared<SwarmSide>();
  auto* machines = dynamic_cast<MachinesState*>(machines_.get());
  if (machines) machines->attachJoinOffers({});
  // Owners dispose a controller before they let it go.
  if (swarm_->offers) swarm_->offers->dispose();
  swarm_->offers.reset();
  swarm_->swarms.reset();
  swarm_->client = client;
  if (auto* workspace = dynamic_cast<WorkspaceState*>(workspace_.get())) {
    workspace->setLeadProtection([this](const std::string& machineId, const std::string& agentId) {
      return superTabLeadProtectionReason(*this, machineId, agentId);
    });
  }
  if (!client) return;
  swarm_->swarms = std::make_unique<SwarmClientBringAgent>(*client);
  auto userId = [this]() -> std::optional<std::string> { return currentUser_ ? currentUser_->id : std::nullopt; };
  BringAgentOffers::Hooks hooks;
  hooks.userId = userId;
  hooks.markJoinSeen = [this, userId](const std::string& swarmId) {
    if (auto user = userId()) joinRecord()->mark(*user, swarmId).ignore();
  };
  hooks.ask = [this](std::string swarmId, std::string name, std::string user) {
    return askJoinAccount(std::move(swarmId), std::move(name), std::move(user));
  };
  swarm_->offers = std::make_unique<BringAgentOffers>(*swarm_->swarms, std::move(hooks));
  if (machines) {
    machines->attachJoinOffers({.record = joinRecord(),
                                .offers = swarm_->offers.get(),
                                .userId = userId,
                                .ownsSwarm = [client](const std::string& swarmId, const std::string& user) {
                                  return client->ownerOf(swarmId) == user;
                                }});
  }
}

SuperTabClient* AppNotifier::swarmClient() const { return swarm_ ? swarm_->client : nullptr; }

BringAgentOffers* AppNotifier::bringAgentOffers() const { return swarm_ ? swarm_->offers.get() : nullptr; }

std::shared_ptr<SwarmJoinSeen> AppNotifier::joinRecord() {
  if (!swarm_) swarm_ = std::make_shared<SwarmSide>();
  LocalKeyValueStore* document = &paneLayout_.document();
  if (!swarm_->joinSeen || swarm_->joinSeenOver != document) {
    swarm_->joinSeen = std::make_shared<SwarmJoinSeen>(*document);
    swarm_->joinSeenOver = document;
  }
  return swarm_->joinSeen;
}

std::optional<std::string> superTabLeadProtectionReason(const AppNotifier& app, const std::string& machineId,
                                                        const std::string& corvaneId) {
  const SuperTabClient* client = app.swarmClient();
  return client ? client->leadProtectionReasonForCorvane(machineId, corvaneId) : std::nullopt;
}

bool SwarmClientBringAgent::controllerOpen(const std::string& swarmId) const { return client_.peek(swarmId) != nullptr; }

Future<void> SwarmClientBringAgent::openController(const std::string& swarmId) {
  co_await client_.open(swarmId);
}

std::optional<BringAgentSwarmView> SwarmClientBringAgent::view(const std::string& swarmId,
                                                               const std::string& userId) const {
  auto controller = client_.peek(swarmId);
  auto snapshot = controller ? controller->snapshot() : nullptr;
  if (!snapshot) return std::nullopt;
  BringAgentSwarmView out;
  out.name = snapshot->name;
  for (const SuperTabPerson& p : snapshot->people) {
    if (p.id != userId) continue;
    out.userRole = p.role;
    out.userMayWrite = p.canWrite();
  }
  for (const auto& a : snapshot->agents)
    if (a->isMainBuddy() && a->buddyPersonId == userId) out.userHasMainBuddy = true;
  return out;
}

Future<void> SwarmClientBringAgent::refresh(const std::string& swarmId) {
  auto controller = client_.peek(swarmId);
  if (controller) co_await controller->refresh();
}

void SwarmClientBringAgent::release(const std::string& swarmId) { client_.release(swarmId); }

std::optional<std::string> SwarmClientBringAgent::activeSwarmId() const { return client_.shownTab(); }

}  // namespace corvane
