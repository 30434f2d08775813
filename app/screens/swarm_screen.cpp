#include "app/screens/swarm_screen.h"

#include <algorithm>
#include <any>
#include <numeric>
#include <unordered_map>

#include "app/screens/account_actions.h"
#include "app/screens/cloud_chat_binding.h"
#include "app/screens/activity_mark.h"
#include "app/screens/layout_palette.h"
#include "app/screens/move_pane_palette.h"
#include "app/screens/notification_inbox.h"
#include "app/screens/native_action_dispatch.h"
#include "app/screens/app_menu.h"
#include "app/screens/swarm_agent_commands.h"
#include "app/screens/pane_grid.h"
#include "app/screens/first_arrival_band.h"
#include "app/screens/phone_offer_card.h"
#include "app/screens/session_close_review.h"
#include "app/screens/session_work_dialog.h"
#include "app/screens/shortcuts_sheet.h"
#include "app/screens/sign_in_sheet.h"
#include "app/screens/status_entry_open.h"
#include "app/state/status_menu.h"
#include "app/super_tabs/super_tab_client.h"
#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_receipts.h"
#include "app/screens/swarm_command_rules.h"
#include "app/screens/swarm_commands.h"
#include "app/state/app_notifier_swarm.h"
#include "app/screens/swarm_menu_bus.h"
#include "app/screens/swarm_tab_view.h"
#include "app/screens/workspace_footer.h"
#include "app/screens/workspace_screen_services.h"
#include "app/screens/workspace_pane_context.h"
#include "app/screens/workspace_status_line.h"
#include "app/screens/window_caption_buttons.h"
#include "app/screens/workspace_bar_control.h"
#include "app/screens/workspace_tab_chip.h"
#include "app/screens/workspace_tab_actions.h"
#include "app/screens/transient_menus.h"
#include "app/screens/tab_strip_layout.h"
#include "app/state/agents_state.h"
#include "app/core/process_facts.h"
#include "app/core/text_units.h"
#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "app/shared/appearance_prefs_store.h"
#include "app/screens/pane_grid_geometry.h"
#include "app/shared/workspace_bar_style.h"
#include "app/shortcuts/keyboard_practice.h"
#include "app/shortcuts/keymap_host.h"
#include "app/shortcuts/keymap_scope.h"
#include "app/shortcuts/open_keyboard_config.h"
#include "app/state/agents_services.h"
#include "app/state/agents_state.h"
#include "app/state/machines_state.h"
#include "app/terminal/pane/terminal_theme.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/view_binding.h"
#include "ui/widgets/text.h"

namespace corvane {

using namespace ui;

namespace {

// The screen only waits for a palette to close; the palette acts itself.
Future<void> paletteClosed(Future<std::any> shown) { co_await shown; }

struct HookTokens {
  ScreenHookToken deviceNavigationGate = 0;
  ScreenHookToken deviceFormHandler = 0;
  ScreenHookToken sessionCloseReview = 0;
  ScreenHookToken companionAgentChange = 0;
  ScreenHookToken companionAgentCheck = 0;
  ScreenHookToken paneAgentsOpener = 0;
  ScreenHookToken paneActionHint = 0;
  ScreenHookToken notificationOffer = 0;
  ScreenHookToken notificationTap = 0;
};

class SwarmScreenState final : public ViewState<SwarmScreen> {
 public:
  void initState() override {
    app_ = view().args().app;
    ws_ = view().args().workspace;
    if (!ws_ && app_) ws_ = dynamic_cast<WorkspaceState*>(&app_->workspaceFamily());
    if (auto* agents = app_ ? dynamic_cast<AgentsState*>(&app_->agentsFamily()) : nullptr) {
      cloudChat_ = cloudChatHostOf(*agents);
    }
    bus_ = view().args().menuBus ? view().args().menuBus : &swarmMenuBus();
    if (app_) installHooks(app_->screenHooks());
    if (ws_) {
      ws_->leaveRailLayout();
      ws_->setSessionCloseReview([this](std::vector<StopCandidate> sessions, std::optional<std::string> tabName,
                                        std::function<bool(const std::string&, const std::string&)> canStop) {
        return reviewSessionClose(closeReviewHost(), std::move(sessions), std::move(tabName), std::move(canStop));
      });
    }
    // The window-name preference, mirrored on the workspace.
    if (ws_) {
      ws_->setAutoRenameTabs(appearancePrefsStore().value().autoRenameTabs);
      prefsChanged_ = lifetime().listen(appearancePrefsStore(), [this] {
        if (ws_) ws_->setAutoRenameTabs(appearancePrefsStore().value().autoRenameTabs);
      });
    }
    AgentMessagesAccess* messages = agentMessages();
    services_ = std::make_unique<WorkspaceScreenServices>(WorkspaceScreenServicesArgs{
        .app = app_, .workspace = ws_, .remoteWatch = messages ? &messages->agentMessagesRemote() : nullptr});
    if (WorkspacePullRequest* pr = services_->pullRequest()) pullRequestChanged_ = lifetime().listen(*pr, [this] { setState(); });
    ViewBinding::instance().addPostFrameCallback(lifetime().guard([this] { services_->firstFrame(); }));
    services_->scheduleCompanionWorkspace();
    // Swarms entered (a restored Swarm tab): the client reads the account's list.
    if (app_ && app_->superTabsEntered()) app_->superTabs();
    Listenable* changes = view().args().changes ? view().args().changes : app_;
    if (changes) changed_ = lifetime().listen(*changes, [this] {
      tabLookups_.reset();
      setState();
      syncNative();
      services_->scheduleCompanionWorkspace();
    });
    if (AgentsServices* services = agentsServices()) {
      monitor_ = services->makeCorvaneMonitor();
      monitorChanged_ = lifetime().listen(*monitor_, [this] {
        tabLookups_.reset();
        setState();
      });
      ViewBinding::instance().addPostFrameCallback(lifetime().guard([this] {
        if (monitor_) monitor_->start();
      }));
    }
    // Tab shortcuts show while Control alone is held.
    keyWatch_ = FocusManager::instance().addEarlyKeyEventHandler([this](const KeyEvent&) {
      const HardwareKeyboard& k = FocusManager::instance().keyboard();
      tabHintsVisible_.setValue(k.isControlPressed() && !k.isShiftPressed() && !k.isAltPressed() && !k.isMetaPressed());
      return KeyEventResult::ignored;
    });
    dispatcher_ = std::make_unique<NativeActionDispatcher>(dispatchHost());
    addActions(*dispatcher_);
    bus_->setHandler([this](const MenuCall& c) { return dispatcher_->onNative(c); });
    if (ws_) closures_ = ws_->listenSuperTabClosures([this](const std::string& id) { offerSuperTabReopen(id); });
    syncNative();
  }

  void dispose() override {
    *alive_ = false;
    if (app_) clearHooks(app_->screenHooks());
    if (ws_) ws_->setSessionCloseReview(nullptr);
    if (ws_) ws_->unlistenSuperTabClosures(closures_);
    bus_->setHandler(nullptr);
    FocusManager::instance().removeEarlyKeyEventHandler(keyWatch_);
    monitorChanged_.cancel();
    if (monitor_) monitor_->dispose();
    pullRequestChanged_.cancel();
    services_->dispose();
    boost::json::object last{{"tabs", boost::json::array()}, {"enabled", false}};
    bus_->send("update", last).ignore();
  }

