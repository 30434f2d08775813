// What the tab activity sidebar of one desk tab shows and when it reads
// again: the corvanes of the tab with what each is doing ("tab_activity"),
// and the tab's tasks, loaded through the shared-tabs side. Reads run on a
// period (30 s and 60 s by default), when a live frame of the tab is heard,
// when a corvane of the tab stops working, and on the return to the
// foreground; none starts in the background.
//
//   TabActivitySidebarState sidebar(host, "desk-1");
//   sidebar.start();
//   if (sidebar.fallback()) listPanes(host.panes("desk-1")); else listRows(*sidebar.rows());
//
// UI loop only.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/state/tab_activity_reader.h"
#include "ui/foundation/controller.h"

namespace corvane {

// The shared tab a desk tab shows.
struct SharedTabLink {
  std::string sharedTabId;
  // The user's own account is known and does not own the share: such a
  // member asks by the shared tab's id, everyone else by the desk tab's.
  bool memberOfOthers = false;
};

// A live activity frame of a shared tab.
struct SharedActivityFrame {
  std::string sharedTabId;
  std::string machineId;
  std::string agentId;
  std::string state;  // "working", "idle" or "unknown"
  bool operator==(const SharedActivityFrame&) const = default;
};

struct TabPaneAgent {
  std::string machineId;
  std::string agentId;
  int paneId = 0;
};

class TabActivitySidebarState final : public Controller {
 public:
  struct Host {
    // Throws SharedTabsFailure.
    std::function<Future<std::vector<TabCorvaneActivity>>(std::string id)> readActivity;
    // The desk tab's agent panes, in pane order.
    std::function<std::vector<TabPaneAgent>(const std::string& deskTabId)> panes;
    // The machine reports the agent in a turn.
    std::function<bool(const std::string& machineId, const std::string& agentId)> working;
    Listenable* app = nullptr;
    ValueNotifier<bool>* foreground = nullptr;
    // The shared-tabs side; none: every tab is unshared and tasks are not loaded.
    std::function<std::optional<SharedTabLink>(const std::string& deskTabId)> sharedTabFor;
    std::function<void(const std::string& key, std::optional<std::string> deskTabId)> loadTasks;
    ValueNotifier<std::optional<SharedActivityFrame>>* liveActivity = nullptr;
    // None: the failure's message.
    std::function<std::string(const SharedTabsFailure&)> errorText;
  };

  TabActivitySidebarState(Host host, std::string tabId, Duration activityEvery = std::chrono::seconds(30),
                          Duration tasksEvery = std::chrono::seconds(60));
  ~TabActivitySidebarState() override;
  void dispose() override;

  // Subscribes; the first reads follow on the next turn of the loop.
  void start();
  // The same state shows another desk tab: what was read is forgotten.
  void moveTo(std::string tabId);

  const std::string& tabId() const { return tabId_; }
  // None while loading.
  const std::optional<std::vector<TabCorvaneActivity>>& rows() const { return rows_; }
  // List the tab's own panes instead of the rows.
  bool fallback() const { return fallback_; }
  const std::optional<std::string>& error() const { return error_; }
  std::optional<SharedTabLink> shared() const;
  // The key of the tab's tasks, and the id "tab_activity" is asked with.
  std::string tasksKey() const;
  std::string activityTabId() const;
  std::vector<TabPaneAgent> panes() const;
  std::optional<int> paneOf(const std::string& machineId, const std::string& agentId) const;

  bool corvanesOpen = true;
  bool tasksOpen = true;

  // Joins a read in flight; asked during one, one more read follows it.
  Future<void> readActivity();
  void readTasks();

 private:
  void begin();
  Future<void> readWhileAsked();
  Future<void> readOnce();
  void armActivity();
  void armTasks();
  std::set<std::string> liveWorking() const;
  void foregroundChanged();
  void heardFrame();
  void appChanged();
  bool inForeground() const { return !host_.foreground || host_.foreground->value(); }

  Host host_;
  std::string tabId_;
  Duration activityEvery_;
  Duration tasksEvery_;
  std::optional<std::vector<TabCorvaneActivity>> rows_;
  bool fallback_ = false;
  std::optional<std::string> error_;
  std::optional<Future<void>> flight_;
  bool again_ = false;
  uint64_t generation_ = 0;
  Timer activityTimer_;
  Timer tasksTimer_;
  Timer startTimer_;
  bool activityDue_ = false;
  bool tasksDue_ = false;
  std::set<std::string> live_;
  std::set<std::string> heardWorking_;
  ListenerSubscription appWatch_;
  ListenerSubscription foregroundWatch_;
  ListenerSubscription frameWatch_;
};

}  // namespace corvane
