#include "app/screens/swarm_screen.h"

#include <algorithm>
#include <numeric>

#include "app/screens/cloud_chat_binding.h"
#include "app/screens/native_action_dispatch.h"
#include "app/screens/pane_grid.h"
#include "app/screens/phone_offer_card.h"
#include "app/screens/session_close_review.h"
#include "app/state/app_notifier_swarm.h"
#include "app/screens/status_line_fit.h"
#include "app/screens/swarm_menu_bus.h"
#include "app/screens/tab_strip_layout.h"
#include "app/state/agents_state.h"
#include "app/core/text_units.h"
#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "app/shared/appearance_prefs_store.h"
#include "app/screens/pane_grid_geometry.h"
#include "app/shared/workspace_bar_style.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/text.h"

namespace corvane {

using namespace ui;

namespace {

constexpr double kAccountControlWidth = 36;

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
    Listenable* changes = view().args().changes ? view().args().changes : app_;
    if (changes) changed_ = lifetime().listen(*changes, [this] {
      setState();
      syncNative();
    });
    dispatcher_ = std::make_unique<NativeActionDispatcher>(dispatchHost());
    addActions(*dispatcher_);
    bus_->setHandler([this](const MenuCall& c) { return dispatcher_->onNative(c); });
    syncNative();
  }

  void dispose() override {
    *alive_ = false;
    if (app_) clearHooks(app_->screenHooks());
    if (ws_) ws_->setSessionCloseReview(nullptr);
    bus_->setHandler(nullptr);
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
    const double inset = ws_ && !ws_->activeSwarm().panes.empty()
                             ? paneGapFor(appearancePrefsStore().value().panes.style)
                             : 0.0;
    ViewPtr canvas = ws_ ? make<PaneGrid>({.workspace = ws_,
                                           .emptyTab = emptyTab(),
                                           .onHint = [this](const std::string& t) { showHint(t); },
                                           .cloudChat = cloudChat_.readTranscript ? &cloudChat_ : nullptr,
                                           .key = Key("workspace-canvas")})
                         : emptyTab();
    canvas = make<PhoneOfferCorner>({.app = app_, .child = canvas});
    column.push_back(make<Expanded>(
        {.child = make<Padding>({.padding = EdgeInsets::only(inset, inset, inset, 0),
                                 .child = canvas,
                                 .key = Key("workspace-canvas-area")})}));
    column.push_back(statusBar(c));
    ViewPtr page = coloredBox(AppPalette::swarmField(),
                              make<Column>({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = column}));
    return make<SnackBarMessenger>({.child = page, .key = Key(messenger_)});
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
    tokens_.notificationOffer = h.notificationOffer.set([] {});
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
    return h;
  }