  ViewPtr build(BuildContext& c) override {
    std::vector<ViewPtr> column;
    column.push_back(titleBar(c));
    if (!pendingKeys_.empty()) {
      column.push_back(make<Padding>(
          {.padding = EdgeInsets::symmetric(12, 2),
           .child = text(pendingKeys_ + " …  Esc to cancel",
                         {.color = AppPalette::textSecondary(), .fontFamily = "monospace", .fontSize = 11.0})}));
    }
    if (app_ && !app_->banner().empty() && app_->bannerIsError()) column.push_back(errorBand(app_->banner()));
    if (app_) column.push_back(make<FirstArrivalBand>({.app = app_}));
    const double inset = ws_ && !ws_->activeSwarm().panes.empty()
                             ? paneGapFor(appearancePrefsStore().value().panes.style)
                             : 0.0;
    ViewPtr canvas = ws_ ? make<PaneGrid>({.workspace = ws_,
                                           .emptyTab = emptyTab(),
                                           .onHint = [this](const std::string& t) { showHint(t); },
                                           .cloudChat = cloudChat_.readTranscript ? &cloudChat_ : nullptr,
                                           .beginViewerLoad = viewerLoadMeasure(),
                                           .activityOf = [this](const std::string& m, const std::string& a) {
                                             const TabStripLookups& l = tabStripLookups();
                                             return l.activities ? corvaneActivity(*l.activities, m, a) : std::nullopt;
                                           },
                                           .activityClock = agentsServices() ? &agentsServices()->activityClock() : nullptr,
                                           .key = Key("workspace-canvas")})
                         : emptyTab();
    if (ws_ && ws_->activeSwarm().kind == kSuperTabKind) {
      const std::string& tab = ws_->activeSwarm().id;
      canvas = make<SwarmTabView>({.app = app_, .workspace = ws_, .tabId = tab, .canvas = canvas, .key = Key("swarm-tab-" + tab)});
    }
    canvas = make<PhoneOfferCorner>({.app = app_, .child = canvas});
    column.push_back(make<Expanded>(
        {.child = make<Padding>({.padding = EdgeInsets::only(inset, inset, inset, 0),
                                 .child = canvas,
                                 .key = Key("workspace-canvas-area")})}));
    column.push_back(statusBar(c));
    ViewPtr page = coloredBox(AppPalette::swarmField(),
                              make<Column>({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = column}));
    ViewPtr messenger = make<SnackBarMessenger>({.child = page, .key = Key(messenger_)});
    AppKeymap* keymap = keymapInForce(c);
    ViewPtr host = make<KeymapHost>({.keymap = keymap,
                                     .commands = keymapCommands(),
                                     .enabled = [this] { return shortcutsEnabled(); },
                                     .canExecute = [this](const std::string& id) { return canExecuteCommand(id); },
                                     .onPending = [this](const std::string& t) {
                                       if (t != pendingKeys_) setState([&] { pendingKeys_ = t; });
                                     },
                                     .child = make<Focus>({.focusNode = &workspaceFocus_,
                                                           .autofocus = true,
                                                           .child = messenger,
                                                           .key = Key("workspace-focus")})});
    if (keymap == ownKeymap_.get()) host = make<KeymapTheme>({.keymap = keymap, .revision = keymap->revision(), .child = host});
    return host;
  }

 private:
  // ---- hooks ----
  void installHooks(ScreenHooks& h) {
    tokens_.deviceNavigationGate = h.deviceNavigationGate.set([this] { return shortcutsEnabled(); });
    tokens_.deviceFormHandler = h.deviceFormHandler.set([](const boost::json::object&) { return boost::json::value(); });
    tokens_.sessionCloseReview =
        h.sessionCloseReview.set([](const std::vector<int>&) { return Future<bool>::ready(true); });
    tokens_.companionAgentChange = h.companionAgentChange.set([](const std::string&, const std::string&) {});
    tokens_.companionAgentCheck = h.companionAgentCheck.set([](const std::string&, const std::string&) { return false; });
    tokens_.paneAgentsOpener = h.paneAgentsOpener.set([this](const std::string& machineId, const std::string& agentId) {
      if (!mounted() || !ws_) return;
      if (TerminalPanePtr pane = ws_->paneOfAgent(machineId, agentId)) ws_->focusPane(pane->id, true);
    });
    tokens_.paneActionHint = h.paneActionHint.set([this](const std::string& t) { showHint(t); });
    tokens_.notificationOffer = h.notificationOffer.set([this] { offerNotifications(); });
    tokens_.notificationTap = h.notificationTap.set([this](const std::string& kind, const std::string& id) {
      if (!mounted() || !ws_ || kind.empty() || kind[0] == '@') return;
      ws_->revealAgentView(kind, id);
    });
  }

  void clearHooks(ScreenHooks& h) {
    h.deviceNavigationGate.clear(tokens_.deviceNavigationGate);
    h.deviceFormHandler.clear(tokens_.deviceFormHandler);
    h.sessionCloseReview.clear(tokens_.sessionCloseReview);
    h.companionAgentChange.clear(tokens_.companionAgentChange);
    h.companionAgentCheck.clear(tokens_.companionAgentCheck);
    h.paneAgentsOpener.clear(tokens_.paneAgentsOpener);
    h.notificationOffer.clear(tokens_.notificationOffer);
    h.paneActionHint.clear(tokens_.paneActionHint);
    h.notificationTap.clear(tokens_.notificationTap);
  }

  // Mounted and no dialog of the screen's own is up.
  bool shortcutsEnabled() const { return mounted() && !dialogOpen_; }

  // ---- commands ----
  // The keymap of the scope above, else one of the screen's own.
  AppKeymap* keymapInForce(BuildContext& c) {
    if (AppKeymap* k = KeymapTheme::of(c)) return k;
    if (!ownKeymap_) ownKeymap_ = std::make_unique<AppKeymap>();
    return ownKeymap_.get();
  }
  AppKeymap* keymapInForce() {
    if (AppKeymap* k = KeymapTheme::of(context(), false)) return k;
    return ownKeymap_.get();
  }

  const SwarmCommandMap& commands() {
    if (!commands_) {
      bodies_ = commandBodies();
      commands_ = ws_ ? swarmCommandMap(*ws_, *bodies_) : SwarmCommandMap();
    }
    return *commands_;
  }

  // The chip menu's rows for a tab, run through the command bodies.
  TabMenuActions tabMenu(const Swarm& tab) {
    commands();
    TabMenuFacts f;
    f.enabled = ws_ && shortcutsEnabled();
    const TabPauseFacts pause = tabPauseFacts(app_ ? app_->swarmClient() : nullptr, tab);
    f.pauseOffered = pause.offered;
    f.paused = pause.paused;
    AgentMessagesAccess* messages = agentMessages();
    f.messagesOffered = messages && messages->agentMessagesOffered(tab.id);
    f.shared = sharedTabMenu({.messagesOffered = f.messagesOffered});
    return tabMenuActions(f, tab.id, tabMenuBodies(*bodies_, [this](const std::string& id) { pauseTab(id); }));
  }

  void pauseTab(const std::string& id) {
    SuperTabClient* client = app_ ? app_->swarmClient() : nullptr;
    if (!ws_ || !client) return;
    WorkspaceState* w = ws_;
    pauseSuperTab({.tab = [w](const std::string& tabId) { return w->swarmById(tabId); },
                   .open = swarmPauseOpener(*client),
                   .mounted = [alive = alive_] { return *alive; },
                   .showHint = [this, alive = alive_](const std::string& t) { if (*alive) showHint(t); }},
                  id)
        .ignore();
  }

  // One callback per command id, each through runShortcut; made once, as
  // the command map is.
  std::shared_ptr<const KeymapCommands> keymapCommands() {
    if (keymapCommands_) return keymapCommands_;
    KeymapCommands out;
    for (const std::string& id : commands().ids()) out[id] = [this, id] { runShortcut(id); };
    keymapCommands_ = std::make_shared<const KeymapCommands>(std::move(out));
    return keymapCommands_;
  }

