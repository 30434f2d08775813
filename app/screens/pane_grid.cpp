#include "app/screens/pane_grid.h"

#include <algorithm>
#include <map>

#include "app/core/text_units.h"
#include "app/screens/activity_mark.h"
#include "app/screens/pane_grid_geometry.h"
#include "app/screens/pane_resize_handle.h"
#include "app/screens/pane_split_edges.h"
#include "app/screens/pane_swap_zone.h"
#include "app/screens/viewer_pane.h"
#include "app/shared/app_theme.h"
#include "app/shared/appearance_prefs_store.h"
#include "app/shortcuts/keymap_scope.h"
#include "app/terminal/pane/pane_drag.h"
#include "app/terminal/pane/terminal_font_store.h"
#include "app/terminal/pane/terminal_panel.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/drop_target.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/text.h"

namespace corvane {

using namespace ui;

namespace {


// The agent's name once its machine lists it, else its id.
std::string paneTitle(const TerminalPane& pane, const Agent* agent) {
  if (pane.kind != PaneKind::terminal) return pane.url.value_or("Viewer");
  if (agent) return agent->displayName();
  if (pane.agentId) return *pane.agentId;
  return "Empty pane";
}

std::string shellQuoted(const std::string& path) {
  std::string out = "'";
  for (char c : path) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

class PaneGridState final : public ViewState<PaneGrid> {
 public:
  // A pane drag fades the dragged pane and turns the split edges off.
  void initState() override { dragging_ = ListenerSubscription(paneDragging(), [this] { if (mounted()) setState(); }); }

  ViewPtr build(BuildContext&) override {
    return make<LayoutBuilder>({.builder = [this](BuildContext& c, const BoxConstraints& box) {
      return buildTabs(c, {box.maxWidth, box.maxHeight});
    }});
  }

 private:
  WorkspaceState& workspace() const { return *view().args().workspace; }

  ViewPtr buildTabs(BuildContext& c, PaneSize viewSize) {
    const double gap = paneGapFor(appearancePrefsStore().value().panes.style);
    const PaneSize minTile = minimumPaneTile(terminalCellSizeOf(c));
    const Swarm& active = workspace().activeSwarm();
    if (active.id != lastActiveTab_) {
      lastActiveTab_ = active.id;
      helpShown_ = false;
    }
    if (workspace().paneResizeRequests() != seenResizeRequest_) {
      seenResizeRequest_ = workspace().paneResizeRequests();
      // After this build has placed the handle that takes the focus.
      Loop::current().post(lifetime().guard([this] { beginKeyboardResize(); }));
    }
    std::vector<SwarmPtr> order;
    for (const SwarmPtr& tab : workspace().swarms())
      if (tab.get() == &active) order.insert(order.begin(), tab);
      else order.push_back(tab);
    placed_.clear();
    // A panel leaves its old session after this build: keep the sessions of
    // the last build alive until the next one.
    shownBefore_ = std::move(shown_);
    shown_.clear();
    std::vector<ViewPtr> layers;
    for (const SwarmPtr& tab : order) {
      const bool onStage = tab.get() == &active;
      ViewPtr layer = buildTab(*tab, onStage, viewSize, minTile, gap);
      if (!onStage) layer = make<Offstage>({.offstage = true, .child = layer});
      layer = make<TickerMode>({.enabled = onStage, .child = layer});
      layers.push_back(make<Positioned>(
          {.left = 0.0, .top = 0.0, .right = 0.0, .bottom = 0.0, .child = layer, .key = Key("pane-layer:" + tab->id)}));
    }
    // Keys and offsets of panes and tabs that are gone.
    std::erase_if(globalKeys_, [this](const auto& entry) { return !placed_.count(entry.first); });
    std::erase_if(offsets_, [this](const auto& entry) { return !workspace().swarmById(entry.first); });
    if (active.panes.empty() && view().args().emptyTab) layers.push_back(Positioned::fill(view().args().emptyTab));
    return make<Stack>({.fit = StackFit::expand, .children = layers, .key = Key("pane-grid")});
  }

  ViewPtr buildTab(Swarm& tab, bool onStage, PaneSize viewSize, PaneSize minTile, double gap) {
    const int count = static_cast<int>(tab.panes.size());
    std::optional<PanePreset> preset;
    if (auto it = tab.presets.find(count); it != tab.presets.end()) preset = it->second;
    SwarmGeometry geometry = SwarmGeometry::build(count, minTile, preset, tab.arrangements, viewSize, gap);
    const bool zoomed = tab.zoomedPaneId && tab.paneById(*tab.zoomedPaneId) != nullptr;
    if (!zoomed && geometry.arrangement) {
      tab.arranged = geometry.arrangement;
      tab.arrangedKey = geometry.key;
      tab.minTileFraction = geometry.minimumFraction(minTile, gap);
      tab.gridColumns = geometry.columns;
    }
    std::vector<std::optional<double>> fixed;
    for (const TerminalPanePtr& p : tab.panes) fixed.push_back(p->fixedWidth);
    bool pinned = false;
    if (auto pin = pinFixedColumn(geometry.rects, fixed, {geometry.width, geometry.height}, gap, minTile.width)) {
      geometry.rects = std::move(*pin);
      pinned = true;
    }
    Offset& offset = offsets_[tab.id];
    offset.dx = std::clamp(offset.dx, 0.0, std::max(0.0, geometry.width - viewSize.width));
    offset.dy = std::clamp(offset.dy, 0.0, std::max(0.0, geometry.height - viewSize.height));
    if (zoomed) offset = {};
    // A new focus request brings the focused pane fully into view.
    if (onStage && !zoomed && workspace().focusRequest() != revealedRequest_) {
      revealedRequest_ = workspace().focusRequest();
      for (std::size_t i = 0; i < tab.panes.size() && i < geometry.rects.size(); ++i) {
        if (tab.panes[i]->id != tab.focusedPaneId) continue;
        const Rect& r = geometry.rects[i];
        offset = {paneRevealOffset(r.left, r.right, offset.dx, viewSize.width, geometry.width),
                  paneRevealOffset(r.top, r.bottom, offset.dy, viewSize.height, geometry.height)};
      }
    }

    std::vector<ViewPtr> cells;
    for (std::size_t i = 0; i < tab.panes.size() && i < geometry.rects.size(); ++i) {
      const TerminalPanePtr& pane = tab.panes[i];
      const bool alone = zoomed && pane->id == *tab.zoomedPaneId;
      const bool hidden = zoomed && !alone;
      const Rect r = alone ? Rect::fromLTWH(0, 0, viewSize.width, viewSize.height) : geometry.rects[i].shift(Offset{} - offset);
      ViewPtr cell = buildCell(tab, pane, onStage && !hidden, {r.width(), r.height()});
      if (hidden) cell = make<Offstage>({.offstage = true, .child = make<TickerMode>({.enabled = false, .child = cell})});
      cells.push_back(make<Positioned>({.left = r.left,
                                        .top = r.top,
                                        .width = r.width(),
                                        .height = r.height(),
                                        .child = cell,
                                        .key = ValueKey("pane-cell", std::to_string(pane->viewKey))}));
    }
    if (onStage && !zoomed && !pinned && geometry.arrangement && !geometry.arrangement->dividers().empty()) {
      const PaneSize content{geometry.width, geometry.height};
      const PaneSize extent{geometry.width + gap, geometry.height + gap};
      const PaneSize minFraction = geometry.minimumFraction(minTile, gap);
      const std::string tabId = tab.id;
      const std::string key = geometry.key.value_or("");
      int focusedIndex = -1;
      for (std::size_t i = 0; i < tab.panes.size(); ++i)
        if (tab.panes[i]->id == tab.focusedPaneId) focusedIndex = static_cast<int>(i);
      bool nodeGiven = false;
      std::vector<ViewPtr> handles;
      for (const PaneDivider& d : geometry.arrangement->dividers()) {
        const Rect r = resizeHandleRect(d, content, gap).shift(Offset{} - offset);
        // The keyboard starts on the first divider beside the focused pane.
        FocusNode* focusNode = nullptr;
        if (!nodeGiven && focusedIndex >= 0 && d.touches(focusedIndex)) {
          focusNode = &resizeNode_;
          nodeGiven = true;
        }
        handles.push_back(make<Positioned>(
            {.left = r.left,
             .top = r.top,
             .width = r.width(),
             .height = r.height(),
             .child = make<PaneResizeHandle>({.arrangement = geometry.arrangement,
                                              .divider = d,
                                              .extent = extent,
                                              .minFraction = minFraction,
                                              .onChange =
                                                  [this, tabId, key](const PaneArrangementPtr& a, bool commit) {
                                                    if (!mounted()) return;
                                                    if (workspace().resizePanes(tabId, key, a, commit)) setState();
                                                  },
                                              .onDone = [this] { resizeDone(); },
                                              .focusNode = focusNode}),
             .key = Key("resize:" + tab.id + ":" + key + ":" + d.id)}));
      }
      // Focus leaving every handle ends keyboard resizing.
      cells.push_back(Positioned::fill(make<FocusScope>(
          {.onFocusChange = [this](bool has) { if (!has) hideResizeHelp(); },
           .child = make<Stack>({.fit = StackFit::expand, .children = handles}),
           .key = Key("pane-resize-handles")})));
      if (helpShown_) cells.push_back(resizeHelp());
    }
    const std::string tabId = tab.id;
    const double contentW = geometry.width;
    const double contentH = geometry.height;
    return make<Listener>(
        {.onPointerSignal =
             [this, tabId, contentW, contentH, viewSize](const PointerEvent& e) {
               Offset& o = offsets_[tabId];
               const Offset next{std::clamp(o.dx + e.scrollDelta.dx, 0.0, std::max(0.0, contentW - viewSize.width)),
                                 std::clamp(o.dy + e.scrollDelta.dy, 0.0, std::max(0.0, contentH - viewSize.height))};
               if (next.dx == o.dx && next.dy == o.dy) return;
               setState([&] { o = next; });
             },
         .behavior = HitTestBehavior::translucent,
         .child = make<Clip>({.child = make<Stack>({.fit = StackFit::expand, .children = cells})})});
  }

  // Unfocused panes of a tab with three or more sessions and no zoomed pane
  // repaint their output at most this often.
  static constexpr Duration kCrowdedRepaint = std::chrono::milliseconds(80);
  static bool crowded(const Swarm& tab) {
    if (tab.zoomedPaneId) return false;
    return std::count_if(tab.panes.begin(), tab.panes.end(), [](const TerminalPanePtr& p) { return p->session != nullptr; }) >= 3;
  }

  ViewPtr buildCell(Swarm& tab, const TerminalPanePtr& pane, bool live, Size size) {
    const bool focused = tab.focusedPaneId == pane->id;
    const int paneId = pane->id;
    const std::string tabId = tab.id;
    ViewPtr body;
    bool cloudBody = false;
    // One pane shown in several tabs has one terminal view: the first
    // layer built (the active tab's) holds it.
    const bool firstPlace = placed_.insert(pane->viewKey).second;
    if (pane->session && firstPlace) {
      shown_.push_back(pane->session);
      const std::optional<PaneMachineFacts> machine = workspace().paneMachine(pane->machineId);
      body = make<TerminalPanel>(TerminalPanelArgs{
          .session = pane->session.get(),
          .focused = focused && live,
          .live = live,
          .outputRepaintInterval = live && !focused && crowded(tab) ? std::optional<Duration>(kCrowdedRepaint)
                                                                    : std::nullopt,
          .onFocusPane = [this, paneId] { focus(paneId); },
          .agentLocal = machine && (machine->thisComputer || machine->localEndpointKnown),
          .readMediaChunk = workspace().mediaChunkReader(),
          .showComposer = pane->composerVisible,
          .pendingInput = pane->composerText,
          .onComposerSent =
              [weak = std::weak_ptr<TerminalPane>(pane)] {
                if (auto p = weak.lock()) p->composerText.reset();
              },
          .keymapRegion =
              [](ViewPtr child, const FocusNode* terminalFocus) {
                return make<KeymapRegion>(
                    {.context = KeymapContext::terminal, .focus = terminalFocus, .child = std::move(child)});
              },
          .key = Key(keyFor(pane->viewKey))});
    } else if (pane->kind == PaneKind::web) {
      const Agent* owner = workspace().agentOf(*pane);
      body = make<ViewerPane>(
          {.url = pane->url,
           .machineId = pane->machineId,
           .agentId = pane->ownerAgentId,
           .panel = {.viewerError = pane->viewerError,
                     .title = paneTitle(*pane, owner),
                     .caption = owner ? owner->displayName() : pane->ownerAgentId.value_or("Viewer"),
                     .onClose = [this, paneId] { (void)workspace().closePane(paneId); }},
           .viewerSurface =
               [this](std::string machineId, std::string agentId, boost::json::object payload) {
                 return workspace().viewerSurface(std::move(machineId), std::move(agentId), std::move(payload));
               },
           .beginLoad = view().args().beginViewerLoad,
           .key = Key("viewer-pane-" + std::to_string(paneId))});
    } else if (const Agent* agent = workspace().agentOf(*pane);
               !pane->session && !pane->isViewer() && agent && agent->cloud && view().args().cloudChat) {
      cloudBody = true;
      body = make<CloudChatPane>({.host = view().args().cloudChat,
                                  .machineId = pane->machineId,
                                  .agent = *agent,
                                  .onClose = [this, paneId] { (void)workspace().closePane(paneId); },
                                  .visible = live,
                                  .activityMark = activityMark(pane->machineId, agent->id, live, paneId),
                                  .key = Key("cloud-pane-" + std::to_string(paneId))});
    } else {
      body = make<Center>({.child = text(pane->session ? "Shown in another tab" : "Connecting…",
                                         {.color = AppPalette::textSecondary(), .fontSize = 12.0})});
    }
    BoxDecoration frame;
    frame.color = AppPalette::panelBg();
    frame.border = Border::all({focused ? AppPalette::swarmAccent() : AppPalette::divider(), 1});
    frame.borderRadius = BorderRadius::circular(6);
    const std::string title = paneTitle(*pane, workspace().agentOf(*pane));
    std::vector<ViewPtr> headerRow{make<Flexible>(
        {.child = make<Text>({.data = title,
                              .style = {.color = focused ? AppPalette::textPrimary() : AppPalette::textSecondary(),
                                        .fontSize = 12.0},
                              .overflow = TextOverflow::ellipsis,
                              .maxLines = 1})})};
    // A cloud chat shows the mark in its own header.
    if (pane->agentId && !cloudBody) {
      if (ViewPtr mark = activityMark(pane->machineId, *pane->agentId, live, paneId)) headerRow.push_back(mark);
    }
    ViewPtr header = make<Padding>({.padding = EdgeInsets::symmetric(10, 4),
                                    .child = make<Row>({.children = std::move(headerRow)})});
    // A terminal pane of a tab with more than one pane moves by its header.
    if (pane->kind == PaneKind::terminal && tab.panes.size() > 1) {
      ViewPtr still = header;
      header = draggablePaneHeader(PaneDragHandle{{paneId}, size}, title, header, [still] { return still; });
    }
    const bool dragging = paneDragging().value().has_value();
    body = make<Opacity>({.opacity = dragging && paneDragging().value()->paneId == paneId ? 0.35 : 1.0, .child = body});
    ViewPtr content = make<DecoratedBox>(
        {.decoration = frame,
         .child = make<Padding>(
             {.padding = EdgeInsets::all(1),
              .child = make<Column>({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .children = {header, make<Expanded>({.child = make<Clip>({.child = body})})}})})});
    // The new pane's agent comes from the new-agent form; until it exists
    // a split only prepares the shape.
    content = make<PaneSwapZone>({.workspace = &workspace(), .targetPaneId = paneId, .enabled = live, .child = content});
    ViewPtr edges = make<PaneSplitEdges>({.child = content,
                                          .enabled = live && !pane->isViewer() && !dragging,
                                          .canSplitRight = workspace().canAddPane(),
                                          .canSplitDown = workspace().canAddPane(),
                                          .onSplit =
                                              [this, paneId](PaneResizeAxis axis) {
                                                if (!mounted()) return;
                                                focus(paneId);
                                                (void)workspace().preparePaneSplit(axis, paneId);
                                              }});
    ViewPtr dropped = make<DropTarget>({.enabled = live,
                                        .onDragDone = [this, pane](const FileDropDetails& d) { drop(pane, d); },
                                        .child = edges});
    return make<Listener>({.onPointerDown = [this, paneId, tabId](const PointerEvent&) {
                             if (!mounted() || workspace().activeSwarmId() != tabId) return;
                             if (workspace().activeSwarm().focusedPaneId != paneId) focus(paneId);
                           },
                           .behavior = HitTestBehavior::translucent,
                           .child = dropped,
                           .key = Key("pane:" + std::to_string(paneId))});
  }

  ViewPtr activityMark(const std::string& machineId, const std::string& agentId, bool live, int paneId) {
    const auto& activityOf = view().args().activityOf;
    if (!activityOf) return nullptr;
    return make<CorvaneActivityMark>({.activity = activityOf(machineId, agentId),
                                      .live = live,
                                      .activeTab = &workspace().activeSwarm(),
                                      .clock = view().args().activityClock,
                                      .key = Key("pane-activity-" + std::to_string(paneId))});
  }

  // ---- keyboard resizing ----
  void beginKeyboardResize() {
    if (!mounted() || !resizeNode_.context()) return;
    resizeNode_.requestFocus();
    setState([&] { helpShown_ = true; });
  }

  void hideResizeHelp() {
    if (helpShown_ && mounted()) setState([&] { helpShown_ = false; });
  }

  void resizeDone() {
    if (!mounted()) return;
    const Swarm& tab = workspace().activeSwarm();
    if (tab.focusedPaneId) workspace().focusPane(*tab.focusedPaneId, true);
    hideResizeHelp();
  }

  ViewPtr resizeHelp() {
    auto hint = [](const char* key, const char* action) {
      return make<Row>({.mainAxisSize = MainAxisSize::min,
                        .children = {text(std::string(key) + "  ", {.color = AppPalette::textPrimary(),
                                                                    .fontSize = 13.0,
                                                                    .fontWeight = 500,
                                                                    .height = 1.25}),
                                     text(action, {.color = AppPalette::textSecondary(), .fontSize = 12.0, .height = 1.35})}});
    };
    BoxDecoration d;
    d.color = AppPalette::cardBg();
    d.border = Border::all({AppPalette::divider(), 1});
    d.borderRadius = BorderRadius::circular(8);
    ViewPtr panel = make<DecoratedBox>(
        {.decoration = d,
         .child = make<Padding>(
             {.padding = EdgeInsets::symmetric(14, 10),
              .child = make<Wrap>({.spacing = 16,
                                   .runSpacing = 8,
                                   .children = {text("Resize panes", {.color = AppPalette::textPrimary(),
                                                                      .fontSize = 13.0,
                                                                      .fontWeight = 500}),
                                                hint("Arrow keys", "Adjust"), hint("Shift", "Larger steps"),
                                                hint("Tab", "Next divider"), hint("Esc", "Done")}})})});
    return make<Positioned>(
        {.left = 24.0,
         .right = 24.0,
         .bottom = 24.0,
         .child = make<IgnorePointer>(
             {.child = make<Center>({.child = make<ConstrainedBox>({.constraints = {0, 760, 0, kInfinity}, .child = panel})})}),
         .key = Key("pane-resize-hint")});
  }

  void focus(int paneId) {
    if (!mounted()) return;
    workspace().focusPane(paneId);
    setState();
  }

  void drop(const TerminalPanePtr& pane, const FileDropDetails& d) {
    if (!mounted() || d.items.empty() || pane->isViewer() || !pane->session) return;
    std::optional<std::string> typed = droppedPathsText(d.items);
    if (!typed) {
      if (view().args().onHint) view().args().onHint(PaneGrid::kDropRefused);
      return;
    }
    focus(pane->id);
    pane->session->pasteText(*typed).ignore();
  }

  const GlobalKey& keyFor(uint64_t viewKey) { return globalKeys_[viewKey]; }

  std::map<std::string, Offset> offsets_;
  std::map<uint64_t, GlobalKey> globalKeys_;
  std::set<uint64_t> placed_;
  std::vector<std::shared_ptr<TerminalSession>> shown_, shownBefore_;
  int64_t revealedRequest_ = -1;
  FocusNode resizeNode_{"Resize focused corvane"};
  int64_t seenResizeRequest_ = 0;
  bool helpShown_ = false;
  std::string lastActiveTab_;
  ListenerSubscription dragging_;
};

}  // namespace

std::optional<std::string> droppedPathsText(const std::vector<DropItem>& items) {
  std::string out;
  for (const DropItem& item : items) {
    if (item.path.empty()) continue;
    if (hasControlChar(item.path)) return std::nullopt;
    if (!out.empty()) out += ' ';
    out += shellQuoted(item.path);
  }
  if (out.empty()) return std::nullopt;
  return out + " ";
}

std::unique_ptr<State> PaneGrid::createState() const { return std::make_unique<PaneGridState>(); }

}  // namespace corvane
