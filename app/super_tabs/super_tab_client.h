// The one owner of the signed-in account's open Swarms. Screens open a
// Swarm (one controller per Swarm id, shared by every caller), peek at an
// open one and release it; a release disposes the controller and then
// flushes its local state document. Binding another account raises the
// epoch: every open controller loses its access (its unsent work stays in
// its document), and a call made for an earlier epoch fails with
// FORBIDDEN without being sent. `swarm_changed` pushes reach the
// controllers. UI loop only.
//
//   SuperTabClient client({call, &store}, loop);
//   client.bind("p1");
//   auto controller = co_await client.open("t1");
//   client.swarmChanged(pushPayload);
//   client.release("t1");
#pragma once

#include <boost/json.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/corvane_file_store.h"
#include "app/super_tabs/super_tab_account_keys.h"
#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_list_page.h"
#include "app/super_tabs/super_tab_mentions.h"
#include "app/super_tabs/super_tab_reminders.h"
#include "app/super_tabs/super_tab_reply_notices.h"
#include "app/super_tabs/super_tab_saved_views.h"
#include "app/super_tabs/super_tab_snapshot.h"
#include "ui/foundation/future.h"
#include "ui/foundation/lifetime.h"
#include "ui/foundation/loop.h"

namespace corvane {

// The name the user chose locally for the agent of a machine and corvane
// id; none when there is no such agent or no chosen name.
using SuperTabChosenName =
    std::function<std::optional<std::string>(const std::string& machineId, const std::string& corvaneId)>;

struct SuperTabClientHooks {
  SuperTabCall call;
  // The per-user store holding each Swarm's local state document.
  LocalKeyValueStore* store = nullptr;
  // The application state's change notification.
  std::function<void()> changed;
  SuperTabFileUploader fileUploader;
  // The computer's time zone; superTabLocalTimeZone when not set.
  std::function<std::optional<std::string>()> localTimeZone;
  // A complete Swarm list, in the service's order, and the ids kept out
  // of new workspace tabs.
  std::function<void(const std::vector<SuperTabListedSwarm>&, const std::set<std::string>&)> onSwarmList;
  // Notices to show as system notifications.
  std::function<void(const std::string& tabId, const SuperTabMention&)> mentionNotice;
  std::function<void(const std::string& tabId, const SuperTabReplyRow&)> replyNotice;
  // New messages of a chat set to notify on all, with its newest sequence.
  std::function<void(const std::string& tabId, const SuperTabConversation&, int64_t newest)> chatNotice;
  std::function<void(const std::string& tabId, const SuperTabReminder&)> reminderNotice;
  // A controller's summary (buddy unread, decisions and mentions waiting,
  // last change) changed; the conversation or thread it shows changed.
  std::function<void(const std::shared_ptr<SuperTabController>&)> onSummaryChanged;
  std::function<void(const std::shared_ptr<SuperTabController>&)> onScreenChanged;
  // The saved views of Swarms (none: views are never saved or drawn).
  SuperTabSavedViews* views = nullptr;
  // The discovery tick; zero switches periodic discovery off.
  Duration discoveryEvery = std::chrono::seconds(15);
};

class SuperTabClient {
 public:
  using ControllerPtr = std::shared_ptr<SuperTabController>;

  SuperTabClient(SuperTabClientHooks hooks, Loop& loop);
  ~SuperTabClient();
  SuperTabClient(const SuperTabClient&) = delete;
  SuperTabClient& operator=(const SuperTabClient&) = delete;

  // The same future for every call while the Swarm is open or opening;
  // a failed open leaves nothing behind, so the next one starts afresh.
  Future<ControllerPtr> open(const std::string& tabId);
  ControllerPtr peek(const std::string& tabId) const;
  void release(const std::string& tabId);
  // The open controllers, in opening order.
  std::vector<ControllerPtr> loadedControllers() const;

  void bind(std::optional<std::string> accountId);
  const std::optional<std::string>& account() const { return account_; }
  int64_t epoch() const { return epoch_; }

  // A `swarm_changed` push: a heartbeat (neither `tabId` nor `parts`) or
  // {tabId, parts: ["main" | "machine", ...], lastChangedAt}.
  void swarmChanged(const boost::json::object& payload);
  bool pushing() const;
  void setPageVisible(bool visible);
  bool pageVisible() const { return pageVisible_; }
  void setReading(const SuperTabReading& reading);
  // The Swarm the workspace shows (none: no Swarm); every other one, and
  // every one while the page is hidden, is away.
  void show(std::optional<std::string> tabId);
  const std::optional<std::string>& shownTab() const { return shownTab_; }
  bool awayFor(const std::string& tabId) const { return !pageVisible_ || shownTab_ != tabId; }

