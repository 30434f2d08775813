#include "app/state/agents_services.h"

#include "app/api/api_documents.h"
#include "app/core/state_error.h"
#include "app/logging/app_log.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"
#include "app/state/workspace_state.h"
#include "ui/foundation/loop.h"

namespace corvane {

namespace json = boost::json;

// The engine change's view of the workspace and the main screen.
class AgentsServices::ChangeHost final : public EngineChangeHost {
 public:
  explicit ChangeHost(AgentsServices& s) : s_(s) {
    onPaneActionHint = [this](const std::string& text) {
      if (s_.app_.screenHooks().paneActionHint) s_.app_.screenHooks().paneActionHint(text);
    };
  }
  std::optional<AgentProject> machineProjectOf(const std::string& machineId, const std::string& agentId) const override {
    return s_.machines_.projectOf(machineId, agentId);
  }
  std::vector<SwarmPtr> tabs() const override {
    WorkspaceState* w = s_.workspace();
    return w ? w->swarms() : std::vector<SwarmPtr>{};
  }
  std::optional<std::string> activeTabId() const override {
    WorkspaceState* w = s_.workspace();
    return w ? std::optional(w->activeSwarmId()) : std::nullopt;
  }
  void persistLayout() override { s_.app_.persistLayout(); }

 private:
  AgentsServices& s_;
};

// The delivery's view of the agent lists and the panes' terminal sessions.
class AgentsServices::DeliveryHost final : public TaskDeliveryHost {
 public:
  explicit DeliveryHost(AgentsServices& s) : s_(s) {}
  std::optional<Agent> listedAgent(const std::string& machineId, const std::string& agentId) const override {
    const Agent* a = s_.agents_.agent(machineId, agentId);
    return a ? std::optional(*a) : std::nullopt;
  }
  std::vector<DeliveryTerminalPtr> paneSessions(const std::string& machineId, const std::string& agentId) const override {
    std::vector<DeliveryTerminalPtr> out;
    WorkspaceState* w = s_.workspace();
    if (!w) return out;
    for (const TerminalPanePtr& pane : w->panesFor(machineId)) {
      if (pane->showsAgent() && *pane->agentId == agentId && pane->session) out.push_back(s_.terminals_.of(pane->session));
    }
    return out;
  }
  Listenable& appState() override { return s_.app_; }
  void log(const std::string& channel, bool warning, const std::string& line) override {
    if (warning) {
      appLog().warn(channel, line);
    } else {
      appLog().info(channel, line);
    }
  }
  Future<std::optional<std::string>> resumeStoppedSession(const std::string& machineId,
                                                          const std::string& agentId) override {
    const Agent* a = s_.agents_.agent(machineId, agentId);
    if (!a || !a->isStopped()) return Future<std::optional<std::string>>::ready(std::nullopt);
    return [](AgentsState* agents, std::string m, std::string id) -> Future<std::optional<std::string>> {
      auto resuming = agents->resumeAgent(std::move(m), std::move(id));
      RestartAgentResult r = co_await resuming;
      co_return r.message;
    }(&s_.agents_, machineId, agentId);
  }
  void bringSessionForward(const std::string& machineId, const std::string& agentId) override {
    s_.bringSessionForward(machineId, agentId);
  }

