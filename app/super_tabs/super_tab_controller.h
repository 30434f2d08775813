// One open Swarm for the signed-in account: reads its state (a full load
// first, then changes) on a 3 s tick and when a push says it changed, keeps
// the snapshot screens read, holds first-read failures back during the
// connect grace, stops for good when an update is required, takes the
// Swarm away when it is no longer listed, and keeps the local state
// document. One state read runs at a time. UI loop only.
//
//   SuperTabController c(tabId, accountId, savedDoc, hooks, loop);
//   c.start();                                   // reads at once, then polls
//   c.told(true, lastChangedAt);                 // a push for this Swarm
//   if (auto s = c.snapshot()) ... s->conversation(id) ...
//   c.dispose(); co_await c.flush();
#pragma once

#include <boost/json.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "app/super_tabs/super_tab_buddies.h"
#include "app/super_tabs/super_tab_groups.h"
#include "app/super_tabs/super_tab_local_state.h"
#include "app/super_tabs/super_tab_messages.h"
#include "app/super_tabs/super_tab_parts.h"
#include "app/super_tabs/super_tab_read_mark_sender.h"
#include "app/super_tabs/super_tab_receipts.h"
#include "app/super_tabs/super_tab_sender.h"
#include "app/super_tabs/super_tab_sidebar.h"
#include "app/super_tabs/super_tab_snapshot.h"
#include "app/super_tabs/super_tab_threads.h"
#include "app/super_tabs/super_tab_transport.h"
#include "app/super_tabs/super_tab_uploads.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/future.h"
#include "ui/foundation/lifetime.h"
#include "ui/foundation/loop.h"

namespace corvane {

// How a screen reads the Swarm: the default policy, or the workspace's.
struct SuperTabReading {
  std::optional<Duration> awayPollEvery;
  Duration connectGrace = Duration::zero();
  bool retriesFirstRead = false;
  // Loaded messages may count as current without a read.
  bool trustsLoadedMessages = false;
  // The selected conversation's messages are asked for together with the
  // first state read.
  bool asksMessagesEarly = false;
  // Open Swarms read again when the service can be reached again.
  bool refreshesOnServerReturn = false;
  // Views are saved, drawn and kept at all.
  bool savesViews = false;
  // The saved view is read before the first read, and stored Swarm data
  // of other accounts is left alone.
  bool durableViews = false;
  // A saved view read before the first read shows as the Swarm's state.
  bool showsSavedView = false;

  // Stored Swarm data belongs to the bound account only.
  bool forgetsWebOnly() const { return savesViews && !durableViews; }
  bool operator==(const SuperTabReading&) const = default;

  static SuperTabReading standard() { return {}; }
  static SuperTabReading workspace() {
    return {std::chrono::seconds(15), std::chrono::seconds(10), true, true, true, true, true, true, true};
  }
};

struct SuperTabControllerHooks {
  SuperTabCall call;
  // Writes the local state document's JSON text; may fail.
  std::function<Future<void>(std::string text)> writeLocalState;
  // Whether the account's Swarm list still has this Swarm; none when unknown.
  std::function<Future<std::optional<bool>>()> isStillListed;
  SuperTabReading reading;
  SuperTabFileUploader fileUploader;
  // The computer's time zone (superTabLocalTimeZone); without it the zone
  // is never reported.
  std::function<std::optional<std::string>()> localTimeZone;
};

class SuperTabController : public ChangeNotifier {
 public:
  static constexpr Duration kPollEvery = std::chrono::seconds(3);
  static constexpr Duration kSaveDelay = std::chrono::milliseconds(200);
  // Messages of a conversation left this long ago may be dropped.
  static constexpr Duration kLeftKept = std::chrono::minutes(15);

  // `localDoc` is the stored local state document (empty when none).
  SuperTabController(std::string tabId, std::string accountId, const boost::json::object& localDoc,
                     SuperTabControllerHooks hooks, Loop& loop);
  ~SuperTabController() override;

