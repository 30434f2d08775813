// The workspace of the application state: the tabs (`Swarm`) of the strip
// and their panes, the active tab, drafts, presets and arrangements, pane
// focus, zoom and pins, and the saved layout (restored at sign-in, written
// after every change, flushed at exit).
//
//   WorkspaceState& w = ...;                    // the state object's family
//   w.newSwarm({.name = "Build"});
//   co_await w.assignAgentToPane(std::nullopt, "m1", "a1");
//   w.setPreset(2, PanePreset::rows);           // saves the layout
//
// Every operation runs on the UI thread; one that changes tabs or panes
// ends with persistLayout() and tells the observers. Work that waits
// re-finds tabs and panes by id and drops its result when the sign-in
// epoch (or, for the layout, the layout generation) moved on.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/agent.h"
#include "app/state/desk_sync.h"
#include "app/state/finder_roots.h"
#include "app/state/pane_attach.h"
#include "app/state/pane_layout_store.h"
#include "app/state/session_close.h"
#include "app/state/workspace_closed_work.h"
#include "app/state/swarm.h"
#include "app/state/window_names.h"
#include "app/state/workspace_family.h"
#include "app/state/workspace_host.h"
#include "ui/foundation/lifetime.h"

namespace corvane {

class TerminalSession;
enum class TerminalSessionStatus;

inline constexpr char kTabFullBanner[] = "This tab holds 64 corvanes. Open another tab to add more.";
inline constexpr std::size_t kMaxTabPanes = 64;

struct NewSwarmOptions {
  std::string name = kNewTabName;
  bool newTabPage = false;
  bool draft = false;
};

// A split prepared for a new agent: the pane to split, the tab's panes and
// laid-out shape when it was made, and the shape with the pane split.
struct PaneSplitRequest {
  std::string swarmId;
  int paneId = 0;
  PaneResizeAxis axis = PaneResizeAxis::x;
  std::vector<int> paneIds;
  PaneArrangementPtr current;
  PaneArrangementPtr result;
};

struct AssignOptions {
  std::optional<std::string> swarmId = std::nullopt;
  std::optional<PaneSplitRequest> split = std::nullopt;
  std::optional<int> besidePaneId = std::nullopt;
  bool autoTile = false;
  bool focus = true;
  std::optional<std::string> inputContext = std::nullopt;
  bool watchOnly = false;
  AttachIntent intent = AttachIntent::person;
};

// An agent session that would lose its last view, offered for stopping.
struct StopCandidate {
  std::string machineId;
  Agent agent;
};

// The workspace screen's review of a close that would leave running
// sessions without a view: it may stop them, and answers whether the close
// goes ahead. `canStop` says whether this close may stop an agent.
using SessionCloseReview = std::function<Future<bool>(
    std::vector<StopCandidate> candidates, std::optional<std::string> tabName,
    std::function<bool(const std::string& machineId, const std::string& agentId)> canStop)>;

inline constexpr char kCloseUnsafeBanner[] = "Could not close this session safely. Check its state and try again.";

// One row of the machines rail: a machine's own row (no agent) or one of
// its agents.
struct RailRow {
  std::string machineId;
  std::optional<std::string> agentId;
  bool operator==(const RailRow&) const = default;
};

// A terminal screen's ground and text colours, as 0xRRGGBB.
struct TerminalColours {
  uint32_t background = 0;
  uint32_t foreground = 0;
};
// The `theme_set` payload: `background` and `foreground` as "#" and six
// lower-case hex digits.
boost::json::object terminalThemeColours(const TerminalColours& colours);

// Taken when keyboard focus went to the tab strip.
struct TabStripHold {
  std::optional<int> paneId;
  int64_t focusRequest = 0;
  std::string swarmId;
};

// What the Swarm tabs need of whoever holds the Swarm client; an unset
// hook does nothing (false / none).
struct SuperTabHosting {
  std::function<void()> enter;
  std::function<void(const std::string& superTabId)> noteOpenedInRun;
  std::function<void(const std::string& superTabId, bool visible)> rememberVisibility;
  std::function<void(const std::string& superTabId)> release;
  // The Swarm's loaded controller has a snapshot listing that agent.
  std::function<bool(const std::string& superTabId, const std::string& machineId, const std::string& corvaneId)>
      listsAgent;
  // The Swarms hidden from the strip, in the client's order.
  std::function<std::vector<std::string>()> hiddenIds;
  std::function<void()> announceVisibleAgents;
};

// A hidden Swarm that no tab shows, offered for reopening.
struct ClosedSuperTab {
  std::string id;
  std::string name;
  bool operator==(const ClosedSuperTab&) const = default;
};

class WorkspaceState final : public WorkspaceFamily {
 public:
  // Attached to the state object: its adapter and pane layout store.
  WorkspaceState();
  // On its own (tests): `host` and `store` must outlive the state.
  WorkspaceState(WorkspaceHost& host, PaneLayoutStore& store);
  ~WorkspaceState() override;