 private:
  AgentsServices& s_;
};

AgentsServices::AgentsServices(AgentsState& agents, AgentsMachines& machines, AppNotifier& app)
    : agents_(agents),
      machines_(machines),
      app_(app),
      changeHost_(std::make_unique<ChangeHost>(*this)),
      deliveryHost_(std::make_unique<DeliveryHost>(*this)),
      gridReads_(machines, gridPictures_),
      probes_(machines, changeHost_->engineIds()),
      shareStatus_([this](const std::string& machineId, const std::string& agentId) {
        return manageCorvaneShares(machineId, agentId, "list");
      }),
      tails_(Loop::current(),
             [this](const std::string& machineId, const std::string& sessionId, std::optional<int64_t> beforeTurn) {
               return readSessionTailReply(machines_, machineId, sessionId, std::nullopt, beforeTurn);
             }),
      routes_(Loop::current(), machines),
      router_(machines,
              TaskRouterHost{
                  .viewer = [this] {
                    auto* m = dynamic_cast<MachinesState*>(&app_.machinesFamily());
                    return m && m->viewer();
                  },
                  .ownedActionMachine = [this]() -> std::optional<std::string> {
                    auto* m = dynamic_cast<MachinesState*>(&app_.machinesFamily());
                    MachineStateRef owned = m ? m->ownedActionMachine() : nullptr;
                    if (owned) return owned->machineId;
                    if (!m) return localMachineId(machines_);
                    return std::nullopt;
                  },
                  .revealAgentView = [this](const std::string& machineId, const std::string& agentId) {
                    WorkspaceState* w = workspace();
                    return w && w->revealAgentView(machineId, agentId);
                  },
                  .selectAgent = nullptr,
              }),
      changes_(agents, machines, *changeHost_, [&app] { return app.authWork(); }),
      profiles_(
          machines,
          [&app](const std::string& machineId, const std::string& engine, std::vector<std::string> observed) {
            return engine == "claude" ? app.listClaudeProfiles(machineId, std::move(observed))
                                      : app.listCodexProfiles(machineId, std::move(observed));
          },
          [&app] { return app.codexDefaultHome(); }, profileUsageLeft),
      delivery_(Loop::current(), *deliveryHost_),
      activityClock_(Loop::current(), [&app](std::function<void(ui::AppLifecycleState)> onChange) {
        ValueNotifier<bool>& front = app.foreground();
        ListenerId id = front.addListener([&front, onChange] {
          onChange(front.value() ? ui::AppLifecycleState::resumed : ui::AppLifecycleState::hidden);
        });
        onChange(front.value() ? ui::AppLifecycleState::resumed : ui::AppLifecycleState::hidden);
        // The state object may end its notifiers before the agents state.
        return std::function<void()>([ref = ListenableRef<ValueNotifier<bool>>(&front), id] {
          if (ValueNotifier<bool>* f = ref.get()) f->removeListener(id);
        });
      }),
      messages_(machines, messagesHost()),
      attachments_(machines, delivery_, *deliveryHost_, terminals_, attachmentHost()) {
  agents_.engineAvailability = [this](const std::string& machineId, const std::string& engine) {
    return probes_.availability(machineId, engine);
  };
  probes_.changed = [this] { app_.familyChanged(); };
  listen(app_, [this] { followDesk(); });
  gridReads_.followWake = [this](const std::string& machineId) {
    machines_.followWake(
        machineId,
        [this, machineId] {
          const GridModels* shown = gridPictures_[machineId];
          return shown && shown->waking();
        },
        [this, machineId] { gridReads_.refreshGridModels(machineId).ignore(); });
  };
}

AgentsServices::~AgentsServices() { AgentsServices::dispose(); }

void AgentsServices::dispose() {
  agents_.engineAvailability = nullptr;
  if (bringAgent_) bringAgent_->dispose();
  for (auto& [id, essential] : essentials_) essential->dispose();
  if (modelsMenu_) modelsMenu_->dispose();
  if (modelManager_) modelManager_->dispose();
  messages_.dispose();
  attachments_.dispose();
  // The followers call into this object.
  gridReads_.followWake = nullptr;
  machines_.stopWakeFollowers();
  changes_.dispose();
  delivery_.dispose();
  profiles_.dispose();
  router_.dispose();
  routes_.dispose();
  tails_.dispose();
  shareStatus_.dispose();
  probes_.dispose();
  gridReads_.dispose();
  Controller::dispose();
}

WorkspaceState* AgentsServices::workspace() const { return dynamic_cast<WorkspaceState*>(&app_.workspaceFamily()); }

AgentMessagesHost AgentsServices::messagesHost() {
  AgentMessagesHost h;
  h.tabs = [this] { return workspaceTabs(); };
  h.deskJoined = [this] {
    WorkspaceState* w = workspace();
    return w && w->desk() && w->desk()->joined();
  };
  h.deskTracks = [this](const Swarm& tab) {
    WorkspaceState* w = workspace();
    // The desk tracks ordinary tabs that are not drafts.
    return w && tab.kind == kCorvaneTabKind && !w->isDraftSwarm(tab.id);
  };
  // The account's experimental switches and the shared tabs have no object
  // on the state yet: agent messages stay off and no tab is shared.
  h.readSettings = [this] { return ApiDocuments(app_.api()).readAgentMessageTabs(); };
  h.writeTab = [this](std::string tabId, std::optional<AgentMessageLeader> leader) {
    const bool clear = !leader;
    return ApiDocuments(app_.api()).setAgentMessageTab(std::move(tabId), clear, std::move(leader));
  };
  h.request = [this](const std::string& machineId, json::object payload) -> Future<json::object> {
    return [](AgentsMachines* machines, std::string id, json::object body) -> Future<json::object> {
      auto opening = machines->openConn(id);
      std::shared_ptr<MachineConn> conn = co_await opening;
      auto asking = conn->request("agent_messages", std::move(body), std::chrono::seconds(8));
      co_return co_await asking;
    }(&machines_, machineId, std::move(payload));
  };
  h.agentName = [this](const std::string& machineId, const std::string& agentId) -> std::optional<std::string> {
    const Agent* a = agents_.agent(machineId, agentId);
    return a ? std::optional(a->displayName()) : std::nullopt;
  };
  h.authWork = [this] { return app_.authWork(); };
  h.showBanner = [this](const std::string& text, bool isError) { app_.showFamilyBanner(text, isError); };
  h.notify = [this] { app_.familyChanged(); };
  h.foreground = [this] { return &app_.foreground(); };
  // Outside viewer mode this computer serves the shared tabs.
  h.viewerDevice = [this] {
    auto* m = dynamic_cast<MachinesState*>(&app_.machinesFamily());
    return m && m->viewer();
  };
  h.sharedTabsMachine = [this]() -> std::optional<std::string> {
    auto* m = dynamic_cast<MachinesState*>(&app_.machinesFamily());
    if (!m || m->viewer()) return std::nullopt;
    return m->localMachineId();
  };
  return h;
}

AttachmentSessionHost AgentsServices::attachmentHost() {
  AttachmentSessionHost h;
  h.userId = [this]() -> std::optional<std::string> {
    return app_.currentUser() ? app_.currentUser()->id : std::nullopt;
  };
  h.authWork = [this] { return app_.authWork(); };
  h.client = [this]() -> std::optional<TerminalClientDescriptor> {
    WorkspaceState* w = workspace();
    return w ? w->terminalClient() : std::nullopt;
  };
  h.sendFrame = [this](const std::string& machineId, std::string type, json::object payload) -> Future<bool> {
    std::shared_ptr<MachineConn> conn = machines_.currentConn(machineId);
    return conn ? conn->sendTerminalFrame(std::move(type), std::move(payload)) : Future<bool>::ready(false);
  };
  h.sendBinary = [this](const std::string& machineId, TerminalBinaryFrame frame) -> Future<bool> {
    WorkspaceState* w = workspace();
    return w ? w->sendTerminalBinary(machineId, std::move(frame)) : Future<bool>::ready(false);
  };
  h.redial = [this](const std::string& machineId) -> Future<void> {
    auto* m = dynamic_cast<MachinesState*>(&app_.machinesFamily());
    return m ? m->forceRedial(machineId) : readyVoid();
  };
  h.addSession = [this](std::shared_ptr<TerminalSession> session) {
    if (WorkspaceState* w = workspace()) w->addBackgroundSession(std::move(session));
  };
  h.removeSession = [this](const TerminalSession& session) {
    if (WorkspaceState* w = workspace()) w->removeBackgroundSession(session);
  };
  return h;
}

void AgentsServices::followDesk() {
  WorkspaceState* w = workspace();
  const bool joined = w && w->desk() && w->desk()->joined();
  const bool joinedNow = joined && !deskWasJoined_;
  deskWasJoined_ = joined;
  // The settings are read once the desk is first read for a sign-in.
  if (joinedNow) messages_.agentMessages().refresh().ignore();
}

std::vector<SessionMachine> AgentsServices::sessionMachines() const {
  std::vector<SessionMachine> table;
  for (const std::shared_ptr<AgentMachineState>& state : machines_.agentStates()) {
    if (!state) continue;
    std::optional<AgentMachineFacts> f = machines_.facts(state->machineId);
    if (!f) continue;
    SessionMachine m;
    m.id = state->machineId;
    m.facts = *f;
    const auto* full = dynamic_cast<const MachineState*>(state.get());
    m.offline = full ? full->isOffline() : !f->connected;
    m.state = state;
    m.projectOf = [this, id = m.id](const std::string& agentId) { return machines_.projectOf(id, agentId); };
    table.push_back(std::move(m));
  }
  return table;
}

ActivitySource AgentsServices::activitySource(const std::vector<SessionMachine>& table) const {
  ActivitySource src;
  src.machine = sessionMachineLookup(table);
  src.unreadKind = [this](const std::string& machineId, const std::string& agentId) {
    return agents_.unread().kindFor(machineId, agentId);
  };
  return src;
}

std::optional<CorvaneActivity> AgentsServices::activityOf(const std::string& machineId, const std::string& agentId) const {
  std::vector<SessionMachine> table = sessionMachines();
  return corvaneActivity(activitySource(table), machineId, agentId);
}

StatusMenuSource AgentsServices::statusMenuSource(const std::vector<SessionMachine>& table,
                                                  const std::vector<SwarmPtr>& tabs) const {
  StatusMenuSource src;
  src.machines = &table;
  src.hasOpenedCorvane = [this](const std::string& m, const std::string& a) { return app_.hasOpenedCorvane(m, a); };
  src.tabs = &tabs;
  if (WorkspaceState* w = workspace()) src.activeTabId = w->activeSwarmId();
  src.unread = &agents_.unread();
  src.signedIn = app_.signedIn();
  return src;
}

std::vector<SwarmPtr> AgentsServices::workspaceTabs() const {
  WorkspaceState* w = workspace();
  return w ? w->swarms() : std::vector<SwarmPtr>{};
}

std::unique_ptr<SessionActivityController> AgentsServices::makeSessionActivity() {
  return std::make_unique<SessionActivityController>(
      machines_, app_,
      [this](const std::string& machineId, const std::string& agentId) { return activityOf(machineId, agentId); },
      &agents_.unread());
}

std::set<SessionPair> AgentsServices::paneAgents() const {
  std::set<SessionPair> out;
  if (WorkspaceState* w = workspace()) {
    for (const TerminalPanePtr& pane : w->allPanes()) {
      if (pane->showsAgent()) out.emplace(pane->machineId, *pane->agentId);
    }
  }
  return out;
}

std::unique_ptr<CorvaneMonitor> AgentsServices::makeCorvaneMonitor() {
  CorvaneMonitorSource source;
  source.machines = [this] { return sessionMachines(); };
  source.panes = [this] { return paneAgents(); };
  source.opened = [this](const std::string& m, const std::string& a) { return app_.hasOpenedCorvane(m, a); };
  return std::make_unique<CorvaneMonitor>(app_, app_.foreground(), std::move(source));
}

Future<json::object> AgentsServices::manageCorvaneShares(std::string machineId, std::string agentId,
                                                         std::string action, json::object extra) {
  std::optional<AgentMachineFacts> f = machines_.facts(machineId);
  if (f && f->shared) throw StateError("Only the owner can change sharing.");
  json::object payload{{"agentId", agentId}};
  for (auto& [key, value] : extra) payload[key] = value;
  auto opening = guard(machines_.openConn(machineId));
  std::shared_ptr<MachineConn> conn = co_await opening;
  auto asking = guard(conn->request("corvane_share_" + action, std::move(payload)));
  json::object reply = co_await asking;
  shareStatus_.record(machineId, agentId, reply);
  co_return reply;
}

void AgentsServices::markModelsOpened() {
  if (std::optional<std::string> local = localMachineId(machines_)) gridReads_.refreshGridModels(*local, true).ignore();
}

std::optional<std::string> AgentsServices::localModelMachine() const {
  std::vector<std::shared_ptr<AgentMachineState>> states = machines_.agentStates();
  for (const auto& state : states) {
    std::optional<AgentMachineFacts> f = state ? machines_.facts(state->machineId) : std::nullopt;
    if (f && f->local()) return state->machineId;
  }
  std::optional<std::string> preferred;
  if (WorkspaceState* w = workspace()) {
    if (TerminalPanePtr pane = w->focusedPane(); pane && !pane->machineId.empty()) preferred = pane->machineId;
  }
  if (!preferred) {
    if (auto* m = dynamic_cast<MachinesState*>(&app_.machinesFamily())) preferred = m->selectedMachineId();
  }
  if (preferred && machines_.agentState(*preferred)) return preferred;
  if (!states.empty() && states.front()) return states.front()->machineId;
  return std::nullopt;
}

bool AgentsServices::canAttachFiles(const std::string& machineId) const {
  const auto* state = dynamic_cast<const MachineState*>(machines_.agentState(machineId).get());
  return state && state->pasteFile && state->pasteRaw;
}

void AgentsServices::bringSessionForward(const std::string& machineId, const std::string& agentId) {
  if (WorkspaceState* w = workspace()) w->revealAgentView(machineId, agentId);
}

void AgentsServices::clearStores() {
  messages_.reset();
  tails_.clear();
  shareStatus_.clear();
  gridPictures_.clear();
  if (modelsMenu_) modelsMenu_->reset();
}

AgentsServices* agentsServicesOf(AppNotifier& app) {
  auto* agents = dynamic_cast<AgentsState*>(&app.agentsFamily());
  return agents ? agents->services() : nullptr;
}

}  // namespace corvane