  PaneContextSource contextSource() const {
    PaneContextSource s;
    WorkspaceState* ws = ws_;
    AppNotifier* app = app_;
    s.focusedPane = [ws] { return ws ? ws->focusedPane() : nullptr; };
    MachinesState* machines = machinesState();
    s.stateOf = [machines](const std::string& id) { return machines ? machines->stateOf(id) : nullptr; };
    s.agentOf = [ws, app](const std::string& machineId, const std::string& agentId) -> const Agent* {
      if (const Agent* a = app ? app->agentsFamily().agent(machineId, agentId) : nullptr) return a;
      return ws ? ws->agentOf(TerminalPane(0, machineId, agentId)) : nullptr;
    };
    return s;
  }

  ViewerLoadTracker::Begin viewerLoadMeasure() const {
    if (!app_) return {};
    return [app = app_] { return app->productMeasurement().begin(ProductFlow::viewerLoad); };
  }

  AgentMessagesAccess* agentMessages() const {
    AgentsServices* services = agentsServices();
    return services ? &services->agentMessages() : nullptr;
  }

  SwarmCommandFacts commandFacts() {
    SwarmCommandFacts f = ws_ ? swarmCommandFacts(*ws_, contextSource()) : SwarmCommandFacts{};
    f.commands = &commands();
    f.dialogOpen = dialogOpen_;
    AppKeymap* keymap = keymapInForce();
    f.keymapHasFileStore = keymap && keymap->store() != nullptr;
    if (AgentMessagesAccess* m = agentMessages(); m && ws_) {
      const std::string tab = ws_->activeSwarm().id;
      f.tabActivityOffered = m->tabActivityOffered(tab);
      f.agentMessagesOffered = m->agentMessagesOffered(tab);
      if (f.focusedPane && f.focusedPane->agentId)
        f.focusedLeaderAction = m->leaderActionFor(f.focusedPane->machineId, *f.focusedPane->agentId);
    }
    return f;
  }

  bool canExecuteCommand(const std::string& id) {
    if (!mounted()) return false;
    return canExecuteSwarmCommand(commandFacts(), id);
  }

  void runShortcut(const std::string& id) {
    if (!canExecuteCommand(id)) return;
    if (const std::function<void()>* run = commands().find(id)) (*run)();
  }

  SwarmCommandBodies commandBodies() {
    SwarmCommandBodies b;
    WorkspaceState* w = ws_;
    // The Swarm form of a new tab is a Swarm draft.
    b.newTab = [this](bool superTab) { newTab(superTab); };
    b.splitAgent = [w](PaneResizeAxis axis) {
      const Swarm& tab = w->activeSwarm();
      if (tab.isUtility() || (tab.kind == kOrchestratorTabKind && tab.orchestratorId && tab.orchestratorMachineId))
        return;
      // The new pane's agent comes from the new-agent form; until it
      // exists a split focuses the pane it would split.
      if (std::optional<PaneSplitRequest> r = w->preparePaneSplit(axis)) w->focusPane(r->paneId);
    };
    b.paneContext = [this] { return WorkspacePaneContext::focused(contextSource()); };
    if (MachinesState* machines = machinesState()) b.retryMachines = [machines] { machines->retryMachines().ignore(); };
    b.showShortcuts = [this] { runDialog([this] { return showShortcutsSheet(context()); }); };
    if (w) {
      b.showLayout = [this, w] {
        if (!advanceLayoutPalette()) runDialog([this, w] { return paletteClosed(showLayoutPalette(context(), *w)); });
      };
      b.showMovePane = [this, w] {
        runDialog([this, w] { return paletteClosed(showMovePanePalette(context(), *w)); });
      };
    }
    b.practiceKeyboard = [this] {
      runDialog([this] { return showKeyboardPractice(context(), {.keymap = keymapInForce()}); });
    };
    b.openKeyboardConfig = [this] { openKeyboardConfig(*this).ignore(); };
    if (ws_ && agentsState()) {
      b.newTerminal = [this] { newTerminal(agentCommandHost()).ignore(); };
      b.cloneAgent = [this] { cloneFocusedAgent(agentCommandHost()).ignore(); };
      b.restartAgent = [this] { restartFocusedAgent(); };
    }
    if (ws_ && agentsState() && app_) b.notifications = [this] { runDialog([this] { return showInbox(); }); };
    if (AgentsState* agents = agentsState()) {
      MachinesState* machines = machinesState();
      b.showSessionWork = [this, agents, machines](const WorkspacePaneContext& c) {
        if (!c.agent || !c.pane) return;
        const std::string machineId = c.pane->machineId;
        const std::string agentId = c.agent->id;
        MachineStateRef machine = machines ? machines->stateOf(machineId) : nullptr;
        SessionWorkDialog::Args args{
            .agent = *c.agent,
            .fetch = [agents, machineId, agentId](int64_t offset) {
              return agents->readAgentGitHistory(machineId, agentId, offset);
            },
            .online = machine && machine->status == ConnectionStatus::connected};
        runDialog([this, args] { return showSessionWorkDialog(context(), args); });
      };
    }
    if (AgentMessagesAccess* messages = agentMessages()) {
      WorkspaceState* w = ws_;
      b.toggleFocusedLeader = [w, messages] {
        TerminalPanePtr pane = w ? w->focusedPane() : nullptr;
        if (pane && pane->agentId) messages->toggleLeaderOf(pane->machineId, *pane->agentId).ignore();
      };
    }
    return b;
  }

  bool newTab(bool superTab = false) {
    if (!ws_ || !shortcutsEnabled()) return false;
    workspaceFocus_.requestFocus();
    ws_->newSwarm({.newTabPage = true});
    if (superTab) ws_->markSuperTabDraft(ws_->activeSwarmId());
    return true;
  }

  AgentCommandHost agentCommandHost() {
    AgentCommandHost h;
    h.workspace = ws_;
    h.stateOf = contextSource().stateOf;
    MachinesState* machines = machinesState();
    if (machines) h.machines = [machines] { return machines->table(); };
    AgentsState* agents = agentsState();
    h.createAgent = [agents](AgentsState::CreateAgentArgs args) { return agents->createAgent(std::move(args)); };
    h.cloneAgent = [agents](std::string machineId, std::string agentId, std::string tabId) {
      return agents->cloneAgent(machineId, agentId, std::move(tabId));
    };
    std::shared_ptr<bool> alive = alive_;
    h.showMessage = [this, alive](const std::string& text) {
      if (*alive) showHint(text);
    };
    return h;
  }

  // A tray entry's agent: its pane focused, the window brought forward.
  void openStatusEntry(const boost::json::object& entry) {
    AgentsState* agents = agentsState();
    if (!agents || !ws_ || !app_) return;
    AppNotifier* app = app_;
    StatusEntryOpenHost host = statusEntryOpenHost(
        *agents, *ws_, [app](const std::string& m, const std::string& a) { return app->hasOpenedCorvane(m, a); });
    std::shared_ptr<bool> alive = alive_;
    host.mounted = [alive] { return *alive; };
    host.revealWindow = view().args().revealWindow;
    openStatusCorvane(std::move(host), entry).ignore();
  }