  void attach(AppNotifier& app) override;

  // ---- members ----
  const std::vector<SwarmPtr>& swarms() const { return swarms_; }
  const std::vector<SwarmTab>& tabs() const override;
  const std::string& activeSwarmId() const override { return activeSwarmId_; }
  int nextSwarmNumber() const { return nextSwarmNumber_; }
  int nextPaneId() const { return nextPaneId_; }
  const std::map<std::string, std::string>& swarmDrafts() const { return swarmDrafts_; }
  const std::optional<std::string>& workspaceBanner() const { return workspaceBanner_; }
  bool workspaceBannerRetry() const { return workspaceBannerRetry_; }
  void dismissBanner();
  const std::optional<std::string>& selectedMachineId() const { return selectedMachineId_; }
  const std::optional<std::string>& machineProfile() const { return machineProfile_; }
  // Shows the tabs of one machine ("" or none: every tab); saved, and the
  // focus moves to the profile's first tab unless one of its tabs is active.
  void setMachineProfile(std::optional<std::string> profile);
  int64_t focusRequest() const { return focusRequest_; }
  int64_t tabStripRequest() const { return tabStripRequest_; }
  const std::optional<TabStripHold>& tabStripHold() const { return tabStripHold_; }
  bool railFocused() const { return railFocused_; }
  int64_t layoutRevision() const { return layoutRevision_; }
  int64_t layoutGeneration() const { return layoutGeneration_; }
  int layoutRestoresRunning() const { return layoutRestoresRunning_; }
  // Called with a tab after the user arranged it, in the order added.
  std::vector<std::function<void(Swarm&)>>& arrangementListeners() { return arrangementListeners_; }

  // ---- queries ----
  // The tab named by activeSwarmId, else the first tab.
  Swarm& activeSwarm() const;
  SwarmPtr swarmById(const std::string& id) const;
  std::optional<int> focusedPaneId() const { return activeSwarm().focusedPaneId; }
  void setFocusedPaneId(std::optional<int> id) { activeSwarm().focusedPaneId = id; }
  TerminalPanePtr focusedPane() const;
  // Every pane of every tab once, in strip order and then tab order.
  std::vector<TerminalPanePtr> allPanes() const;
  std::vector<TerminalPanePtr> panesFor(const std::string& machineId) const;
  // The tabs the window shows under its machine profile.
  std::vector<SwarmPtr> profileSwarms() const;
  bool canAddPane() const { return activeSwarm().panes.size() < kMaxTabPanes; }
  TerminalPanePtr paneOfAgent(const std::string& machineId, const std::string& agentId) const;
  // The agent the pane's machine reports for it; none for an empty pane or
  // an agent not (yet) listed.
  const Agent* agentOf(const TerminalPane& pane) const;

  // ---- presets ----
  std::optional<PanePreset> presetFor(int n) const;
  const std::map<int, PanePreset>& panePresets() const { return activeSwarm().presets; }
  std::optional<int> gridColumns() const { return activeSwarm().gridColumns; }
  void setGridColumns(std::optional<int> columns) { activeSwarm().gridColumns = columns; }
  // The active tab's tiles as laid out, or none.
  std::optional<std::vector<PaneRect>> activeTileShape() const;
  void setPreset(int n, PanePreset preset);
  void resetPaneSizes();

