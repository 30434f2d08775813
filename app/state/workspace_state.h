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

#include "app/state/desk_sync.h"
#include "app/state/pane_attach.h"
#include "app/state/pane_layout_store.h"
#include "app/state/workspace_closed_work.h"
#include "app/state/swarm.h"
#include "app/state/workspace_family.h"
#include "app/state/workspace_host.h"

namespace corvane {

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

// Taken when keyboard focus went to the tab strip.
struct TabStripHold {
  std::optional<int> paneId;
  int64_t focusRequest = 0;
  std::string swarmId;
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
  void reorderSwarm(const std::string& id, int index);
  Swarm& ensureBackgroundTab(const std::string& id, const std::string& name);
  Future<void> addAgentToSwarm(std::string machineId, std::string agentId,
                               std::optional<std::string> swarmId = std::nullopt,
                               AttachIntent intent = AttachIntent::person);
  Future<void> closeSwarm(std::string id);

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
  void clearClosedWork() override { closedWork_.clear(); }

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
  // Whether the machines rail has rows to focus (the machines state's rows).
  std::function<bool()> railHasRows;

  // ---- layout ----
  // The one save point: bookkeeping, then the write (held back by the host
  // while a kept sign-in is being confirmed).
  void persistLayout();
  void saveLayout() override;
  Future<void> flushPaneLayout() override;
  Future<void> restorePaneLayout(bool claimOnAttach) override;
  Future<void> closeAllPanes() override;
  void forgetDrafts() override { swarmDrafts_.clear(); }
  void startNewTab() override;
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
  // Filled by later parts of the workspace: the terminal detach, the
  // closed-work history and the viewer pane of an agent.
  Future<void> detachSession(TerminalPanePtr pane, bool closing);
  void rememberClosed(ClosedWork work);
  bool canReopenSwarm(const ClosedSwarm& entry) const;
  std::string takeClosedId() { return "closed-" + std::to_string(closedCounter_++); }
  void syncViewerPane(const std::string& machineId, const std::string& agentId) { (void)machineId, (void)agentId; }
  bool pendingPane(const TerminalPane& pane) const;

  bool deskTracks(const Swarm& tab) const { return tab.kind == kCorvaneTabKind && !isDraftSwarm(tab.id); }
  void giveDeskIds();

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
  int64_t layoutRevision_ = 0;
  int64_t paneResizeRequests_ = 0;
  int64_t layoutGeneration_ = 0;
  int layoutRestoresRunning_ = 0;
  int closedCounter_ = 1;
  std::vector<ClosedWork> closedWork_;
  std::vector<std::function<void(Swarm&)>> arrangementListeners_;
};

}  // namespace corvane