  // Reads the account's Swarm list page by page, then the waiting mentions
  // of the listed Swarms that are not open. Never fails: a failure is
  // kept for `stillListed`. One read at a time.
  Future<void> refreshTabs();
  // Whether the Swarm is still on the account's list; fails when that is
  // not known (the list failed, has not answered since the last ask
  // within 60 s, or the account changed).
  Future<bool> stillListed(std::string tabId);
  // Waiting mentions of a Swarm: its open state's, else the list's count.
  int64_t waitingTags(const std::string& tabId) const;
  // The buddy unread count of an open Swarm, else 0.
  int64_t waitingBuddy(const std::string& tabId) const;
  std::optional<std::string> ownerOf(const std::string& tabId) const;
  // The coordinator title, and the reason a close is refused, when the
  // agent of that machine and corvane id leads a project of an open or
  // released Swarm.
  std::optional<std::string> leadCoordinatorForCorvane(const std::string& machineId,
                                                       const std::string& corvaneId) const;
  std::optional<std::string> leadProtectionReasonForCorvane(const std::string& machineId,
                                                            const std::string& corvaneId) const;
  // Whether the open Swarm's agent names changed since the last ask.
  bool agentNamesChanged(const std::string& tabId);
  // Renames the account's agents of the open Swarms (or of `tabId`) to the
  // names the user chose locally, each Swarm, agent and name once; gives
  // the number of renames that succeeded.
  Future<int64_t> syncChosenNames(SuperTabChosenName findAgent, std::optional<std::string> corvaneId = std::nullopt,
                                  std::optional<std::string> machineId = std::nullopt,
                                  std::optional<std::string> tabId = std::nullopt);
  // Renames the agent of that machine and corvane id in every open Swarm
  // that has it; gives the failure texts.
  Future<std::vector<std::string>> renameCorvaneAgent(std::string machineId, std::string corvaneId, std::string name);
  // One read of a Swarm's whole state without opening it.
  Future<SuperTabSnapshot> readSnapshot(std::string tabId);
  const std::vector<std::string>& listedIds() const { return listedIds_; }
  // Shows or hides a Swarm for the user; the hidden set is stored per
  // account. Hidden and deferred Swarms stay listed but get no new
  // workspace tab and no waiting-mention reads.
  Future<void> setTabVisible(std::string tabId, bool visible);
  const std::set<std::string>& hiddenIds() const { return hiddenSet_; }
  // Keeps a just-made Swarm out of discovery until it is shown or the
  // account changes.
  void deferTabDiscovery(const std::string& tabId) { deferredIds_.insert(tabId); }
  // The service can be reached again: open Swarms read, then the list.
  void serverAvailable();
  int64_t listAnswers() const { return listAnswers_; }
  bool asksMentions() const { return asksMentions_; }

  // Cancels every pending view save and clears the account's saved views.
  Future<void> clearSavedViews();
  // Raised by one after each saved view that was written.
  int64_t savedViewsChanged() const { return savedViewsChanged_; }
  // A Swarm's view is written at most this often while it changes.
  static constexpr Duration kViewSaveEvery = std::chrono::seconds(15);
  // Opening waits this long for the saved view before the first read.
  static constexpr Duration kSavedViewWait = std::chrono::milliseconds(250);

  // The client's own calls: the data, failing with SIGNED_OUT without an
  // account and ACCOUNT_CHANGED when the account changed meanwhile.
  Future<boost::json::value> request(std::string method, std::string path, std::optional<boost::json::object> body);

  static constexpr Duration kPushLease = std::chrono::seconds(300);
  static constexpr size_t kReleasedFilesKept = 8;
  // A `stillListed` answer is reused for this long without a new list.
  static constexpr Duration kListAskEvery = std::chrono::seconds(60);
  // With live pushes the list is read at most this often by the tick.
  static constexpr Duration kPushedDiscoveryEvery = std::chrono::seconds(120);