  // ---- tabs ----
  void newSwarm(NewSwarmOptions options = {});
  bool isDraftSwarm(const std::string& id) const;
  bool cancelSwarmDraft(const std::string& id);
  void selectSwarm(const std::string& id, bool attachPending = true);
  void selectSwarmByIndex(int index);
  void stepSwarm(int step);
  bool tabStripFocused() const;
  void focusFromTabStrip();
  void renameSwarm(const std::string& id, const std::string& name);
  // Names a tab without making the name custom (a custom name stays).
  void renameTabAutomatically(const std::string& id, const std::string& name);
  // Tab id to the name the user sees, for every tab in strip order; may
  // start window-name requests, never waits.
  std::vector<std::pair<std::string, std::string>> workspaceTabNames() const;
  std::optional<WindowNameRequest> windowNameRequest(const Swarm& tab) const;
  // The mirror of the preference that turns window names on.
  bool autoRenameTabs() const { return autoRenameTabs_; }
  void setAutoRenameTabs(bool on);
  void reorderSwarm(const std::string& id, int index);
  Swarm& ensureBackgroundTab(const std::string& id, const std::string& name);
  Future<void> addAgentToSwarm(std::string machineId, std::string agentId,
                               std::optional<std::string> swarmId = std::nullopt,
                               AttachIntent intent = AttachIntent::person);
  Future<void> closeSwarm(std::string id);
  // Names the active tab and places each member in it, side by side; done
  // when every placement is.
  struct SeedMember {
    std::string agentId;
    std::string machineId;
  };
  Future<void> seedSwarm(std::string name, std::vector<SeedMember> members);
  // An agent is gone: its panes and the viewers it owns leave every tab,
  // ordinary tabs it emptied close, and its terminals are detached.
  Future<void> closeAgentPanes(std::string machineId, std::string agentId);
  // Ordinary tabs among `tabs` left with no panes and no presets go (no
  // closed-work entry); neither saves nor notifies.
  void closeTabsEmptiedByStop(const std::vector<SwarmPtr>& tabs);

  // ---- panes ----
  // Places the agent in a tab (see the options); refusals show a banner.
  Future<void> assignAgentToPane(std::optional<int> paneId, std::string machineId, std::string agentId,
                                 AssignOptions options = {});
  bool revealAgentView(const std::string& machineId, const std::string& agentId,
                       const std::optional<std::string>& preferredSwarmId = std::nullopt);
  // The agents on screen in the active tab, as (agentId, machineId).
  std::vector<std::pair<std::string, std::string>> visibleOnTab(bool resumed = true) const;
  void toggleComposer(int paneId);

  // Removes the pane at once (no guards, no review): an emptied ordinary
  // tab closes whole, else the agent is remembered for reopening.
  Future<void> closePane(int paneId, std::optional<std::string> swarmId = std::nullopt);

  // ---- viewers (workspace_state_viewers.cpp) ----
  // Brings the agent's viewer panes in every tab in line with its record
  // (its viewerUrl, else viewerError); saves when anything changed, which
  // it answers. The caller tells the observers.
  bool syncViewerPane(const std::string& machineId, const std::string& agentId);
  static std::string viewerKey(const std::string& machineId, const std::string& agentId) {
    return machineId + "/" + agentId;
  }
  // Viewer key to the page (or error) showing when the user closed it.
  const std::map<std::string, std::string>& dismissedViewers() const { return dismissedViewers_; }
  void forgetDismissedViewer(const std::string& machineId, const std::string& agentId) {
    dismissedViewers_.erase(viewerKey(machineId, agentId));
  }
  bool viewerPaneShown(const std::string& machineId, const std::string& agentId) const;
  void showCorvaneViewer(const std::string& machineId, const std::string& agentId);
  // Closes the agent's viewer in the active tab, or brings it back.
  Future<void> toggleViewerPane(std::string machineId, std::string agentId);
  // One request of a viewer's interactive surface to the agent's machine
  // (`viewer_surface`, 25 s); the reply's payload.
  Future<boost::json::object> viewerSurface(std::string machineId, std::string agentId, boost::json::object payload);

  // ---- finder panes ----
  // The finder folders chosen per agent (made on first use over the layout
  // store's document).
  FinderRoots& finderRoots();
  // Adds the agent's finder pane to each tab showing the agent that lacks
  // one (its folder chosen); whether it added any. Neither saves nor tells.
  bool syncFinderPane(const std::string& machineId, const std::string& agentId);
  // Remembers the agent's finder folder and opens its finder pane; none on
  // success, else the text to show.
  std::optional<std::string> openFinderBeside(const std::string& machineId, const std::string& agentId,
                                              const std::string& root);