  // A tray entry's Swarm notice, opened in the tab linked to the Swarm.
  void openSwarmNoticeEntry(const boost::json::object& notice) {
    AgentsServices* services = agentsServices();
    if (!services || !ws_ || !app_) return;
    AppNotifier* app = app_;
    WorkspaceState* w = ws_;
    SwarmNoticeOpenHost host;
    host.entries = [services] {
      const std::vector<SessionMachine> table = services->sessionMachines();
      const std::vector<SwarmPtr> tabs = services->workspaceTabs();
      return statusMenuSwarmEntries(services->statusMenuSource(table, tabs));
    };
    host.controllerOpen = [app](const std::string& id) { return app->superTabs().peek(id) != nullptr; };
    host.linkedTab = [w](const std::string& id) -> std::optional<std::string> {
      for (const SwarmPtr& tab : w->swarms())
        if (tab->superTabId == id) return tab->id;
      return std::nullopt;
    };
    host.openSwarm = [w](const std::string&, const std::string& tabId) { w->selectSwarm(tabId); };
    host.openNotice = [app](const std::string& swarmId, const std::string& kind, const std::string& id) {
      if (auto controller = app->superTabs().peek(swarmId)) controller->receipts().openNotice(kind, id);
    };
    host.revealWindow = view().args().revealWindow;
    openSwarmNotice(std::move(host), notice).ignore();
  }

  // The restart prompt for the focused agent, or the hint that refuses.
  void restartFocusedAgent() {
    AgentsState* agents = agentsState();
    if (!agents || dialogOpen_) return;
    std::variant<FocusedAgentTarget, std::string> target = focusedAgentTarget(agentCommandHost(), kFocusPaneToRestart);
    if (const std::string* refusal = std::get_if<std::string>(&target)) {
      showHint(*refusal);
      return;
    }
    const FocusedAgentTarget& t = std::get<FocusedAgentTarget>(target);
    AgentRestartHost host = agentRestartHost(*agents, t.pane->machineId, t.agentId, t.machine->machine.displayName());
    runDialog([this, host] { return restartCorvane(context(), host, keymapInForce()); });
  }

  // Opening a row focuses the agent's pane.
  Future<void> showInbox() {
    AgentsState* agents = agentsState();
    AppNotifier* app = app_;
    WorkspaceState* w = ws_;
    auto opened = [app](const std::string& m, const std::string& a) { return app->hasOpenedCorvane(m, a); };
    // Named before the await: temporaries inside a co_await are not safe here.
    auto shown = showNotificationInbox(context(), *agents, opened, [agents, w](InboxNotification n) {
      return openInboxNotification(*agents, std::move(n), [w](const std::string& m, const std::string& a) {
        TerminalPanePtr pane = w->paneOfAgent(m, a);
        if (pane) w->focusPane(pane->id, true);
        return Future<bool>::ready(pane != nullptr);
      });
    });
    co_await shown;
  }

  // The screen's modal runner: nothing while another dialog is up.
  void runDialog(const std::function<Future<void>()>& show) {
    if (dialogOpen_ || !mounted()) return;
    dismissTransientMenus();
    setState([&] { dialogOpen_ = true; });
    syncNative();
    whenDialogEnds(show()).ignore();
  }

  Future<void> whenDialogEnds(Future<void> shown) {
    std::shared_ptr<bool> alive = alive_;
    try {
      co_await shown;
    } catch (const std::exception&) {
      // A dialog that failed to show counts as closed.
    }
    if (!*alive) co_return;
    setState([&] { dialogOpen_ = false; });
    syncNative();
  }

  // ---- session close review ----
  std::shared_ptr<SessionCloseReviewHost> closeReviewHost() {
    auto h = std::make_shared<SessionCloseReviewHost>();
    std::shared_ptr<bool> alive = alive_;
    WorkspaceState* ws = ws_;
    AppNotifier* app = app_;
    h->mounted = [alive] { return *alive; };
    h->closeRequest = [ws](const StopCandidate& c) { return ws->prepareSessionClose(c.machineId, c.agent); };
    h->choose = [this, alive](std::vector<SessionCloseItem> items, std::optional<std::string> error,
                              std::optional<std::string> tabName) {
      if (!*alive) return Future<std::optional<std::string>>::ready(std::nullopt);
      return chooseSessionClose(alive, std::move(items), std::move(error), std::move(tabName));
    };
    h->listedAgent = [app](const std::string& machineId, const std::string& agentId) -> std::optional<Agent> {
      const Agent* a = app ? app->agentsFamily().agent(machineId, agentId) : nullptr;
      return a ? std::optional(*a) : std::nullopt;
    };
    h->machineLabel = [app](const std::string& machineId) {
      if (app) {
        for (const Machine& m : app->machinesFamily().machines())
          if (m.machineId == machineId) return m.displayName();
      }
      return machineId;
    };
    h->leadProtectionReason = [app](const std::string& machineId, const std::string& agentId) {
      return app ? superTabLeadProtectionReason(*app, machineId, agentId) : std::nullopt;
    };
    return h;
  }

  // One dialog at a time: while another is up the answer is none.
  Future<std::optional<std::string>> chooseSessionClose(std::shared_ptr<bool> alive, std::vector<SessionCloseItem> items,
                                                        std::optional<std::string> error,
                                                        std::optional<std::string> tabName) {
    if (dialogOpen_) co_return std::nullopt;
    setState([&] { dialogOpen_ = true; });
    std::optional<std::string> choice;
    try {
      choice = co_await showSessionCloseDialog(context(), std::move(items), std::move(error), nullptr,
                                               std::move(tabName));
    } catch (const std::exception&) {
      // No navigator to show it in: the view stays open.
    }
    if (*alive) setState([&] { dialogOpen_ = false; });
    co_return choice;
  }

  // Made once per user store, on a return after an agent finished.
  void offerNotifications() {
    auto* m = mounted() ? messenger_.currentState<SnackBarMessengerState>() : nullptr;
    if (!m || !app_) return;
    AppNotifier* app = app_;
    m->showSnackBar({.content = text("An agent finished while you were away. Get a notification next time?"),
                     .action = SnackBarAction{"Turn on", [app] { app->acceptNotificationOffer(); }},
                     .duration = std::chrono::seconds(12),
                     .persistent = true,
                     .key = Key("notification-offer")});
  }

  // The closed-Swarm message: one at a time, its Reopen reopening the
  // newest closed tab; a newer closing replaces it once it has shown.
  void offerSuperTabReopen(const std::string& id) {
    auto* m = mounted() ? messenger_.currentState<SnackBarMessengerState>() : nullptr;
    if (!m) return;
    reopen_.id = id;
    if (reopen_.queued && !reopen_.visible) return;
    if (reopen_.visible) m->hideCurrentSnackBar();
    const int g = ++reopen_.serial;
    reopen_.queued = true;
    reopen_.visible = false;
    std::shared_ptr<bool> alive = alive_;
    m->showSnackBar({.content = make<SuperTabClosedText>({.onShown = [this, alive, g] {
                       if (*alive && reopen_.serial == g) reopen_.visible = true;
                     }}),
                     .action = SnackBarAction{"Reopen", [this, alive] {
                                                if (*alive && ws_ && reopen_.id) ws_->reopenClosedSwarm(*reopen_.id);
                                              }},
                     .duration = std::chrono::seconds(8),
                     .key = Key("super-tab-closed"),
                     .onClosed = [this, alive, g] {
                       if (*alive && reopen_.serial == g) reopen_.queued = reopen_.visible = false;
                     }});
  }

  void showHint(const std::string& t) {
    if (!mounted()) return;
    if (auto* m = messenger_.currentState<SnackBarMessengerState>()) m->showSnackBar({.content = text(t)});
  }

  // ---- menu ----
  NativeDispatchHost dispatchHost() {
    NativeDispatchHost h;
    h.mounted = [this] { return mounted(); };
    h.gateOpen = [this] { return shortcutsEnabled(); };
    h.pendingKeys = [this]() -> const std::string& { return pendingKeys_; };
    h.setPendingKeys = [this](std::string keys) { setState([&] { pendingKeys_ = std::move(keys); }); };
    h.runShortcut = [this](const std::string& id) { runShortcut(id); };
    h.dismissTransientMenus = [] { dismissTransientMenus(); };
    h.openDropdown = [this] { return dropdowns_.openId(); };
    h.closeDropdown = [this] {
      if (std::optional<std::string> id = dropdowns_.openId()) dropdowns_.close(*id);
    };
    return h;
  }