 private:
  Future<ControllerPtr> runOpen(std::string tabId);
  SuperTabCall guardedCall(int64_t epoch);
  void disposeAndFlush(const ControllerPtr& controller);
  using WaitingRecord = SuperTabWaitingRecord;
  Future<void> runListRead();
  // `stillListed`, with none for not knowing.
  Future<std::optional<bool>> listedOrUnknown(std::string tabId);
  Future<boost::json::value> readListPage(std::optional<std::string> cursor);
  Future<void> readTags(std::vector<std::string> ids, int64_t epoch, std::map<std::string, WaitingRecord> waiting);
  void applyAway();
  // Hands the open controller its seen mentions and the notice hooks.
  void wireNotices(const std::string& tabId, SuperTabController& controller);
  void forgetList();
  void forgetReleased(const std::string& tabId);
  // What the client last told of an open controller.
  struct Watched {
    std::string selectedId;
    std::optional<std::string> threadOnScreen;
    std::array<int64_t, 4> summary{-1, -1, -1, -1};
    int64_t unreadMentions = -1;
  };
  void watch(const ControllerPtr& controller);
  // The first agent of that machine and corvane id that leads a project,
  // with its snapshot.
  std::pair<std::shared_ptr<const SuperTabSnapshot>, std::shared_ptr<const SuperTabAgent>> leadOfCorvane(
      const std::string& machineId, const std::string& corvaneId) const;
  Future<void> readHidden(std::string account, int64_t epoch);
  Future<void> runReadHidden(std::string account, int64_t epoch);
  Future<void> writeHidden(std::string key, std::string text, Future<void> before);
  void startDiscovery();
  // Saved views: a save within 15 s of the last one, one now, the claim
  // of the views for the bound account and the record of signed-out ones.
  void saveViewSoon(const std::string& tabId);
  void saveView(const std::string& tabId);
  void cancelViewSaves();
  void claimViews(std::optional<std::string> leaving);
  void forgetSignedOut(std::optional<std::string> leaving);
  // Draws the stored view of a just-made controller: waited for (at most
  // 250 ms) before it starts with durable views, else when it arrives.
  Future<void> drawStoredView(ControllerPtr controller, int64_t epoch, bool beforeStart);
  // The per-user store as the bound account may write it.
  LocalKeyValueStore* storage();
  void discoverWhenAllowed();

  SuperTabClientHooks hooks_;
  Loop& loop_;
  Lifetime life_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::optional<std::string> account_;
  int64_t epoch_ = 0;
  SuperTabReading reading_;
  bool pageVisible_ = true;
  bool restedHeartbeat_ = false;
  std::optional<MonoTime> lastHeartbeat_;
  std::optional<MonoTime> pushUntil_;
  std::map<std::string, Future<ControllerPtr>> openings_;
  std::map<std::string, ControllerPtr> controllers_;
  std::vector<std::string> order_;
  std::map<std::string, int64_t> closeCounts_;
  // Unsent files of released Swarms, oldest first, at most 8.
  std::vector<std::pair<std::string, SuperTabKeptFiles>> releasedFiles_;
  // The last snapshots of released Swarms, oldest first.
  std::vector<std::pair<std::string, std::shared_ptr<const SuperTabSnapshot>>> releasedSnapshots_;
  std::set<std::string> renamesSent_;
  std::map<std::string, std::string> agentNames_;
  std::map<std::string, Watched> watched_;
  std::optional<std::string> shownTab_;
  // The Swarm list and what it told, until the next account change.
  std::optional<Future<void>> listRead_;
  std::optional<MonoTime> lastDiscovery_;
  int64_t listAnswers_ = 0;
  std::vector<std::string> listedIds_;
  std::map<std::string, std::string> listedOwners_;
  std::exception_ptr listFailure_;
  bool asksMentions_ = true;
  std::map<std::string, int64_t> waitingCounts_;
  std::map<std::string, std::string> waitingDigests_;
  std::map<std::string, std::set<std::string>> seenMentions_;
  struct ListAsk {
    int64_t answers = 0;
    MonoTime at;
  };
  std::map<std::string, ListAsk> listAsks_;
  std::set<std::string> hiddenSet_;
  std::set<std::string> deferredIds_;
  // The user's show (true) and hide (false) choices, applied again over a
  // stored set that was still being read.
  std::map<std::string, bool> visibilityChoices_;
  std::optional<Future<void>> hiddenRead_;
  Future<void> hiddenWrites_ = readyVoid();
  Timer discoveryTimer_;
  Timer discoveryWait_;
  bool discoveryWaiting_ = false;
  bool discoveryWanted_ = false;
  bool refreshQueued_ = false;
  std::unique_ptr<SwarmAccountStorage> storage_;
  std::map<std::string, Timer> saveTimers_;
  std::map<std::string, MonoTime> savedAt_;
  std::map<std::string, int64_t> savedVersion_;
  int64_t savedViewsChanged_ = 0;
  Future<void> forgetChain_ = readyVoid();
};

}  // namespace corvane