  // ---- companions (workspace_state_companions.cpp) ----
  // Adds the companion pane (and an empty terminal pane) to the Companions
  // tab, or empties the tab; tells the observers, does not save.
  void syncCompanionViewer(bool show, const std::optional<std::string>& machineId);
  // Binds the companion pane to its paired agent and shows that agent's
  // terminal beside it (none: only the binding).
  Future<void> showCompanionTerminal(std::optional<std::string> machineId, std::optional<std::string> agentId);
  // Selects the Companions tab; an untouched new tab becomes it, else one is added.
  void openCompanions();

  // ---- desk ----
  // Synchronises the tabs through `service` (which must outlive the state).
  void useDesk(DeskService& service);
  DeskSync* desk() const { return desk_.get(); }
  // The local machine id was followed: the desk may join.
  void allowDesk(bool allowed);
  // The tracked tabs (ordinary, not drafts) in desk form.
  std::vector<DeskTab> deskProjection() const;
  DeskLayout deskLayoutOf(const Swarm& tab) const;
  // Every synced tab of 2 to 9 agent panes gets an explicit manual shape.
  void freezeDeskLayouts();
  void dropSharedWork() override;
  // Makes the tabs match a desk state (the desk's tabs, order, custom
  // names, agents and layouts; local viewers, starting agents, local-only
  // tabs, the active tab and focus are kept where they still exist).
  void deskReconcile(const std::vector<DeskTab>& next, const std::vector<DeskTab>& previous, bool joining);
  void applyDeskLayout(Swarm& tab, const std::optional<DeskLayout>& layout);
  // Puts pinned panes back on their slots, lowest slot first.
  void settlePins(Swarm& tab);
  bool focusClaimsInput() const { return focusClaimsInput_; }

  // ---- closed work ----
  // Newest first.
  std::vector<ClosedWork> closedHistory() const;
  bool canReopenLastClosed() const;
  bool canReopenClosed(const std::string& id) const;
  // The newest entry when `historyId` is none; false when nothing reopened.
  bool reopenClosed(std::optional<std::string> historyId = std::nullopt);
  void reopenClosedSwarm(const std::string& id);
  // Resumes the pane's agent when it was stopped, then claims its terminal
  // (a failure shows in the banner; the pane stays).
  Future<void> openSavedPane(int paneId);
  void clearClosedWork() override { closedWork_.clear(); }

  // ---- Swarm tabs (workspace_state_super_tabs.cpp) ----
  void useSuperTabHosting(SuperTabHosting hosting) { superTabHosting_ = std::move(hosting); }
  // Selects the tab showing the Swarm, else binds it into `intoSwarmId`
  // (an empty new-tab page or draft), else into a new tab.
  void openSuperTab(const std::string& superTabId, const std::string& name,
                    const std::optional<std::string>& intoSwarmId = std::nullopt);
  // The tab shows the Swarm; other tabs showing it merge into it.
  void bindSuperTab(const std::string& tabId, const std::string& superTabId, const std::string& name);
  // Switches the Swarm a Swarm tab shows.
  void showSuperTabIn(const std::string& tabId, const std::string& superTabId, const std::string& name);
  std::optional<std::string> superTabName(const std::string& superTabId) const;
  const std::map<std::string, std::string>& superTabNames() const { return superTabNames_; }
  void markSuperTabDraft(const std::string& tabId);
  void finishSuperTabDraftNavigation(const std::string& tabId);
  void applySuperTabLayout(const std::string& tabId, const std::optional<std::string>& key, int count,
                           std::optional<int> columns, std::optional<PanePreset> preset,
                           const std::map<std::string, PaneArrangementPtr>& arrangements);
  void copySuperTabLayout(const std::string& tabId, const Swarm& source);
  // A watch-only pane for an agent of the tab's Swarm (notifies, no save).
  void reserveSuperTabPane(const std::string& tabId, const std::string& machineId, const std::string& agentId);
  Future<void> releaseSuperTabView(std::string tabId, int paneId);
  void setSuperTabTerminalsShown(const std::string& tabId, bool shown);
  const std::optional<std::string>& superTabTerminalsShown() const { return superTabTerminalsShown_; }
  // The account's Swarm list was read (id, name in list order): names,
  // new tabs for listed Swarms that are neither shown nor hidden (`opened`
  // hears of each). Saves and notifies as needed.
  void applyListedSwarms(const std::vector<std::pair<std::string, std::string>>& listed,
                         const std::set<std::string>& hidden, const std::function<void(const std::string&)>& opened);
  // Tabs of the Swarm take its name (custom); whether one changed (saved).
  bool takeSuperTabName(const std::string& superTabId, const std::string& name);
  // Hidden Swarms no tab shows that have a known name, by name.
  std::vector<ClosedSuperTab> closedSuperTabs() const;
  bool openClosedSuperTab(const std::string& superTabId, const std::optional<std::string>& intoSwarmId);
  void forgetAccountNames() override { superTabNames_.clear(); }

