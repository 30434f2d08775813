// The workspace members, their queries, presets and the tab life cycle.
#include "app/state/workspace_state.h"

#include <algorithm>

#include "app/core/agent.h"
#include "app/core/process_facts.h"
#include "app/core/system_services.h"
#include "app/core/text_units.h"
#include "app/state/app_notifier.h"
#include "app/state/app_session_close_host.h"
#include "app/state/agents_state.h"
#include "app/state/machines_state.h"
#include "app/terminal/terminal_session.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace {

// The daemon's `window_name` for the agents (10 s).
Future<json::object> askWindowName(MachinesState* machines, std::string machineId, std::vector<std::string> agentIds) {
  if (!machines) throw std::runtime_error("No machines state.");
  json::array ids;
  for (const std::string& id : agentIds) ids.emplace_back(id);
  std::shared_ptr<MachineConn> conn = co_await machines->openConn(machineId);
  auto asking = conn->request("window_name", json::object{{"agentIds", std::move(ids)}}, std::chrono::seconds(10));
  co_return co_await asking;
}

}  // namespace

// The state object as the workspace's host.
struct WorkspaceState::AppHost final : WorkspaceHost {
  explicit AppHost(AppNotifier& app) : app(app), sessionClose(app) {}
  int64_t epoch() const override { return app.authWork(); }
  std::optional<std::string> currentUserId() const override {
    return app.currentUser() ? app.currentUser()->id : std::nullopt;
  }
  void rememberOpenedCorvane(const std::string& machineId, const std::string& agentId) override {
    app.rememberOpenedCorvane(machineId, agentId);
  }
  std::vector<std::pair<std::string, std::string>> openedCorvanes() const override {
    return {app.openedCorvanes().begin(), app.openedCorvanes().end()};
  }
  void changed() override { app.workspaceChanged(); }
  void requestLayoutWrite() override { app.persistLayout(); }
  bool knowsMachine(const std::string& machineId) const override {
    const auto& machines = app.machinesFamily().machines();
    return std::any_of(machines.begin(), machines.end(), [&](const Machine& m) { return m.machineId == machineId; });
  }
  const Agent* agent(const std::string& machineId, const std::string& agentId) const override {
    return app.agentsFamily().agent(machineId, agentId);
  }
  std::optional<std::string> machineName(const std::string& machineId) const override {
    for (const Machine& m : app.machinesFamily().machines()) {
      if (m.machineId == machineId && m.name && !m.name->empty()) return m.name;
    }
    return std::nullopt;
  }
  bool viewerDevice() const override { return kViewerMode; }
  void announceAppFocus() override { app.announceAppFocus(); }