  void addActions(NativeActionDispatcher& d) {
    auto& w = ws_;
    auto act = [](std::function<void(const boost::json::object&)> run,
                  std::function<bool(const boost::json::object&)> guard = {}) {
      return NativeAction{.guard = std::move(guard), .run = std::move(run)};
    };
    d.main["account"] = act([this](auto&) { accountMenu(); });
    d.main["devices"] = act([this](auto&) { openDevices(); });
    d.main["signIn"] = act([this](auto&) { signIn(); });
    d.main["openStatusCorvane"] = act([this](auto& a) { openStatusEntry(a); });
    d.main["openSwarmNotice"] = act([this](auto& a) { openSwarmNoticeEntry(a); });
    if (w && agentsState()) d.main["notificationInbox"] = act([this](auto&) { runDialog([this] { return showInbox(); }); });
    if (!w) return;
    d.main["new"] = act([w](auto&) { w->newSwarm(); });
    d.main["reopen"] = act([w](auto&) { w->reopenClosed(); });
    d.main["reopenHistory"] = act([w](auto& a) { w->reopenClosed(textArg(a, "id")); }, needsText("id"));
    d.main["select"] = act([w](auto& a) { w->selectSwarm(*textArg(a, "id")); }, needsText("id"));
    d.main["close"] = act([w](auto& a) { w->requestCloseSwarm(*textArg(a, "id")).ignore(); }, needsText("id"));
    d.main["closeActive"] = act([w](auto&) { w->requestCloseSwarm(w->activeSwarm().id).ignore(); });
    d.main["pauseSuperTab"] = act([this](auto& a) { pauseTab(*textArg(a, "id")); }, needsText("id"));
    d.main["next"] = act([w](auto&) { w->stepSwarm(1); });
    d.main["previous"] = act([w](auto&) { w->stepSwarm(-1); });
    d.main["reorder"] = act([w](auto& a) { w->reorderSwarm(*textArg(a, "id"), static_cast<int>(*intArg(a, "index"))); },
                            [](auto& a) { return textArg(a, "id") && intArg(a, "index"); });
    d.main["zoomPane"] = act([w](auto&) { w->toggleZoomPane(); });
    auto focused = [w](auto&) { return w->activeSwarm().focusedPaneId.has_value() && w->focusedPane() != nullptr; };
    d.main["pinPane"] = act([w](auto&) { w->togglePinPane(*w->activeSwarm().focusedPaneId); }, focused);
    d.main["closePane"] =
        act([w](auto&) { w->requestClosePane(*w->activeSwarm().focusedPaneId).ignore(); }, focused);
    d.main["toggleComposer"] = act([w](auto&) { w->toggleComposer(*w->activeSwarm().focusedPaneId); }, focused);
    auto split = [w](PaneResizeAxis axis) {
      return [w, axis](auto&) {
        // The new pane's agent comes from the new-agent form; until it
        // exists a split only prepares the shape.
        (void)w->preparePaneSplit(axis);
      };
    };
    d.main["splitRight"] = act(split(PaneResizeAxis::x));
    d.main["splitDown"] = act(split(PaneResizeAxis::y));
  }

  // Publishes the menu state when it changed.
  void syncNative() {
    if (!mounted()) return;
    boost::json::object update;
    const TitlebarCover cover = titlebarCover({.routeCurrent = mounted(), .dialogOpen = dialogOpen_});
    update["enabled"] = cover == TitlebarCover::none;
    update["stripEnabled"] = cover != TitlebarCover::modal;
    if (std::optional<boost::json::object> account = accountPayload(accountFacts())) update["account"] = *account;
    AppKeymap* keymap = keymapInForce();
    update["addPhoneTooltip"] =
        commandTooltip("Add Phone", keymap ? keymap->hint("app.add_phone", KeymapContext::workspace) : std::nullopt);
    boost::json::array tabs;
    if (ws_) {
      const std::vector<std::pair<std::string, std::string>> names = ws_->workspaceTabNames();
      for (const SwarmPtr& t : ws_->profileSwarms()) {
        std::string title = t->name;
        for (const auto& [id, name] : names)
          if (id == t->id) title = name;
        tabs.push_back(boost::json::object{{"id", t->id}, {"title", title}, {"selected", t->id == ws_->activeSwarm().id}});
      }
      update["canReopen"] = ws_->canReopenLastClosed();
      TerminalPanePtr pane = ws_->focusedPane();
      update["canClosePane"] = pane != nullptr;
      update["canFind"] = pane && pane->session != nullptr;
    }
    update["tabs"] = std::move(tabs);
    std::string json = boost::json::serialize(update);
    if (json == lastMenu_) return;
    lastMenu_ = std::move(json);
    bus_->send("update", update).ignore();
  }

  // ---- title bar ----
  ViewPtr titleBar(BuildContext& c) {
    const Size cell = workspaceBarCellSizeOf(c);
    const double height = tabBarHeight(appTextScaleOf(c));
    return make<LayoutBuilder>({.builder = [this, cell, height](BuildContext&, const BoxConstraints& box) {
      return titleRow(cell, height, box.maxWidth);
    }, .key = Key("workspace-tab-bar")});
  }

  ViewPtr titleRow(Size cell, double height, double width) {
    const TabStripLookups& lookups = tabStripLookups();
    const std::vector<SwarmPtr>& tabs = lookups.tabs;
    const AccountFacts account = accountFacts();
    const double accountWidth = accountControlWidth(account, WorkspaceSignInButton::widthOf(context()));
    const double room = tabStripRoom({.barWidth = width, .cell = cell.width, .account = accountWidth});
    TabStripLayout layout = tabStripLayout(tabs.size(), room, cell.width);
    revealSelectedTab(tabs, layout);
    std::vector<ViewPtr> chips;
    auto nameOf = [&lookups](const Swarm& tab) {
      auto it = lookups.names.find(tab.id);
      return it != lookups.names.end() ? it->second : tab.name;
    };
    const std::optional<ActivitySource>& activities = lookups.activities;
    double start = 0;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      TabMarks marks;
      if (activities) {
        marks.activity = tabActivity(*activities, *tabs[i]);
        marks.waiting = tabWaiting(*activities, *tabs[i]);
        marks.waitingLabel = tabWaitingLabel(*activities, *tabs[i]);
      }
      marks.inView = start < layout.viewport + tabOffset_ && start + layout.widths[i] > tabOffset_;
      start += layout.widths[i];
      chips.push_back(tabChip(*tabs[i], nameOf(*tabs[i]), layout.widths[i], height, i, marks));
    }
    const double total = std::accumulate(layout.widths.begin(), layout.widths.end(), 0.0);
    ViewPtr list = make<Clip>({.child = make<Stack>(
                                   {.children = {make<Positioned>(
                                        {.left = -tabOffset_,
                                         .top = 0.0,
                                         .width = total,
                                         .height = height,
                                         .child = make<Row>({.children = chips})})}})});
    // The wheel scrolls the tabs sideways while they overflow.
    if (layout.overflows) {
      const double maxOffset = std::max(0.0, total - layout.viewport);
      list = make<Listener>({.onPointerSignal = [this, maxOffset](const PointerEvent& e) {
                               if (e.kind != PointerEventKind::scroll) return;
                               const Offset d = e.scrollDelta;
                               const double delta = std::abs(d.dx) > std::abs(d.dy) ? d.dx : d.dy;
                               if (delta == 0) return;
                               setState([&] { tabOffset_ = std::clamp(tabOffset_ + delta, 0.0, maxOffset); });
                             },
                             .child = list});
    }
    std::vector<ViewPtr> row;
    row.push_back(make<SizedBox>({.width = cell.width}));
    row.push_back(make<SizedBox>({.width = compactMenuSlotWidth(cell.width),
                                  .child = make<Center>({.child = make<InWindowMenuBar>({.compact = true})})}));
    if (layout.overflows) row.push_back(arrow("tab-scroll-left", "‹", -0.8 * layout.viewport, total, layout.viewport, cell.width * 3));
    row.push_back(make<SizedBox>({.width = layout.viewport, .height = height, .child = list}));
    if (layout.overflows) row.push_back(arrow("tab-scroll-right", "›", 0.8 * layout.viewport, total, layout.viewport, cell.width * 3));
    row.push_back(make<SizedBox>(
        {.width = cell.width * 3,
         .child = barButton("swarm-new-tab-button", "+", "New Tab", [this] { newTab(); })}));
    row.push_back(make<Spacer>({}));
    row.push_back(searchButton());
    if (!account.viewer) {
      row.push_back(make<SizedBox>({.width = 8.0}));
      row.push_back(make<SizedBox>({.width = accountWidth - 8, .child = accountControl(account)}));
    }
    row.push_back(make<SizedBox>({.width = cell.width}));
    if (drawsWindowCaption()) row.push_back(make<WindowCaptionButtons>({.height = height, .window = view().args().window}));
    // The bar is the window's caption: its empty places drag the window.
    ViewPtr drag = make<WindowCaptionDragArea>({.window = view().args().window, .child = make<SizedBox>({})});
    return coloredBox(AppPalette::swarmTabBar(),
                      make<SizedBox>({.height = height,
                                      .child = make<Stack>({.children = {make<Positioned>({.left = 0.0,
                                                                                           .top = 0.0,
                                                                                           .right = 0.0,
                                                                                           .bottom = 0.0,
                                                                                           .child = drag}),
                                                                         make<Row>({.children = row})}})}));
  }