  // ---- splits, resizing, moves beside ----
  std::optional<PaneSplitRequest> preparePaneSplit(PaneResizeAxis axis, std::optional<int> paneId = std::nullopt) const;
  bool isPaneSplitCurrent(const PaneSplitRequest& request) const;
  // Stores a shape the user made with a divider; false when refused.
  bool resizePanes(const std::string& swarmId, const std::string& key, const PaneArrangementPtr& arrangement,
                   bool persist);
  int64_t paneResizeRequests() const { return paneResizeRequests_; }
  void beginPaneResize();
  void setPaneFixedWidth(int paneId, std::optional<double> width);
  bool isPaneBeside(int paneId, int targetPaneId, PaneSide side) const;
  bool canMovePaneBeside(int paneId, int targetPaneId, PaneSide side) const {
    return moveBesideShape(paneId, targetPaneId, side) != nullptr;
  }
  bool movePaneBeside(int paneId, int targetPaneId, PaneSide side);

  // ---- focus, zoom, pins ----
  void focusPane(int paneId, bool reveal = false);
  void focusPaneByIndex(int index);
  void focusLastPane();
  void toggleZoomPane();
  void togglePinPane(int paneId);
  bool isPanePinned(const TerminalPane& pane) const { return pinnedSlotFor(pane).has_value(); }
  std::optional<int> pinnedSlotFor(const TerminalPane& pane) const;
  void reorderPane(int paneId, int otherPaneId, bool reveal = false);
  void movePaneDirection(int dx, int dy);
  void focusPaneVertically(int dy);
  void focusPaneHorizontally(int dx);
  bool isPaneFocused(int paneId) const;
  bool isPaneEmphasized(const TerminalPane& pane) const;
  bool railLayout() const { return railLayout_; }
  // The workspace screen started: pins stay in the tabs, no rail wrap.
  void leaveRailLayout();
  void focusRail();
  void unfocusRail();
  // This computer's machines first, then the others; each machine's row,
  // then, for a machine kept connected, one row per agent.
  std::vector<RailRow> railRows() const;
  // A pane's terminal view took input focus by itself: focus it as a
  // device action (the agent is not marked seen, input is not claimed).
  void focusPaneFromRenderer(int paneId);

  // ---- close requests (workspace_state_close_requests.cpp) ----
  // Closes a pane of the active tab as the user asked: its close guards,
  // then the review of the sessions it would leave without a view, then
  // closePane. A second request for the same pane joins the running one.
  Future<void> requestClosePane(int paneId);
  // The same for a whole tab; it closes only when it still holds exactly
  // the panes it held when asked.
  Future<void> requestCloseSwarm(std::string id);
  void setSessionCloseReview(SessionCloseReview review) { sessionCloseReview_ = std::move(review); }
  // Why the agent may not be stopped because it leads a project of a Swarm
  // (installed by whoever holds the Swarm client); none: it may.
  using LeadProtection =
      std::function<std::optional<std::string>(const std::string& machineId, const std::string& agentId)>;
  void setLeadProtection(LeadProtection protection) { leadProtection_ = std::move(protection); }
  // The agent's session close, for the review; without the host's seam
  // every mode answers "UNSUPPORTED".
  SessionCloseFn prepareSessionClose(const std::string& machineId, const Agent& agent,
                                     std::optional<std::string> changeId = std::nullopt);
  // Whether closing `closing` in tab `swarmId` may stop the agent: it leads
  // no Swarm project, some closing pane shows it and no other pane does (in
  // this tab or another).
  bool canStop(const std::string& machineId, const std::string& agentId, const std::string& swarmId,
               const std::vector<TerminalPanePtr>& closing, bool wholeTab) const;
  // A close request covering a view of the agent runs.
  bool closingView(const std::string& machineId, const std::string& agentId) const;
  // Moves the pane (and the viewers of its agent) from `fromSwarmId` into
  // `toSwarmId` and selects it; false (a full tab shows a banner) when not.
  bool movePaneToSwarm(int paneId, const std::string& toSwarmId, const std::string& fromSwarmId);