  void addActions(NativeActionDispatcher& d) {
    auto& w = ws_;
    auto act = [](std::function<void(const boost::json::object&)> run,
                  std::function<bool(const boost::json::object&)> guard = {}) {
      return NativeAction{.guard = std::move(guard), .run = std::move(run)};
    };
    if (!w) return;
    d.main["new"] = act([w](auto&) { w->newSwarm(); });
    d.main["reopen"] = act([w](auto&) { w->reopenClosed(); });
    d.main["reopenHistory"] = act([w](auto& a) { w->reopenClosed(textArg(a, "id")); }, needsText("id"));
    d.main["select"] = act([w](auto& a) { w->selectSwarm(*textArg(a, "id")); }, needsText("id"));
    d.main["close"] = act([w](auto& a) { w->requestCloseSwarm(*textArg(a, "id")).ignore(); }, needsText("id"));
    d.main["closeActive"] = act([w](auto&) { w->requestCloseSwarm(w->activeSwarm().id).ignore(); });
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
    update["enabled"] = shortcutsEnabled();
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
    std::vector<SwarmPtr> tabs = ws_ ? ws_->profileSwarms() : familyTabs();
    const double room = tabStripRoom({.barWidth = width, .cell = cell.width, .account = kAccountControlWidth});
    TabStripLayout layout = tabStripLayout(tabs.size(), room, cell.width);
    revealSelectedTab(tabs, layout);
    std::vector<ViewPtr> chips;
    const std::vector<std::pair<std::string, std::string>> names =
        ws_ ? ws_->workspaceTabNames() : std::vector<std::pair<std::string, std::string>>{};
    auto nameOf = [&names](const Swarm& tab) {
      for (const auto& [id, name] : names)
        if (id == tab.id) return name;
      return tab.name;
    };
    for (std::size_t i = 0; i < tabs.size(); ++i)
      chips.push_back(tabChip(*tabs[i], nameOf(*tabs[i]), layout.widths[i], height));
    const double total = std::accumulate(layout.widths.begin(), layout.widths.end(), 0.0);
    ViewPtr list = make<Clip>({.child = make<Stack>(
                                   {.children = {make<Positioned>(
                                        {.left = -tabOffset_,
                                         .top = 0.0,
                                         .width = total,
                                         .height = height,
                                         .child = make<Row>({.children = chips})})}})});
    std::vector<ViewPtr> row;
    row.push_back(make<SizedBox>({.width = cell.width}));
    row.push_back(make<SizedBox>({.width = compactMenuSlotWidth(cell.width),
                                  .child = barButton("menu-bar-menu", "≡", "Menu", nullptr)}));
    if (layout.overflows) row.push_back(arrow("tab-scroll-left", "‹", -0.8 * layout.viewport, total, layout.viewport, cell.width * 3));
    row.push_back(make<SizedBox>({.width = layout.viewport, .height = height, .child = list}));
    if (layout.overflows) row.push_back(arrow("tab-scroll-right", "›", 0.8 * layout.viewport, total, layout.viewport, cell.width * 3));
    row.push_back(make<SizedBox>(
        {.width = cell.width * 3,
         .child = barButton("swarm-new-tab-button", "+", "New Tab", [this] {
           if (!ws_ || !shortcutsEnabled()) return;
           ws_->newSwarm();
         })}));
    row.push_back(make<Spacer>({}));
    row.push_back(make<SizedBox>({.width = kAccountControlWidth, .child = accountControl()}));
    row.push_back(make<SizedBox>({.width = cell.width}));
    return coloredBox(AppPalette::swarmTabBar(),
                      make<SizedBox>({.height = height, .child = make<Row>({.children = row})}));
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

  ViewPtr arrow(const char* key, const char* glyph, double by, double total, double viewport, double width) {
    return make<SizedBox>({.width = width, .child = barButton(key, glyph, by < 0 ? "Scroll tabs left" : "Scroll tabs right", [=, this] {
      setState([&] { tabOffset_ = std::clamp(tabOffset_ + by, 0.0, std::max(0.0, total - viewport)); });
    })});
  }

  ViewPtr barButton(const char* key, const std::string& glyph, const std::string& label, std::function<void()> onTap) {
    const Color ink = onTap ? AppPalette::textPrimary() : AppPalette::textFaint();
    SemanticsProperties props;
    props.label = label;
    return make<Semantics>(
        {.properties = props,
         .child = make<GestureDetector>(
             {.onTap = std::move(onTap),
              .child = make<MouseRegion>({.cursor = MouseCursor::click,
                                          .child = make<Center>({.child = text(glyph, {.color = ink, .fontSize = 15.0})})})}),
         .key = Key(key)});
  }

  ViewPtr accountControl() {
    std::string initial = "?";
    if (app_ && app_->currentUser()) {
      const std::string name = app_->currentUser()->name.value_or(app_->currentUser()->email);
      if (!name.empty()) initial = std::string(cutGraphemesForInitial(name));
    }
    BoxDecoration d;
    d.color = AppPalette::swarmAccent();
    d.shape = BoxShape::circle;
    return make<Center>({.child = make<SizedBox>(
                             {.width = 24.0,
                              .height = 24.0,
                              .child = make<DecoratedBox>(
                                  {.decoration = d,
                                   .child = make<Center>({.child = text(initial, {.color = kWhite, .fontSize = 12.0})})})}),
                         .key = Key("account-control")});
  }

  static std::string_view cutGraphemesForInitial(const std::string& name);

  ViewPtr tabChip(const Swarm& tab, const std::string& name, double width, double height) {
    const bool selected = tab.id == activeTabId();
    const std::string id = tab.id;
    BoxDecoration d;
    d.color = selected ? AppPalette::swarmField() : Color(0x00000000);
    d.borderRadius = BorderRadius{Radius::circular(8), Radius::circular(8), Radius{}, Radius{}};
    ViewPtr close = make<GestureDetector>(
        {.onTap = [this, id] {
           if (ws_ && shortcutsEnabled()) ws_->requestCloseSwarm(id).ignore();
         },
         .child = make<Padding>({.padding = EdgeInsets::symmetric(6, 0),
                                 .child = text("×", {.color = AppPalette::textSecondary(), .fontSize = 14.0})}),
         .key = Key("tab-close:" + id)});
    ViewPtr label = make<Expanded>({.child = text(name, {.color = selected ? AppPalette::textPrimary()
                                                                                : AppPalette::textSecondary(),
                                                             .fontSize = 12.5})});
    ViewPtr body = make<DecoratedBox>(
        {.decoration = d,
         .child = make<Padding>({.padding = EdgeInsets::only(12, 6, 4, 0),
                                 .child = make<Row>({.children = {label, close}})})});
    ViewPtr tappable = make<GestureDetector>({.onTap = [this, id] {
                                                if (ws_ && shortcutsEnabled()) ws_->selectSwarm(id);
                                              },
                                              .child = body});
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
    return make<SizedBox>({.width = width, .height = height, .child = middle, .key = Key("tab:" + id)});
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
    int live = 0;
    if (ws_)
      for (const TerminalPanePtr& p : ws_->allPanes()) live += p->showsAgent() ? 1 : 0;
    std::vector<ViewPtr> row;
    row.push_back(make<Padding>(
        {.padding = EdgeInsets::symmetric(cell.width, 0),
         .child = text("Corvanes " + std::to_string(live), workspaceBarTextStyle({.color = AppPalette::textSecondary()})),
         .key = Key("workspace-corvane-monitor")}));
    row.push_back(make<Spacer>({}));
    if (TerminalPanePtr pane = ws_ ? ws_->focusedPane() : nullptr) {
      std::vector<std::string> parts{pane->machineId};
      if (pane->agentId) parts.push_back(*pane->agentId);
      row.push_back(make<Flexible>({.child = statusLine(parts, cell), .key = Key("workspace-pane-context")}));
    }
    row.push_back(make<SizedBox>({.width = cell.width}));
    return make<SizedBox>({.height = height,
                           .child = make<Row>({.children = row}),
                           .key = Key("workspace-status-bar")});
  }

  ViewPtr statusLine(const std::vector<std::string>& parts, Size cell) {
    return make<LayoutBuilder>({.builder = [parts, cell](BuildContext& inner, const BoxConstraints& box) {
      std::vector<double> widths;
      for (const std::string& p : parts) widths.push_back(workspaceBarTextSizeOf(inner, p).width);
      const double shapes = 3 * cell.width * static_cast<double>(parts.size());
      std::vector<double> fitted = fitStatusLineWidths(widths, std::max(0.0, box.maxWidth - shapes));
      std::vector<ViewPtr> segments;
      for (std::size_t i = 0; i < parts.size(); ++i) {
        BoxDecoration d;
        d.color = i == 0 ? AppPalette::swarmAccent() : AppPalette::cardBg();
        d.borderRadius = BorderRadius::circular(4);
        const std::string shown = middleEllipsis(
            parts[i], [&inner](std::string_view s) { return workspaceBarTextSizeOf(inner, std::string(s)).width; },
            fitted[i]);
        segments.push_back(make<Padding>(
            {.padding = EdgeInsets::only(cell.width / 2, 0, 0, 0),
             .child = make<DecoratedBox>(
                 {.decoration = d,
                  .child = make<Padding>(
                      {.padding = EdgeInsets::symmetric(cell.width, 2),
                       .child = text(shown, workspaceBarTextStyle({.color = i == 0 ? kWhite : AppPalette::textPrimary()}))})})}));
      }
      return make<Row>({.mainAxisAlignment = MainAxisAlignment::end, .children = segments});
    }});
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
  ListenerSubscription changed_;
  ListenerSubscription prefsChanged_;
  GlobalKey messenger_;
  std::string pendingKeys_;
  std::string lastMenu_;
  std::optional<std::string> middlePressTab_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool dialogOpen_ = false;
  double tabOffset_ = 0;
  std::optional<TabRevealRecord> lastTabReveal_;
};

std::string_view SwarmScreenState::cutGraphemesForInitial(const std::string& name) { return cutGraphemes(name, 1); }

}  // namespace

std::unique_ptr<State> SwarmScreen::createState() const { return std::make_unique<SwarmScreenState>(); }

}  // namespace corvane