  // What the tab strip looks up, made again only after a change.
  struct TabStripLookups {
    std::vector<SwarmPtr> tabs;
    std::unordered_map<std::string, std::string> names;
    // The source looks machines up in this table: it must outlive the marks.
    std::vector<SessionMachine> machines;
    std::optional<ActivitySource> activities;
  };

  const TabStripLookups& tabStripLookups() {
    if (tabLookups_) return *tabLookups_;
    tabLookups_ = std::make_unique<TabStripLookups>();
    TabStripLookups& l = *tabLookups_;
    l.tabs = ws_ ? ws_->profileSwarms() : familyTabs();
    // The first name given for an id holds.
    if (ws_)
      for (auto& [id, name] : ws_->workspaceTabNames()) l.names.emplace(std::move(id), std::move(name));
    if (AgentsServices* services = agentsServices()) {
      l.machines = services->sessionMachines();
      l.activities = services->activitySource(l.machines);
    }
    return l;
  }

  // Without the workspace state (a stand-in family) the tabs are its ids.
  std::vector<SwarmPtr> familyTabs() const {
    std::vector<SwarmPtr> out;
    if (!app_) return out;
    for (const SwarmTab& t : app_->workspaceFamily().tabs())
      out.push_back(std::make_shared<Swarm>(t.id, kCorvaneTabKind, false, t.id, true));
    return out;
  }

  std::string activeTabId() const {
    if (ws_) return ws_->activeSwarm().id;
    return app_ ? app_->workspaceFamily().activeSwarmId() : std::string();
  }

  // Pages the tabs by 0.8 of the viewport; disabled at its end.
  ViewPtr arrow(const char* key, const char* glyph, double by, double total, double viewport, double width) {
    const double maxOffset = std::max(0.0, total - viewport);
    const bool enabled = by < 0 ? tabOffset_ > 0 : tabOffset_ < maxOffset;
    std::function<void()> page;
    if (enabled) page = [=, this] { setState([&] { tabOffset_ = std::clamp(tabOffset_ + by, 0.0, maxOffset); }); };
    return make<SizedBox>({.width = width, .child = barButton(key, glyph, by < 0 ? "Earlier tabs" : "Later tabs", page)});
  }

  ViewPtr barButton(const char* key, const std::string& glyph, const std::string& label, std::function<void()> onTap,
                    std::optional<std::string> tooltip = std::nullopt) {
    return make<WorkspaceBarControl>(
        {.label = label,
         .tooltip = tooltip ? tooltip : std::optional(label),
         .builder = [glyph, enabled = static_cast<bool>(onTap)](BuildContext&, bool active) -> ViewPtr {
           const Color ink = AppPalette::textPrimary().withOpacity(!enabled ? 0.28 : active ? 1.0 : 0.75);
           return make<Center>({.child = text(glyph, {.color = ink, .fontSize = 15.0})});
         },
         .onPressed = std::move(onTap),
         .key = Key(key)});
  }

  // ---- account control ----
  AccountFacts accountFacts() const {
    MachinesState* m = machinesState();
    return {.viewer = kViewerMode || (m && m->viewer()),
            .signedIn = app_ && app_->signedIn(),
            .profile = app_ ? app_->currentUser() : std::nullopt};
  }

  ViewPtr accountControl(const AccountFacts& f) {
    std::function<void()> press;
    if (!f.signedIn) {
      if (shortcutsEnabled()) press = [this] { signIn(); };
      return make<Center>({.child = make<WorkspaceSignInButton>({.onPressed = press, .key = Key("swarm-sign-in-button")})});
    }
    if (shortcutsEnabled()) press = [this] { accountMenu(); };
    return make<SizedBox>({.child = make<WorkspaceAvatarButton>({.initial = accountControlInitial(f.profile),
                                                                 .tooltip = accountTooltip(f.profile),
                                                                 .onPressed = press,
                                                                 .size = 20,
                                                                 .key = Key("swarm-account-button")}),
                           .key = Key(accountControlKey_)});
  }

  ViewPtr searchButton() {
    AppKeymap* keymap = keymapInForce();
    std::string tooltip =
        commandTooltip("Open Corvane", keymap ? keymap->hint("corvanes.list", KeymapContext::workspace) : std::nullopt);
    std::function<void()> press;
    if (shortcutsEnabled()) press = [this] {
      if (const std::function<void()>* run = commands().find("corvanes.list")) (*run)();
    };
    return workspaceSearchButton(context(), std::move(tooltip), std::move(press));
  }

  void accountMenu() {
    const AccountFacts f = accountFacts();
    std::shared_ptr<bool> alive = alive_;
    runAccountMenu({.mounted = [alive] { return *alive; },
                    .viewer = f.viewer,
                    .profile = f.profile,
                    .dropdowns = &dropdowns_,
                    .ownsPointer = [this, alive](Offset p) { return *alive && ownsPoint(accountControlKey_, p); },
                    .show = [this](AccountMenuArgs a) { return showAccountMenu(context(), std::move(a)); },
                    .act = [this](AccountMenuChoice c) { actOnAccountChoice(c); }})
        .ignore();
  }

  void actOnAccountChoice(AccountMenuChoice c) {
    auto run = [this](const char* id) {
      if (const std::function<void()>* f = commands().find(id)) (*f)();
    };
    switch (c) {
      case AccountMenuChoice::profile: break;  // the profile sheet is not built yet
      case AccountMenuChoice::addPhone: run("app.add_phone"); break;
      case AccountMenuChoice::devices: openDevices(); break;
      case AccountMenuChoice::store: run("app.store"); break;
      case AccountMenuChoice::customize: run("app.customize"); break;
      case AccountMenuChoice::notifications:
      case AccountMenuChoice::settings: run("app.settings"); break;
      case AccountMenuChoice::signOut:
        if (app_) app_->logout().ignore();
        break;
    }
  }