  const std::string& tabId() const { return tabId_; }
  const std::string& accountId() const { return accountId_; }
  // "/api/super-tabs/" and the encoded tab id.
  std::string path() const;

  void start();
  // The running state read, or a new one; completes at once when the
  // controller is disposed, taken away or needs an update.
  Future<void> refresh();
  // A change push: `main` for the main part, else machines only; `at` is
  // the Swarm's last change time the push names.
  void told(bool main, std::optional<int64_t> at = std::nullopt);
  // A push heartbeat: pushes count as live for 300 s.
  void pushHeartbeat();
  void setAway(bool away);
  bool away() const { return away_; }
  void setPageHidden(bool hidden) { pageHidden_ = hidden; }
  // Pushes count as live until `until` (the client's push lease).
  void setPushesAliveUntil(std::optional<MonoTime> until) { pushesAliveUntil_ = until; }
  // Installs another reading policy; a started controller re-plans its polls.
  void setReading(const SuperTabReading& reading);
  const SuperTabReading& reading() const { return hooks_.reading; }
  // The screen's Retry action.
  Future<void> retryRead();
  // Saves the local state document at once.
  Future<void> flush();
  void dispose() override;
  bool disposed() const { return disposed_; }

  std::shared_ptr<const SuperTabSnapshot> snapshot() const { return snapshot_; }
  const SuperTabParts* parts() const { return parts_.get(); }
  int64_t lastChangedAt() const { return lastChangedAt_; }
  const std::optional<std::string>& errorText() const { return errorText_; }
  bool loading() const { return loading_; }
  // A state read (with the selected conversation's messages) is running.
  bool readRunning() const { return readInFlight_.has_value(); }
  bool readFailing() const { return readFailing_; }
  bool takenAway() const { return takenAway_; }
  bool updateRequired() const { return updateRequired_; }
  bool graceHolding() const { return graceHolding_; }
  int64_t liveRevision() const { return liveRevision_; }
  int64_t stateReads() const { return stateReads_; }
  const std::string& selectedId() const { return local_.selectedId; }
  const SuperTabLocalState& localState() const { return local_; }
  // When the person left each conversation they moved away from.
  const std::map<std::string, MonoTime>& leftAt() const { return leftAt_; }
  // Shows conversation `conversationId`.
  void select(const std::string& conversationId) { moveView(conversationId); }
  SuperTabLocalState& editLocalState() { return local_; }
  // Machines whose last report is 35 s old or more; none before the
  // first read.
  const std::optional<std::set<std::string>>& silentMachines() const { return silentMachines_; }
  static constexpr Duration kMachineSilence = std::chrono::seconds(35);
  // Starts the delayed save of the local state document.
  void saveSoon();

  // Commands, text sends and outgoing rows.
  SuperTabSender& sender() { return *sender_; }
  const SuperTabSender& sender() const { return *sender_; }
  // Loaded messages and read marks.
  SuperTabMessages& messages() { return *messages_; }
  const SuperTabMessages& messages() const { return *messages_; }
  // Delivery receipts and notification levels.
  SuperTabReceipts& receipts() { return *receipts_; }
  // Composer files and their uploads.
  SuperTabUploads& uploads() { return *uploads_; }
  // Reply threads, their drafts and replies.
  SuperTabThreads& threads() { return *threads_; }
  const SuperTabThreads& threads() const { return *threads_; }
  // Buddy chats, buddies and their sessions.
  SuperTabBuddies& buddies() { return *buddies_; }
  const SuperTabBuddies& buddies() const { return *buddies_; }
  // Terminals, devices page, folded sections and decisions put aside.
  SuperTabSidebar& sidebar() { return *sidebar_; }
  const SuperTabSidebar& sidebar() const { return *sidebar_; }
  // Rises whenever the view moves to another conversation.
  int64_t viewTurn() const { return viewTurn_; }
  // The signed-in account changed; with `keepLocal` every later save
  // writes the old account's document as it was.
  void revokeAccess(bool keepLocal) { sender_->revokeAccess(keepLocal); }
  bool keepsLocalState() const { return keptLocal_.has_value(); }