  // ---- terminals (workspace_state_attach.cpp) ----
  // Whether the pane's terminal may be opened now (its machine known, not
  // offline, with terminals, linked, and listing the agent with a terminal).
  bool canAttachPane(const TerminalPane& pane) const;
  // Attaches what waits on one machine: panes of the active tab, and failed
  // sessions elsewhere (automatic, on machines with noTakeover); then
  // reschedules retries.
  void attachPendingPanes(const std::string& machineId, AttachIntent intent, bool retryExisting = true);
  // Attaches a pane without a session, or reopens its session.
  Future<void> reattachPane(TerminalPanePtr pane, AttachIntent intent);
  // Creates and opens the pane's session (it is set before the first wait).
  Future<void> attachSession(TerminalPanePtr pane, AttachIntent intent = AttachIntent::person);
  // Takes the session off the pane, closing it first when `closing`.
  Future<void> detachSession(TerminalPanePtr pane, bool closing);
  // Detaches (closing) the sessions of the panes showing the agent; how many.
  Future<int> detachAgentSessions(std::string machineId, std::string agentId);
  // Shows an agent and has no session, or one in error or closed that is
  // not a read-only stream.
  bool paneNeedsAttach(const TerminalPane& pane) const;
  bool panesNeedAttach(const std::string& machineId) const;
  bool paneRetryWanted(const TerminalPane& pane) const;
  void schedulePaneRetries();
  void cancelPaneRetries();
  const PaneRetries& paneRetries() const { return paneRetries_; }
  // The sessions of the panes on the machine, then its background sessions.
  std::vector<TerminalSession*> terminalSessionsFor(const std::string& machineId) const;
  // One binary message of the machine's connection, routed by stream id.
  Future<void> handleTerminalBinary(std::string machineId, std::string bytes);
  // A "terminal_" event of the machine, handed to every session of it.
  Future<void> handleTerminalEvent(std::string machineId, boost::json::object frame);
  Future<bool> sendTerminalBinary(const std::string& machineId, TerminalBinaryFrame frame);
  // The daemon opened the agent's terminal on another machine: its first
  // pane follows it there, then the old agent goes.
  Future<void> handoffTerminalPane(std::string fromMachineId, std::string fromAgentId, std::string toMachineId,
                                   std::string toAgentId);
  // A deleted agent's successor takes over its panes and tab titles; desk
  // tabs made only of them take a new desk id.
  Future<void> handOverViews(std::string machineId, std::string oldAgentId, std::string newAgentId);
  // The terminal colours sent to machines (`theme_set`), as given by the
  // screen's palette and terminal theme; none: nothing is sent.
  void setTerminalThemeColours(std::function<std::optional<TerminalColours>()> colours) {
    terminalThemeColours_ = std::move(colours);
  }
  // Sends the colours to one machine (5 s; a failure is only logged).
  void announceTerminalTheme(const std::string& machineId);
  // Sends them to every connected machine (the palette or theme changed).
  void announceTerminalThemeEverywhere();
  // The focused pane's session on the active tab, or none.
  TerminalSession* activeTerminal() const;
  // A session of no pane (a background delivery); it sees its machine's
  // terminal traffic until removed or disposed.
  void addBackgroundSession(std::shared_ptr<TerminalSession> session);
  void removeBackgroundSession(const TerminalSession& session);
  // How this client names itself to the terminal streams it opens.
  std::optional<TerminalClientDescriptor> terminalClient() const { return host_ ? host().terminalClient() : std::nullopt; }
  // What the terminal panes need of a machine: its facts (none: unknown)
  // and the reader of its agents' media files.
  std::optional<PaneMachineFacts> paneMachine(const std::string& machineId) const {
    return host_ ? host().paneMachine(machineId) : std::nullopt;
  }
  WorkspaceHost::MediaChunkReader mediaChunkReader() const {
    return host_ ? host().mediaChunkReader() : WorkspaceHost::MediaChunkReader();
  }