  void openDevices() {
    AppNotifier* app = app_;
    WorkspaceState* w = ws_;
    openDevicesWorkspace({.ready = shortcutsEnabled(),
                          .viewer = accountFacts().viewer,
                          .dismissTransientMenus = [] { dismissTransientMenus(); },
                          .openDevices = [app] { if (app) app->openDevices(); },
                          .activeTabKind = [w] { return w ? w->activeSwarm().kind : std::string(); }});
  }

  void signIn() {
    std::function<ViewPtr()> steps = view().args().signInSteps;
    if (!app_ || !steps) return;
    AppNotifier* app = app_;
    runDialog([this, app, steps]() -> Future<void> { return signedInAfter(showSignInSheet(context(), *app, steps)); });
  }
  static Future<void> signedInAfter(Future<bool> sheet) { co_await sheet; }

  // What waits in a tab and how its agents are doing.
  struct TabMarks {
    std::optional<CorvaneActivity> activity;
    int waiting = 0;
    std::optional<std::string> waitingLabel;
    bool inView = true;
  };

  MachinesState* machinesState() const {
    return app_ ? dynamic_cast<MachinesState*>(&app_->machinesFamily()) : nullptr;
  }

  AgentsState* agentsState() const { return app_ ? dynamic_cast<AgentsState*>(&app_->agentsFamily()) : nullptr; }

  AgentsServices* agentsServices() const {
    AgentsState* agents = agentsState();
    return agents ? agents->services() : nullptr;
  }

  ViewPtr tabChip(const Swarm& tab, const std::string& name, double width, double height, std::size_t index,
                  const TabMarks& marks) {
    const bool selected = tab.id == activeTabId();
    const std::string id = tab.id;
    AppKeymap* keymap = keymapInForce();
    std::optional<std::string> hint =
        keymap ? keymap->hint("swarm.select_" + std::to_string(index + 1), KeymapContext::workspace) : std::nullopt;
    ViewPtr activity;
    if (marks.activity && tab.kind != kSuperTabKind && !activityMark(*marks.activity).empty()) {
      const TerminalTheme& theme = terminalThemeFor(AppTheme::surfacePalette(), terminalThemeStore().value());
      AgentsServices* services = agentsServices();
      activity = make<ActivityMark>(
          {.activity = *marks.activity,
           .color = activityColor(*marks.activity, theme, appearancePrefsStore().value().prompt.color),
           .animate = marks.inView,
           .emphasized = selected,
           .clock = services ? &services->activityClock() : nullptr,
           .key = Key("tab-activity:" + id)});
    }
    const bool truncated =
        DesktopWorkspaceTab::naturalWidth(context(), name, activity != nullptr, std::nullopt, hint) > width;
    std::optional<std::string> tooltip = workspaceTabTooltip(name, tab.name, truncated);
    if (marks.activity) tooltip = (tooltip ? *tooltip + "\n" : std::string()) + activityLabel(*marks.activity);
    std::optional<std::string> statusLabel = marks.waitingLabel;
    if (!statusLabel && marks.activity) statusLabel = activityLabel(*marks.activity);
    std::function<void()> onSelect;
    if (ws_ && shortcutsEnabled()) onSelect = [this, id] {
      if (ws_ && shortcutsEnabled()) ws_->selectSwarm(id);
    };
    const TabMenuActions menu = tabMenu(tab);
    ViewPtr tappable = make<DesktopWorkspaceTab>(
        {.tabId = id,
         .label = name,
         .selected = selected,
         .emphasized = marks.waiting > 0,
         .hintsVisible = &tabHintsVisible_,
         .onSelect = onSelect,
         .onClose = [this, id] {
           if (ws_ && shortcutsEnabled()) ws_->requestCloseSwarm(id).ignore();
         },
         .onRename = menu.onRename,
         .menu = menu,
         .shortcutHint = hint,
         .tooltip = tooltip,
         .statusLabel = statusLabel,
         .activity = activity});
    // Middle-button close works even while the screen refuses shortcuts.
    ViewPtr middle = make<Listener>({.onPointerDown = [this, id](const PointerEvent& e) {
                                       middlePressTab_ = e.buttons == kMiddleButton ? std::optional(id) : std::nullopt;
                                     },
                                     .onPointerUp = [this, id, width, height](const PointerEvent& e) {
                                       std::optional<std::string> pressed = std::exchange(middlePressTab_, std::nullopt);
                                       // The release goes to the pressed tab: it closes only when over it.
                                       const Offset at = e.localPosition;
                                       const bool over = at.dx >= 0 && at.dy >= 0 && at.dx < width && at.dy < height;
                                       if (pressed == id && over && ws_) ws_->requestCloseSwarm(id).ignore();
                                     },
                                     .child = tappable});
    // Pressing on a tab and moving it drags it; the drop reorders.
    // The moving tab follows the pointer by its own transform; the screen
    // builds again only when the place it would drop at changes.
    ViewPtr dragged = make<GestureDetector>(
        {.onHorizontalDragStart = [this, id, index](const DragStartDetails&) {
           setState([&] { tabDrag_ = TabDrag{id, index}; });
           tabDragOffset_.setValue(0.0);
         },
         .onHorizontalDragUpdate = [this, id, index](const DragUpdateDetails& d) {
           if (!tabDrag_ || tabDrag_->id != id) return;
           tabDragOffset_.setValue(tabDragOffset_.value() + d.primaryDelta);
           const std::size_t place = tabDropPlace(index);
           if (place != tabDrag_->place) setState([&] { tabDrag_->place = place; });
         },
         .onHorizontalDragEnd = [this, id, index](const DragEndDetails&) { dropTab(id, index); },
         .onHorizontalDragCancel = [this] { setState([&] { tabDrag_.reset(); }); },
         .child = middle});
    // Always there, so a drag keeps its gesture when the tab starts moving.
    const bool moving = tabDrag_ && tabDrag_->id == id;
    dragged = make<ListenableBuilder>(
        {.listenable = moving ? &tabDragOffset_ : nullptr,
         .builder = [this, moving](BuildContext&, const ViewPtr& child) -> ViewPtr {
           const double moved = moving ? tabDragOffset_.value() : 0.0;
           return make<Transform>({.transform = Transform2D::translation(moved, 0), .child = child});
         },
         .child = dragged});
    return make<SizedBox>({.width = width, .height = height, .child = dragged, .key = Key("tab:" + id)});
  }

  // Where the dragged tab, first at `index`, would drop now.
  std::size_t tabDropPlace(std::size_t index) const {
    return tabDropIndex(lastTabReveal_ ? lastTabReveal_->widths : std::vector<double>{}, index, tabDragOffset_.value());
  }

  void dropTab(const std::string& id, std::size_t index) {
    if (!tabDrag_ || tabDrag_->id != id) return;
    setState([&] { tabDrag_.reset(); });
    if (!ws_ || !shortcutsEnabled()) return;
    const std::size_t to = tabDropPlace(index);
    if (to != index) ws_->reorderSwarm(id, static_cast<int>(to));
  }

  void revealSelectedTab(const std::vector<SwarmPtr>& tabs, const TabStripLayout& layout) {
    TabRevealRecord now{activeTabId(), {}, layout.viewport, layout.widths};
    for (const SwarmPtr& t : tabs) now.ids.push_back(t->id);
    const double total = std::accumulate(layout.widths.begin(), layout.widths.end(), 0.0);
    const double maxExtent = std::max(0.0, total - layout.viewport);
    tabOffset_ = std::clamp(tabOffset_, 0.0, maxExtent);
    const bool reveal = shouldRevealTab(lastTabReveal_, now, tabOffset_);
    lastTabReveal_ = now;
    if (!reveal) return;
    auto at = std::find(now.ids.begin(), now.ids.end(), now.activeId);
    if (at == now.ids.end()) return;
    const auto index = static_cast<std::size_t>(at - now.ids.begin());
    const double start = std::accumulate(layout.widths.begin(), layout.widths.begin() + static_cast<long>(index), 0.0);
    tabOffset_ = tabRevealOffset(start, layout.widths[index], tabOffset_, layout.viewport, maxExtent);
  }