  Loop& loop() const { return loop_; }
  // The Swarm call the controller reads and posts with.
  const SuperTabCall& call() const { return hooks_.call; }
  // The epoch of the held parts; none without parts.
  std::optional<int64_t> partsEpoch() const {
    return parts_ ? std::optional<int64_t>(parts_->epoch()) : std::nullopt;
  }
  // A failure that asks for a newer application (426, or UPDATE_REQUIRED
  // with a status other than 400), and a failure as the log writes it.
  static bool demandsUpdate(std::exception_ptr error);
  static std::string failureForLog(std::exception_ptr error);
  // Full loads of the parts so far (the first read is one).
  int64_t fullLoads() const { return fullLoads_; }
  // Runs once, in order, when the controller is disposed.
  void addDisposeHook(std::function<void()> hook) { disposeHooks_.push_back(std::move(hook)); }
  // This controller's companion of type T (constructed from the
  // controller), made on first use and kept for the controller's life.
  template <class T>
  T& companion() {
    std::shared_ptr<void>& slot = companions_[std::type_index(typeid(T))];
    if (!slot) {
      auto made = std::make_shared<T>(*this);
      slot = made;
      made->started();
    }
    return *static_cast<T*>(slot.get());
  }

  // The view the client saves, and the drawing of a saved one before the
  // first read (see SuperTabMessages).
  std::optional<boost::json::object> savedView() const { return messages_->savedView(); }
  void drawSaved(const boost::json::object& view) { messages_->drawSaved(view); }
  // The snapshot and chats on screen come from a saved view no read has
  // confirmed yet.
  bool showingSavedView() const { return showingSavedView_; }
  int64_t viewRevision() const { return messages_->viewRevision(); }
  bool started() const { return startedAt_.has_value(); }
  // Groups the state read does not hold: one conversation's, and the
  // dormant groups of a project.
  SuperTabGroups& groups() { return *groups_; }
  const SuperTabGroups& groups() const { return *groups_; }

  // Read marks of a conversation and of a thread, posted one at a time.
  void markConversationRead(const std::string& conversationId, int64_t mark);
  void markThreadRead(const std::string& conversationId, const std::string& threadId, int64_t mark);

 private:
  friend class SuperTabSender;
  friend class SuperTabMessages;
  friend class SuperTabUploads;
  friend class SuperTabReceipts;
  friend class SuperTabThreads;
  friend class SuperTabBuddies;
  friend class SuperTabSidebar;
  friend class SuperTabClosedWork;
  friend class SuperTabGroups;

  struct PartsRead {
    bool changed = false;
    bool full = false;
    bool machinesOnly = false;
    bool marksOnly = false;
    std::set<std::string> removed;
  };
  struct Visible {
    std::optional<std::string> errorText;
    bool readFailing;
    int64_t lastChangedAt;
    bool loading;
    bool takenAway;
    bool operator==(const Visible&) const = default;
  };

  Future<void> read();
  Future<PartsRead> readParts();
  Future<bool> refreshStale(std::shared_ptr<SuperTabParts> held);
  Future<bool> readGroup(std::shared_ptr<SuperTabParts> held, std::string groupId);
  Future<void> runRefresh();
  void rebuild(const PartsRead& result);
  void takeLowered();
  void watchMachineSilence();
  void reportTimeZone();
  void changed();
  Visible visible() const { return {errorText_, readFailing_, lastChangedAt_, loading_, takenAway_}; }

  void schedule();
  Duration every() const;
  bool pushing() const;
  Duration toldGap() const;
  bool gapPassed() const;
  bool pollDue() const;
  bool restsHidden() const;
  void readWhenAllowed();