  // ---- layout ----
  // The one save point: bookkeeping, then the write (held back by the host
  // while a kept sign-in is being confirmed).
  void persistLayout();
  void saveLayout() override;
  Future<void> flushPaneLayout() override;
  Future<void> restorePaneLayout(bool claimOnAttach) override;
  Future<void> closeAllPanes() override;
  void forgetDrafts() override { swarmDrafts_.clear(); }
  bool storeTabActive() const override;
  void showStoreTab() override;
  void showDevicesTab() override;
  // Told the closed-work id of each closed tab that hosted a Swarm.
  int listenSuperTabClosures(std::function<void(const std::string& closedId)> listener) {
    superTabClosureListeners_[++superTabClosureToken_] = std::move(listener);
    return superTabClosureToken_;
  }
  void unlistenSuperTabClosures(int token) { superTabClosureListeners_.erase(token); }
  void startNewTab() override;
  // Moves the layout saved under `fromMachineId` to `toMachineId` (with
  // `dropOthers`, the other machines' panes go) and rebuilds the tabs from
  // it; re-seats run one after another. False (with a banner when the move
  // failed) when not re-seated.
  Future<bool> reseatDesk(std::optional<std::string> fromMachineId, std::string toMachineId) override;
  Future<bool> reseatDesk(bool dropOthers, std::optional<std::string> fromMachineId, std::string toMachineId,
                          bool persistCurrent);
  // Panes left under this computer's own id (`computerId`) when the local
  // machine has another id and no known machine has that one.
  std::optional<std::string> strandedGuestTiles(const std::optional<std::string>& machineId,
                                                const std::optional<std::string>& computerId) const;
  // Clears claimOnAttach on every pane (the launch claim expired).
  void expireLaunchClaim();

 private:
  struct AppHost;

  WorkspaceHost& host() const { return *host_; }
  PaneLayoutStore& store() const { return *store_; }
  void notify() { host().changed(); }
  std::string takeDefaultTabId();
  void appendDefaultTab();
  bool ensureProfileFocus();
  void followFocusedMachine();
  // A navigation: marks the agent seen and lets the focus claim input,
  // except during a device action.
  void noteNavigation();
  void personArranged(Swarm& tab);
  void removeSwarmAt(std::size_t index);
  std::optional<std::size_t> indexOf(const std::string& id) const;
  bool holdsPane(const TerminalPane& pane) const;
  void setPin(TerminalPane& pane, std::optional<int> slot);
  std::optional<int> neighbour(int dx, int dy) const;
  PaneArrangementPtr moveBesideShape(int paneId, int targetPaneId, PaneSide side) const;
  PaneArrangementPtr balancedIfAsked(const PaneArrangementPtr& arrangement, std::optional<PaneSize> minSize) const;
  std::optional<int> wrapVertically(int dy) const;
  void holdTabStrip();
  bool enterGridFromTabStrip();
  Future<void> readPaneLayout(bool claimOnAttach);
  bool pristine(const std::string& notedActive) const;
  // Filled by later parts of the workspace: the closed-work history and the
  // viewer pane of an agent.
  void rememberClosed(ClosedWork work);
  bool canReopenSwarm(const ClosedSwarm& entry) const;
  // Starts openSavedPane for each pane whose agent its machine lists as stopped.
  void openSavedPanes(const std::vector<TerminalPanePtr>& panes);
  std::string takeClosedId() { return "closed-" + std::to_string(closedCounter_++); }
  // Selects the tab of a utility kind; an untouched new tab becomes it,
  // else one is added at the end.
  void showUtilityTab(const std::string& kind, const std::string& name, bool endNewTabPage);
  // Takes the pane out of the tab; one no tab holds loses its terminal.
  void dropFromTab(Swarm& tab, const TerminalPanePtr& pane);
  // Puts an accompanying pane in front of the agent's own pane at `index`.
  void insertViewer(Swarm& tab, std::size_t index, TerminalPanePtr pane);
  bool pendingPane(const TerminalPane& pane) const;