  MachinesState* machinesState() const { return dynamic_cast<MachinesState*>(&app.machinesFamily()); }
  std::optional<PaneMachineFacts> paneMachine(const std::string& machineId) const override {
    MachinesState* machines = machinesState();
    MachineStateRef s = machines ? machines->stateOf(machineId) : nullptr;
    if (!s) return std::nullopt;
    PaneMachineFacts f;
    f.offline = s->isOffline();
    f.online = s->nodeOnline;
    f.terminalAvailable = s->tmuxTerminals;
    f.noTakeover = s->noTakeover;
    f.thisComputer = s->isThisComputer;
    f.localEndpointKnown = s->localEndpoint.has_value();
    f.linkAllows = s->machine.authMode != MachineAuthMode::remote || s->isThisComputer || s->localEndpoint ||
                   !s->needsLink;
    f.sharedWithUser = s->machine.shared;
    f.ownerName = s->machine.ownerName;
    f.shares = s->machine.shares;
    return f;
  }
  std::optional<TerminalClientDescriptor> terminalClient() const override {
    MachinesState* machines = machinesState();
    return machines ? machines->localClientDescriptor() : std::nullopt;
  }
  std::shared_ptr<MachineConn> terminalConn(const std::string& machineId) const {
    MachinesState* machines = machinesState();
    if (!machines || !machines->pool()) return nullptr;
    if (std::shared_ptr<MachineConn> c = machines->pool()->current(machineId)) return c;
    try {
      return machines->conn(machineId);
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  Future<bool> sendTerminalControl(const std::string& machineId, std::string type, json::object payload) override {
    std::shared_ptr<MachineConn> c = terminalConn(machineId);
    return c ? c->sendTerminalFrame(type, std::move(payload)) : Future<bool>::ready(false);
  }
  Future<bool> sendTerminalBytes(const std::string& machineId, std::string bytes) override {
    std::shared_ptr<MachineConn> c = terminalConn(machineId);
    return c ? c->sendTerminalBinary(std::move(bytes)) : Future<bool>::ready(false);
  }
  Future<void> redialMachine(const std::string& machineId) override {
    MachinesState* machines = machinesState();
    return machines ? machines->forceRedial(machineId) : readyVoid();
  }
  MediaChunkReader mediaChunkReader() override {
    MachinesState* machines = machinesState();
    if (!machines) return {};
    return [machines](std::string machineId, std::string agentId, std::string path, int64_t offset,
                      std::optional<std::string> revision) {
      return machines->readRemoteMediaChunk(std::move(machineId), std::move(agentId), std::move(path), offset,
                                            std::move(revision));
    };
  }
  SessionCloseHost* sessionCloseHost() override { return &sessionClose; }
  Future<ResumeOutcome> resumeAgent(const std::string& machineId, const std::string& agentId) override {
    MachinesState* machines = machinesState();
    AgentsState* agents = machines ? machines->agents() : nullptr;
    if (!agents) return WorkspaceHost::resumeAgent(machineId, agentId);
    return resumeThrough(*agents, machineId, agentId);
  }
  static Future<ResumeOutcome> resumeThrough(AgentsState& agents, std::string machineId, std::string agentId) {
    auto resuming = agents.resumeAgent(std::move(machineId), std::move(agentId));
    RestartAgentResult result = co_await resuming;
    co_return ResumeOutcome{result.message, result.retryable};
  }
  Future<bool> awaitAgent(const std::string& machineId, const std::string& agentId) override {
    MachinesState* machines = machinesState();
    AgentsState* agents = machines ? machines->agents() : nullptr;
    return agents ? agents->awaitAgent(machineId, agentId) : WorkspaceHost::awaitAgent(machineId, agentId);
  }
  void followHandedOverAgent(const std::string& machineId, const std::string&) override {
    if (MachinesState* machines = machinesState()) machines->revisitLinkPrompt(machineId);
  }
  Future<void> removeAgent(const std::string& machineId, const std::string& agentId) override {
    MachinesState* machines = machinesState();
    AgentsState* agents = machines ? machines->agents() : nullptr;
    std::shared_ptr<AgentMachineState> state = agents ? agents->stateOf(machineId) : nullptr;
    return state ? agents->removeAgent(std::move(state), agentId) : readyVoid();
  }
  Future<json::object> daemonRequest(const std::string& machineId, std::string type, json::object payload,
                                     Duration timeout) override {
    MachinesState* machines = machinesState();
    if (!machines || !machines->pool()) return WorkspaceHost::daemonRequest(machineId, type, payload, timeout);
    return requestThrough(*machines, machineId, std::move(type), std::move(payload), timeout);
  }
  static Future<json::object> requestThrough(MachinesState& machines, std::string machineId, std::string type,
                                             json::object payload, Duration timeout) {
    auto opening = machines.openConn(machineId);
    std::shared_ptr<MachineConn> conn = co_await opening;
    auto asking = conn->request(type, std::move(payload), timeout);
    co_return co_await asking;
  }
  bool viewerSurfaceReachable(const std::string& machineId) const override {
    MachinesState* machines = machinesState();
    MachineStateRef s = machines ? machines->stateOf(machineId) : nullptr;
    if (!s || s->machine.shared || s->needsLink || s->isOffline() || s->status != ConnectionStatus::connected)
      return false;
    std::shared_ptr<MachineConn> c = machines->pool() ? machines->pool()->current(machineId) : nullptr;
    return c && c->isReady();
  }
  void viewerOpened(bool ok) override {
    ProductMeasurement::Finisher finish = app.productMeasurement().begin(ProductFlow::viewerOpen);
    if (finish) finish(ok ? ProductOutcome::ok : ProductOutcome::failed);
  }
  std::vector<std::string> connectedMachineIds() const override {
    MachinesState* machines = machinesState();
    std::vector<std::string> out;
    if (!machines) return out;
    for (const Machine& m : app.machinesFamily().machines()) {
      MachineStateRef s = machines->stateOf(m.machineId);
      if (s && s->status == ConnectionStatus::connected) out.push_back(m.machineId);
    }
    return out;
  }
  std::vector<RailMachine> railMachines() const override {
    MachinesState* machines = machinesState();
    std::vector<RailMachine> out;
    for (const Machine& m : app.machinesFamily().machines()) {
      RailMachine& row = out.emplace_back();
      row.machineId = m.machineId;
      MachineStateRef s = machines ? machines->stateOf(m.machineId) : nullptr;
      row.thisComputer = s && s->local();
      row.keptConnected = machines && machines->pool() && machines->pool()->current(m.machineId);
      if (s) {
        for (const Agent& a : s->agents()) row.agentIds.push_back(a.id);
      }
    }
    return out;
  }

  std::optional<AgentProject> projectOf(const std::string& machineId, const std::string& agentId) const override {
    MachinesState* machines = machinesState();
    return machines ? machines->projectOf(machineId, agentId) : std::nullopt;
  }
  std::optional<std::string> windowNameFor(const WindowNameRequest& request) override {
    if (!windowNames) {
      windowNames = std::make_unique<WindowNames>(
          [this](const std::string& machineId, const std::vector<std::string>& agentIds) {
            return askWindowName(machinesState(), machineId, agentIds);
          },
          [this] { app.workspaceChanged(); });
    }
    return windowNames->nameFor(request, mayAskWindowName(request.machineId));
  }
  // Only a machine of this computer, the user's own, linked, reachable and connected.
  bool mayAskWindowName(const std::string& machineId) const {
    MachinesState* machines = machinesState();
    MachineStateRef s = machines ? machines->stateOf(machineId) : nullptr;
    return s && (s->isThisComputer || s->localEndpoint) && !s->machine.shared && !s->needsLink && !s->isOffline() &&
           s->status == ConnectionStatus::connected;
  }

  AppNotifier& app;
  AppSessionCloseHost sessionClose;
  std::unique_ptr<WindowNames> windowNames;
};

WorkspaceState::WorkspaceState() { swarms_.push_back(std::make_shared<Swarm>("swarm-1")); }

WorkspaceState::WorkspaceState(WorkspaceHost& host, PaneLayoutStore& store) : WorkspaceState() {
  host_ = &host;
  store_ = &store;
}

WorkspaceState::~WorkspaceState() {
  // Nothing of a session calls back into the workspace once it is gone.
  lifetime_.end();
  paneRetries_.cancelAll();
  for (const TerminalPanePtr& pane : allPanes()) {
    if (pane->session) pane->session->dispose();
  }
  for (const std::shared_ptr<TerminalSession>& s : backgroundSessions_) s->dispose();
}

void WorkspaceState::attach(AppNotifier& app) {
  if (host_) return;
  ownedHost_ = std::make_unique<AppHost>(app);
  host_ = ownedHost_.get();
  store_ = &app.paneLayout();
  useSuperTabHosting(app.superTabHosting());
  if (auto* machines = dynamic_cast<MachinesState*>(&app.machinesFamily())) {
    MachinesHooks hooks;
    // Guarded: the machines state outlives the workspace.
    hooks.onBinary = lifetime_.guard(
        [this](const std::string& machineId, std::string bytes) {
          return handleTerminalBinary(machineId, std::move(bytes));
        },
        readyVoid());
    hooks.attachWaitingPanes =
        lifetime_.guard([this](const std::string& machineId) { attachPendingPanes(machineId, AttachIntent::automatic); });
    hooks.panesNeedAttach =
        lifetime_.guard([this](const std::string& machineId) { return panesNeedAttach(machineId); }, false);
    hooks.paneSessions = lifetime_.guard(
        [this](const std::string& machineId) {
          std::vector<MachinePaneSession> out;
          for (const TerminalPanePtr& pane : panesFor(machineId)) {
            std::shared_ptr<TerminalSession> s = pane->session;
            if (!s || s->disposed()) continue;
            out.push_back({s->options().agentId, s->status() == TerminalSessionStatus::takenOver, s->errorCode(),
                           s->errorMessage(), [s](const std::string& message) { s->transportLost(message); }});
          }
          return out;
        },
        std::vector<MachinePaneSession>{});
    hooks.machineConnected = lifetime_.guard([this](const std::string& machineId) { announceTerminalTheme(machineId); });
    hooks.paneMachineIds = lifetime_.guard([this] { return paneMachineIds(); }, std::vector<std::string>{});
    hooks.strandedGuestMachineId = lifetime_.guard(
        [this, machines]() -> std::optional<std::string> {
          MachineStateRef local = machines->localMachineState();
          if (!local) return std::nullopt;
          return strandedGuestTiles(local->machine.machineId, local->machine.computerId);
        },
        std::optional<std::string>{});
    machines->attachWorkspace(hooks);
  }
}

// ---- members and queries ----

const std::vector<SwarmTab>& WorkspaceState::tabs() const {
  tabIds_.clear();
  for (const SwarmPtr& tab : swarms_) tabIds_.push_back(SwarmTab{tab->id});
  return tabIds_;
}

void WorkspaceState::dismissBanner() {
  workspaceBanner_.reset();
  notify();
}

Swarm& WorkspaceState::activeSwarm() const {
  for (const SwarmPtr& tab : swarms_) {
    if (tab->id == activeSwarmId_) return *tab;
  }
  return *swarms_.front();
}

SwarmPtr WorkspaceState::swarmById(const std::string& id) const {
  for (const SwarmPtr& tab : swarms_) {
    if (tab->id == id) return tab;
  }
  return nullptr;
}

std::optional<std::size_t> WorkspaceState::indexOf(const std::string& id) const {
  for (std::size_t i = 0; i < swarms_.size(); ++i) {
    if (swarms_[i]->id == id) return i;
  }
  return std::nullopt;
}

TerminalPanePtr WorkspaceState::focusedPane() const {
  const Swarm& tab = activeSwarm();
  return tab.focusedPaneId ? tab.paneById(*tab.focusedPaneId) : nullptr;
}

std::vector<TerminalPanePtr> WorkspaceState::allPanes() const {
  std::vector<TerminalPanePtr> out;
  std::set<const TerminalPane*> seen;
  for (const SwarmPtr& tab : swarms_) {
    for (const TerminalPanePtr& pane : tab->panes) {
      if (seen.insert(pane.get()).second) out.push_back(pane);
    }
  }
  return out;
}

std::vector<TerminalPanePtr> WorkspaceState::panesFor(const std::string& machineId) const {
  std::vector<TerminalPanePtr> out;
  for (const TerminalPanePtr& pane : allPanes()) {
    if (pane->machineId == machineId) out.push_back(pane);
  }
  return out;
}

bool WorkspaceState::holdsPane(const TerminalPane& pane) const {
  return std::any_of(swarms_.begin(), swarms_.end(), [&](const SwarmPtr& tab) { return tab->holds(pane); });
}

std::vector<SwarmPtr> WorkspaceState::profileSwarms() const { return swarmsForMachineProfile(swarms_, machineProfile_); }

const Agent* WorkspaceState::agentOf(const TerminalPane& pane) const {
  return host_ && pane.agentId ? host_->agent(pane.machineId, *pane.agentId) : nullptr;
}

TerminalPanePtr WorkspaceState::paneOfAgent(const std::string& machineId, const std::string& agentId) const {
  for (const TerminalPanePtr& pane : activeSwarm().panes) {
    if (pane->machineId == machineId && pane->agentId == agentId) return pane;
  }
  return nullptr;
}

std::string WorkspaceState::takeDefaultTabId() {
  while (swarmById("swarm-" + std::to_string(nextSwarmNumber_))) ++nextSwarmNumber_;
  return "swarm-" + std::to_string(nextSwarmNumber_++);
}

void WorkspaceState::appendDefaultTab() { swarms_.push_back(std::make_shared<Swarm>(takeDefaultTabId())); }

bool WorkspaceState::ensureProfileFocus() {
  std::vector<SwarmPtr> shown = profileSwarms();
  if (shown.empty()) return false;
  Swarm& active = activeSwarm();
  if (std::any_of(shown.begin(), shown.end(), [&](const SwarmPtr& t) { return t.get() == &active; })) return false;
  activeSwarmId_ = shown.front()->id;
  return true;
}

void WorkspaceState::setMachineProfile(std::optional<std::string> profile) {
  if (profile && profile->empty()) profile.reset();
  if (profile == machineProfile_) return;
  machineProfile_ = profile;
  store().saveMachineProfile(profile).ignore();
  if (ensureProfileFocus()) persistLayout();
  notify();
}

void WorkspaceState::followFocusedMachine() {
  TerminalPanePtr pane = focusedPane();
  selectedMachineId_ = pane ? std::optional<std::string>(pane->machineId) : std::nullopt;
}

// ---- presets ----

std::optional<PanePreset> WorkspaceState::presetFor(int n) const {
  const Swarm& tab = activeSwarm();
  if (auto it = tab.presets.find(n); it != tab.presets.end()) return it->second;
  return defaultPanePreset(n);
}

std::optional<std::vector<PaneRect>> WorkspaceState::activeTileShape() const {
  const Swarm& tab = activeSwarm();
  auto n = static_cast<int>(tab.panes.size());
  if (n == 0) return std::nullopt;
  if (tab.arranged && tab.arranged->size() == tab.panes.size()) return tab.arranged->rects();
  auto preset = presetFor(n);
  if (!preset) return std::nullopt;
  std::vector<PaneRect> tiles = tilesFor(*preset, n, tab.gridColumns);
  if (tiles.size() != tab.panes.size()) return std::nullopt;
  return tiles;
}

void WorkspaceState::setPreset(int n, PanePreset preset) {
  if (!supportsCount(preset, n)) return;
  Swarm& tab = activeSwarm();
  const std::string prefix = std::to_string(n) + ":";
  bool shaped = std::any_of(tab.arrangements.begin(), tab.arrangements.end(),
                            [&](const auto& entry) { return entry.first.rfind(prefix, 0) == 0; });
  ++layoutRevision_;
  if (presetFor(n) == preset && !shaped) {
    notify();
    return;
  }
  tab.presets[n] = preset;
  tab.dropArrangementsFor(n);
  tab.arranged = nullptr;
  tab.arrangedKey.reset();
  notify();
  persistLayout();
  personArranged(tab);
}

void WorkspaceState::resetPaneSizes() {
  auto n = static_cast<int>(activeSwarm().panes.size());
  if (n < 2) return;
  setPreset(n, presetFor(n).value_or(PanePreset::automatic));
}

void WorkspaceState::personArranged(Swarm& tab) {
  auto listeners = arrangementListeners_;
  for (auto& listener : listeners) listener(tab);
}

// ---- tabs ----

void WorkspaceState::newSwarm(NewSwarmOptions options) {
  std::string name = Swarm::normalizeName(options.name);
  if (name == kNewTabName && !options.newTabPage) {
    SwarmPtr starter;
    if (activeSwarm().isEmptyStarter()) {
      starter = swarmById(activeSwarm().id);
    } else {
      for (const SwarmPtr& tab : swarms_) {
        if (tab->isEmptyStarter()) {
          starter = tab;
          break;
        }
      }
    }
    if (starter) {
      if (starter.get() != &activeSwarm()) selectSwarm(starter->id);
      return;
    }
  }
  std::string id = desk_ && desk_->joined() ? newDeskId() : takeDefaultTabId();
  auto tab = std::make_shared<Swarm>(std::move(id), kCorvaneTabKind, options.newTabPage, name);
  if (options.draft) {
    const std::string& active = activeSwarm().id;
    auto origin = swarmDrafts_.find(active);
    swarmDrafts_[tab->id] = origin != swarmDrafts_.end() ? origin->second : active;
  }
  swarms_.push_back(tab);
  selectSwarm(tab->id);
}

bool WorkspaceState::isDraftSwarm(const std::string& id) const {
  if (!swarmDrafts_.count(id)) return false;
  SwarmPtr tab = swarmById(id);
  return tab && tab->panes.empty() && tab->name == kNewTabName && tab->presets.empty();
}

void WorkspaceState::removeSwarmAt(std::size_t index) {
  swarmDrafts_.erase(swarms_[index]->id);
  swarms_.erase(swarms_.begin() + static_cast<std::ptrdiff_t>(index));
}

bool WorkspaceState::cancelSwarmDraft(const std::string& id) {
  auto entry = swarmDrafts_.find(id);
  if (entry == swarmDrafts_.end() || !isDraftSwarm(id)) return false;
  std::string origin = entry->second;
  bool wasActive = activeSwarm().id == id;
  removeSwarmAt(*indexOf(id));
  if (swarms_.empty()) appendDefaultTab();
  if (wasActive) {
    selectSwarm(swarmById(origin) ? origin : swarms_.back()->id);
  } else {
    persistLayout();
    notify();
  }
  return true;
}

void WorkspaceState::selectSwarm(const std::string& id, bool attachPending) {
  if (!swarmById(id)) return;
  if (activeSwarm().id != id && isDraftSwarm(activeSwarm().id)) removeSwarmAt(*indexOf(activeSwarm().id));
  activeSwarmId_ = id;
  railFocused_ = false;
  tabStripHold_.reset();
  noteNavigation();
  followFocusedMachine();
  persistLayout();
  host().announceAppFocus();
  if (attachPending) {
    for (const std::string& machineId : paneMachineIds()) attachPendingPanes(machineId, AttachIntent::person, false);
    for (const TerminalPanePtr& pane : activeSwarm().panes) {
      if (pane->session && pane->session->serverReadOnly() && canAttachPane(*pane)) {
        reattachPane(pane, AttachIntent::person).ignore();
      }
    }
  }
  notify();
}

void WorkspaceState::selectSwarmByIndex(int index) {
  std::vector<SwarmPtr> shown = profileSwarms();
  if (index < 0 || static_cast<std::size_t>(index) >= shown.size()) return;
  selectSwarm(shown[static_cast<std::size_t>(index)]->id);
}

void WorkspaceState::stepSwarm(int step) {
  std::vector<SwarmPtr> shown = profileSwarms();
  if (shown.empty()) return;
  auto count = static_cast<int>(shown.size());
  int target = step < 0 ? -1 : 0;
  for (int i = 0; i < count; ++i) {
    if (shown[static_cast<std::size_t>(i)].get() == &activeSwarm()) target = i + step;
  }
  target = ((target % count) + count) % count;
  selectSwarm(shown[static_cast<std::size_t>(target)]->id);
}

void WorkspaceState::holdTabStrip() {
  Swarm& tab = activeSwarm();
  tabStripHold_ = TabStripHold{tab.focusedPaneId, focusRequest_, tab.id};
  ++tabStripRequest_;
}

bool WorkspaceState::tabStripFocused() const {
  if (!tabStripHold_) return false;
  const Swarm& tab = activeSwarm();
  return tabStripHold_->swarmId == tab.id && tabStripHold_->paneId == tab.focusedPaneId &&
         tabStripHold_->focusRequest == focusRequest_;
}

void WorkspaceState::focusFromTabStrip() {
  if (!tabStripFocused()) return;
  tabStripHold_.reset();
  noteNavigation();
  ++focusRequest_;
  notify();
}

bool WorkspaceState::enterGridFromTabStrip() {
  if (!tabStripFocused()) return false;
  Swarm& tab = activeSwarm();
  std::optional<int> target = tab.focusedPaneId;
  if (!target && !tab.panes.empty()) target = tab.panes.front()->id;
  if (!target) return false;
  focusPane(*target, true);
  return true;
}

void WorkspaceState::renameSwarm(const std::string& id, const std::string& name) {
  std::string_view trimmed = trimWhiteSpace(name);
  if (trimmed.empty()) return;
  SwarmPtr tab = swarmById(id);
  if (!tab) return;
  // Whole characters only: a surrogate pair that would straddle the limit goes.
  tab->name = std::string(cutUtf16(trimmed, kMaxTabNameUnits));
  tab->nameIsCustom = true;
  persistLayout();
  notify();
}

void WorkspaceState::reorderSwarm(const std::string& id, int index) {
  std::vector<SwarmPtr> copy = profileSwarms();
  auto at = std::find_if(copy.begin(), copy.end(), [&](const SwarmPtr& t) { return t->id == id; });
  if (at == copy.end()) return;
  SwarmPtr tab = *at;
  copy.erase(at);
  auto to = std::clamp(index, 0, static_cast<int>(copy.size()));
  copy.insert(copy.begin() + to, tab);
  if (copy.size() == swarms_.size()) {
    swarms_ = std::move(copy);
  } else {
    std::size_t next = 0;
    for (SwarmPtr& slot : swarms_) {
      if (swarmMatchesMachineProfile(*slot, machineProfile_) && next < copy.size()) slot = copy[next++];
    }
  }
  persistLayout();
  notify();
}

Swarm& WorkspaceState::ensureBackgroundTab(const std::string& id, const std::string& name) {
  if (SwarmPtr tab = swarmById(id)) return *tab;
  auto tab = std::make_shared<Swarm>(id, kCorvaneTabKind, false, name, false);
  swarms_.push_back(tab);
  persistLayout();
  notify();
  return *tab;
}

Future<void> WorkspaceState::seedSwarm(std::string name, std::vector<SeedMember> members) {
  renameSwarm(activeSwarm().id, name);
  const std::string swarmId = activeSwarm().id;
  std::vector<Future<void>> placing;
  for (SeedMember& m : members) {
    placing.push_back(assignAgentToPane(std::nullopt, std::move(m.machineId), std::move(m.agentId),
                                        {.swarmId = swarmId, .intent = AttachIntent::person}));
  }
  return whenAll(std::move(placing));
}

Future<void> WorkspaceState::closeAgentPanes(std::string machineId, std::string agentId) {
  forgetDismissedViewer(machineId, agentId);
  std::vector<SwarmPtr> touched;
  std::vector<TerminalPanePtr> removed;
  for (const SwarmPtr& tab : swarms_) {
    const std::vector<TerminalPanePtr> panes = tab->panes;
    bool lost = false;
    for (const TerminalPanePtr& pane : panes) {
      if (pane->machineId != machineId || (pane->agentId != agentId && pane->ownerAgentId != agentId)) continue;
      tab->remove(pane);
      lost = true;
      if (std::find(removed.begin(), removed.end(), pane) == removed.end()) removed.push_back(pane);
    }
    if (lost) touched.push_back(tab);
  }
  if (touched.empty()) co_return;
  closeTabsEmptiedByStop(touched);
  persistLayout();
  notify();
  for (const TerminalPanePtr& pane : removed) {
    if (pane->isViewer()) continue;
    auto detaching = lifetime_.guard(detachSession(pane, true));
    co_await detaching;
  }
}

void WorkspaceState::closeTabsEmptiedByStop(const std::vector<SwarmPtr>& tabs) {
  const std::size_t activeIndex = indexOf(activeSwarmId_).value_or(0);
  std::set<std::string> gone;
  for (const SwarmPtr& tab : tabs) {
    if (tab->kind == kCorvaneTabKind && tab->panes.empty() && tab->presets.empty()) gone.insert(tab->id);
  }
  if (gone.empty()) return;
  const bool activeGone = gone.contains(activeSwarmId_);
  std::erase_if(swarms_, [&](const SwarmPtr& t) { return gone.contains(t->id); });
  for (const std::string& id : gone) swarmDrafts_.erase(id);
  if (swarms_.empty()) appendDefaultTab();
  if (activeGone) {
    activeSwarmId_ = swarms_[std::min(activeIndex, swarms_.size() - 1)]->id;
    TerminalPanePtr focused = focusedPane();
    selectedMachineId_ = focused ? std::optional(focused->machineId) : std::nullopt;
    ++focusRequest_;
  }
}

Future<void> WorkspaceState::addAgentToSwarm(std::string machineId, std::string agentId,
                                             std::optional<std::string> swarmId, AttachIntent intent) {
  AssignOptions options;
  options.swarmId = std::move(swarmId);
  options.intent = intent;
  return assignAgentToPane(std::nullopt, std::move(machineId), std::move(agentId), std::move(options));
}

Future<void> WorkspaceState::closeSwarm(std::string id) {
  if (cancelSwarmDraft(id)) co_return;
  auto found = indexOf(id);
  if (!found) co_return;
  std::size_t a = *found;
  SwarmPtr tab = swarms_[a];
  std::vector<SwarmPtr> shown = profileSwarms();
  if (shown.size() == 1 && shown.front() == tab && tab->panes.empty() && tab->name == kNewTabName &&
      tab->presets.empty()) {
    co_return;
  }
  bool wasActive = &activeSwarm() == tab.get();
  swarms_.erase(swarms_.begin() + static_cast<std::ptrdiff_t>(a));
  if (tab->superTabId) {
    if (superTabHosting_.rememberVisibility) superTabHosting_.rememberVisibility(*tab->superTabId, false);
    if (superTabHosting_.release) superTabHosting_.release(*tab->superTabId);
  }
  bool replaced = false;
  if (swarms_.empty()) {
    appendDefaultTab();
    replaced = true;
  }
  ClosedSwarm closed{takeClosedId(), tab->id, tab->name, tab->nameIsCustom, tab->kind, tab->titleMachineId,
                     tab->titleAgentId, tab->superTabId, tab->orchestratorId, tab->orchestratorMachineId,
                     tab->gridColumns, std::nullopt, static_cast<int>(a), -1, -1, -1, tab->presets,
                     tab->arrangements, {}, std::nullopt};
  if (tab->panes.size() == 1 && tab->panes[0]->agentId) {
    if (const Agent* agent = host().agent(tab->panes[0]->machineId, *tab->panes[0]->agentId)) closed.engine = agent->engine;
  }
  for (std::size_t i = 0; i < tab->panes.size(); ++i) {
    const TerminalPane& p = *tab->panes[i];
    auto pin = tab->pinnedSlots.find(p.id);
    closed.panes.push_back({p.agentId, p.composerVisible, p.machineId,
                            pin == tab->pinnedSlots.end() ? std::nullopt : std::optional<int>(pin->second)});
    if (tab->focusedPaneId == p.id) closed.focus = static_cast<int>(i);
    if (tab->previousPaneId == p.id) closed.previousFocus = static_cast<int>(i);
    if (tab->zoomedPaneId == p.id) closed.zoom = static_cast<int>(i);
  }
  if (replaced) closed.replacementId = swarms_.front()->id;
  const std::string closedId = closed.id;
  rememberClosed(std::move(closed));
  if (tab->superTabId) {
    // Copied: a listener may stop listening while told.
    auto listeners = superTabClosureListeners_;
    for (const auto& [token, listener] : listeners) listener(closedId);
  }
  if (wasActive) {
    std::optional<std::string> next = profileNeighborId(swarms_, machineProfile_, a);
    activeSwarmId_ = next ? *next : swarms_[std::min(a, swarms_.size() - 1)]->id;
    if (!replaced && !tab->panes.empty()) {
      holdTabStrip();
    } else {
      tabStripHold_.reset();
    }
  }
  followFocusedMachine();
  persistLayout();
  notify();
  host().announceAppFocus();
  for (const std::string& machineId : paneMachineIds()) attachPendingPanes(machineId, AttachIntent::person, false);
  for (const TerminalPanePtr& pane : tab->panes) {
    if (holdsPane(*pane)) continue;
    auto detaching = detachSession(pane, true);
    co_await detaching;
  }
}

void WorkspaceState::startNewTab() {
  ++layoutGeneration_;
  swarms_ = {std::make_shared<Swarm>(takeDefaultTabId())};
  activeSwarmId_ = swarms_.front()->id;
}

}  // namespace corvane