  // ---- status bar and bands ----
  ViewPtr statusBar(BuildContext& c) {
    const Size cell = workspaceBarCellSizeOf(c);
    const double height = workspaceBarControlHeight(c);
    const std::string monitorLabel = corvaneMonitorLabel();
    std::vector<MachineStateRef> machines;
    if (MachinesState* m = machinesState()) machines = footerMachines(m->table());
    const std::string machineLabel = footerMachineLabel(machines);
    const std::string modelLabel = footerModelLabel(std::nullopt);
    AppKeymap* keymap = keymapInForce();
    auto hint = [keymap](const std::string& id) {
      return keymap ? keymap->hint(id, KeymapContext::workspace) : std::nullopt;
    };
    const std::string machineDetail = footerMachineDetail(machines, hint("machines.list"));
    ViewPtr bar = make<LayoutBuilder>({.builder = [=, this](BuildContext& inner, const BoxConstraints& box) {
      StatusBarWidths widths = statusBarWidths(
          {.width = box.maxWidth,
           .cell = cell.width,
           .counters = {workspaceBarTextSizeOf(inner, monitorLabel, true).width,
                        workspaceBarTextSizeOf(inner, machineLabel, true).width,
                        workspaceBarTextSizeOf(inner, modelLabel, true).width}});
      std::vector<ViewPtr> row;
      row.push_back(footerCount("workspace-corvane-monitor", monitorLabel, corvaneMonitorDetail(), nullptr,
                                widths.counters[0], cell.width));
      row.push_back(footerCount("workspace-machines", machineLabel, machineDetail, nullptr, widths.counters[1],
                                cell.width));
      row.push_back(footerCount("workspace-models", modelLabel, footerModelDetail(std::nullopt), nullptr,
                                widths.counters[2], cell.width));
      row.push_back(make<SizedBox>({.width = 2 * cell.width}));
      row.push_back(make<Expanded>({.child = paneContextArea()}));
      return make<Padding>({.padding = EdgeInsets::symmetric(cell.width, 0), .child = make<Row>({.children = row})});
    }});
    return make<SizedBox>({.height = height, .child = bar, .key = Key("workspace-status-bar")});
  }

  // The focused pane's status line at the bar's right end.
  ViewPtr paneContextArea() {
    std::vector<ViewPtr> area;
    if (std::optional<WorkspacePaneContext> context = WorkspacePaneContext::focused(contextSource())) {
      const PromptPrefs prompt = appearancePrefsStore().value().prompt;
      // The fields open the palette on their resource once it exists;
      // until then they carry their labels only.
      PaneContextLinkRules rules{.shortcutsEnabled = shortcutsEnabled(),
                                 .machineKnown = contextSource().stateOf(context->pane->machineId) != nullptr};
      area.push_back(make<Flexible>({.child = make<WorkspaceStatusLine>({.parts = context->format(prompt),
                                                                         .links = paneContextLinks(*context, rules),
                                                                         .color = prompt.color}),
                                     .key = Key("workspace-pane-context")}));
    }
    return make<Row>({.mainAxisAlignment = MainAxisAlignment::end, .children = area});
  }

  // One counter: its label on the cell grid, its detail spoken and shown
  // as the tooltip, its action only while shortcuts run.
  ViewPtr footerCount(const char* key, const std::string& label, const std::string& detail,
                      std::function<void()> action, double width, double cell) {
    std::function<void()> onTap = action && shortcutsEnabled() ? std::move(action) : nullptr;
    ViewPtr control = make<WorkspaceBarControl>(
        {.label = detail,
         .tooltip = detail,
         .selected = false,
         .builder = [label, cell](BuildContext&, bool active) -> ViewPtr {
           const TextStyle style = workspaceBarTextStyle({.color = AppPalette::textSecondary(), .emphasized = active});
           return make<Padding>({.padding = EdgeInsets::symmetric(cell, 0),
                                 .child = make<Center>({.child = make<Text>({.span = workspaceBarGroupTextSpan(label, cell, style),
                                                                             .textAlign = TextAlign::center,
                                                                             .softWrap = false,
                                                                             .overflow = TextOverflow::ellipsis,
                                                                             .maxLines = 1})})});
         },
         .onPressed = onTap,
         .key = Key(key)});
    return make<SizedBox>({.width = width, .child = control});
  }

  std::string corvaneMonitorLabel() {
    if (monitor_) return monitor_->label();
    return "Corvanes " + std::to_string(livePanes());
  }
  std::string corvaneMonitorDetail() {
    if (monitor_) return monitor_->detail();
    return std::to_string(livePanes()) + " open across connected machines. Click to open Corvane Monitor.";
  }
  int livePanes() const {
    int live = 0;
    if (ws_)
      for (const TerminalPanePtr& p : ws_->allPanes()) live += p->showsAgent() ? 1 : 0;
    return live;
  }

  ViewPtr errorBand(const std::string& message) {
    return coloredBox(AppPalette::dangerFill(),
                      make<Padding>({.padding = EdgeInsets::symmetric(12, 6),
                                     .child = text(message, {.color = kWhite, .fontSize = 12.0})}),
                      Key("workspace-error-band"));
  }

  ViewPtr emptyTab() {
    return make<Center>({.child = text("Open a corvane to start working in this tab.",
                                       {.color = AppPalette::textSecondary(), .fontSize = 13.0}),
                         .key = Key("workspace-empty-tab")});
  }

  AppNotifier* app_ = nullptr;
  WorkspaceState* ws_ = nullptr;
  CloudChatHost cloudChat_;
  SwarmMenuBus* bus_ = nullptr;
  HookTokens tokens_;
  std::unique_ptr<NativeActionDispatcher> dispatcher_;
  std::optional<SwarmCommandMap> commands_;
  std::optional<SwarmCommandBodies> bodies_;
  std::shared_ptr<const KeymapCommands> keymapCommands_;
  std::unique_ptr<TabStripLookups> tabLookups_;
  std::unique_ptr<AppKeymap> ownKeymap_;
  // The workspace's own focus: keys reach the commands while it or a
  // pane holds focus.
  FocusNode workspaceFocus_;
  ValueNotifier<bool> tabHintsVisible_{false};
  int keyWatch_ = 0;
  ListenerSubscription changed_;
  std::unique_ptr<CorvaneMonitor> monitor_;
  ListenerSubscription monitorChanged_;
  ListenerSubscription prefsChanged_;
  std::unique_ptr<WorkspaceScreenServices> services_;
  ListenerSubscription pullRequestChanged_;
  GlobalKey messenger_;
  std::string pendingKeys_;
  std::string lastMenu_;
  std::optional<std::string> middlePressTab_;
  // The tab being dragged, where it would drop, and how far it moved.
  struct TabDrag {
    std::string id;
    std::size_t place = 0;
  };
  std::optional<TabDrag> tabDrag_;
  ValueNotifier<double> tabDragOffset_{0.0};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool dialogOpen_ = false;
  double tabOffset_ = 0;
  std::optional<TabRevealRecord> lastTabReveal_;
  TitlebarDropdowns dropdowns_;
  int closures_ = 0;
  struct ReopenOffer {
    std::optional<std::string> id;  // the newest closed Swarm tab
    int serial = 0;
    bool queued = false;
    bool visible = false;
  } reopen_;
  GlobalKey accountControlKey_;
};

}  // namespace

std::unique_ptr<State> SwarmScreen::createState() const { return std::make_unique<SwarmScreenState>(); }

}  // namespace corvane