  Future<void> afterCloseGuards(std::vector<TerminalPanePtr> panes, std::function<Future<void>()> action);
  Future<void> requestViewClose(std::string key, SwarmPtr tab, std::vector<TerminalPanePtr> panes,
                                std::function<Future<void>()> action, std::optional<std::string> tabName,
                                bool wholeTab);
  Future<void> runViewClose(std::string key, std::string swarmId, std::vector<StopCandidate> candidates,
                            std::vector<std::pair<std::string, std::string>> covered,
                            std::function<Future<void>()> action, std::optional<std::string> tabName,
                            std::function<bool(const std::string&, const std::string&)> canStopFn, int64_t epoch,
                            std::shared_ptr<Completer<void>> done);
  void onSessionChanged(TerminalSession& session);
  bool retryPhasesChanged() const;
  void retryPane(int paneId, int attempt);
  TerminalPanePtr livePane(int paneId) const;
  std::vector<std::shared_ptr<TerminalSession>> heldSessionsFor(const std::string& machineId) const;
  // The distinct machines of every pane, in pane order.
  std::vector<std::string> paneMachineIds() const;
  // Placement's last step: the placed pane's terminal, on the active tab or
  // when it already has one.
  Future<void> attachPlaced(TerminalPanePtr pane, bool activeTab, AttachIntent intent);

  Future<bool> reseatAfterCleanup(bool dropOthers, std::optional<std::string> fromMachineId, bool persistCurrent,
                                  int64_t epoch, std::string toMachineId);
  bool deskTracks(const Swarm& tab) const { return tab.kind == kCorvaneTabKind && !isDraftSwarm(tab.id); }
  void giveDeskIds();
  // A fresh desk id; the active tab and drafts follow it.
  void reidentify(Swarm& tab);

  std::unique_ptr<WorkspaceHost> ownedHost_;
  std::unique_ptr<DeskSync> desk_;
  WorkspaceHost* host_ = nullptr;
  PaneLayoutStore* store_ = nullptr;

  std::vector<SwarmPtr> swarms_;
  mutable std::vector<SwarmTab> tabIds_;
  std::string activeSwarmId_ = "swarm-1";
  int nextSwarmNumber_ = 2;
  int nextPaneId_ = 1;
  std::map<std::string, std::string> swarmDrafts_;
  std::optional<std::string> workspaceBanner_;
  bool workspaceBannerRetry_ = true;
  std::optional<std::string> selectedMachineId_;
  std::optional<std::string> machineProfile_;
  int64_t focusRequest_ = 0;
  int64_t tabStripRequest_ = 0;
  std::optional<TabStripHold> tabStripHold_;
  bool railFocused_ = false;
  bool railLayout_ = true;
  bool focusClaimsInput_ = true;
  bool deviceAction_ = false;
  int64_t layoutRevision_ = 0;
  int64_t paneResizeRequests_ = 0;
  int64_t layoutGeneration_ = 0;
  int layoutRestoresRunning_ = 0;
  int closedCounter_ = 1;
  std::map<int, std::function<void(const std::string&)>> superTabClosureListeners_;
  int superTabClosureToken_ = 0;
  std::vector<ClosedWork> closedWork_;
  std::vector<std::function<void(Swarm&)>> arrangementListeners_;

  // Swarm tabs.
  SuperTabHosting superTabHosting_;
  std::map<std::string, std::string> superTabNames_;
  std::optional<std::string> superTabTerminalsShown_;

  // Close requests.
  SessionCloseReview sessionCloseReview_;
  LeadProtection leadProtection_;
  std::map<std::string, std::string> dismissedViewers_;
  std::unique_ptr<FinderRoots> finderRoots_;
  SerialQueue reseats_;
  std::function<std::optional<TerminalColours>()> terminalThemeColours_;
  bool autoRenameTabs_ = false;
  std::map<std::string, Future<void>> viewCloseRequests_;
  std::map<std::pair<std::string, std::string>, int> closingViews_;

  // Terminals.
  PaneRetries paneRetries_;
  std::map<const TerminalSession*, int> retryPhases_;
  std::map<const TerminalSession*, ListenerSubscription> sessionListeners_;
  std::map<const TerminalSession*, TerminalSessionStatus> seenStatus_;
  std::vector<std::shared_ptr<TerminalSession>> backgroundSessions_;
  Lifetime lifetime_;
};

}  // namespace corvane