  void handleReadFailure(std::exception_ptr error);
  bool inConnectGrace(std::exception_ptr error);
  bool graceCovers(std::exception_ptr error) const;
  void retryFirstRead();
  void readFailure(std::exception_ptr error, bool revokeTab);
  void requireUpdate();
  Future<void> takeAwayUnlessListed();
  void takeAway();
  Future<void> persist();
  std::string localDocumentText();
  // Shows another conversation.
  void moveView(const std::string& conversationId);
  // Drops the loaded messages of conversations left long enough ago.
  void dropLeft();
  // Rebuilds the snapshot from the held parts.
  void redraw();
  void forgetConversationMark(const std::string& conversationId);
  Future<void> writeInTurn(Future<void> previous);

  std::string tabId_;
  std::string accountId_;
  SuperTabControllerHooks hooks_;
  Loop& loop_;
  Lifetime life_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  SuperTabLocalState local_;
  std::shared_ptr<SuperTabParts> parts_;
  std::shared_ptr<SuperTabSnapshot> snapshot_;
  int64_t lastChangedAt_ = 0;
  std::optional<std::string> errorText_;
  bool loading_ = false;
  bool readFailing_ = false;
  std::optional<MonoTime> failingSince_;
  bool disposed_ = false;
  bool takenAway_ = false;
  bool updateRequired_ = false;
  bool away_ = false;
  bool pageHidden_ = false;
  int64_t liveRevision_ = 0;
  int64_t stateReads_ = 0;
  int64_t readNumber_ = 0;
  std::optional<MonoTime> startedAt_;
  std::optional<MonoTime> lastReadStartedAt_;
  std::optional<MonoTime> lastReadAt_;
  // The end of the last read (or a drawn view's save time).
  std::optional<WallTime> lastReadWall_;
  bool showingSavedView_ = false;
  std::optional<MonoTime> pushesAliveUntil_;
  bool mainChangeTold_ = false;
  bool machineChangeTold_ = false;
  std::deque<int64_t> toldChangeMarks_;
  std::optional<Future<void>> readInFlight_;
  int64_t fullLoads_ = 0;
  Timer pollTimer_;
  Timer toldReadTimer_;
  bool toldReadWaiting_ = false;
  bool graceHolding_ = false;
  std::exception_ptr graceFailure_;
  Timer graceTimer_;
  bool graceTimerRunning_ = false;
  int firstReadRetries_ = 0;
  Timer firstReadRetryTimer_;
  bool listedCheckRunning_ = false;
  Timer saveTimer_;
  Future<void> saveChain_ = readyVoid();
  std::unique_ptr<SuperTabReadMarkSender<std::string>> conversationMarks_;
  std::unique_ptr<SuperTabReadMarkSender<std::pair<std::string, std::string>>> threadMarks_;
  std::optional<SuperTabLocalState> keptLocal_;
  std::optional<std::set<std::string>> silentMachines_;
  Timer machineSilenceTimer_;
  std::optional<std::string> lastToldTimeZone_;
  std::map<std::string, MonoTime> leftAt_;
  std::unique_ptr<SuperTabMessages> messages_;
  std::unique_ptr<SuperTabUploads> uploads_;
  std::unique_ptr<SuperTabReceipts> receipts_;
  std::unique_ptr<SuperTabSender> sender_;
  std::unique_ptr<SuperTabThreads> threads_;
  std::unique_ptr<SuperTabBuddies> buddies_;
  std::unique_ptr<SuperTabSidebar> sidebar_;
  std::unique_ptr<SuperTabGroups> groups_;
  int64_t viewTurn_ = 0;
  std::vector<std::function<void()>> disposeHooks_;
  // Last, so companions go before everything they may look at.
  std::map<std::type_index, std::shared_ptr<void>> companions_;
};

// `data` as an object for a call whose answer carries no data: null (a
// success without `data`) reads as an empty object; any other non-object
// is "Invalid Swarm response.".
boost::json::object superTabNoDataAnswer(const boost::json::value& data);

}  // namespace corvane
