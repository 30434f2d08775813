// The loaded messages of an open Swarm's conversations and their read
// marks. A conversation's window starts with the newest page, catches up
// with the messages after its last one, pages back on request, merges by
// message id and keeps the newest 500 while the user follows the end.
// Read marks only rise, except when the person marks a message unread or
// the service lowers a mark. Owned by its controller; UI loop only.
//
//   auto& m = controller.messages();
//   co_await m.loadMessages("c1");            // newest page, later a catch-up
//   co_await m.loadMessages("c1", true);      // the next older page
//   m.markRead("c1");                         // up to the last loaded message
#pragma once

#include <boost/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/super_tabs/super_tab_message.h"
#include "app/super_tabs/super_tab_steps_merge.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"
#include "ui/foundation/loop.h"

namespace corvane {

class SuperTabController;

// One mark-all-read: its local marks are set at once and posted after 6 s
// unless undone first. Done for good once committed, undone or cancelled.
class SuperTabMarkAll {
 public:
  static constexpr Duration kUndoWindow = std::chrono::seconds(6);

  SuperTabMarkAll(int64_t count, std::function<void()> commit, std::function<void()> undo)
      : count_(count), commit_(std::move(commit)), undo_(std::move(undo)) {}
  // The number of chats it marked.
  int64_t count() const { return count_; }
  bool done() const { return done_; }
  void undo() { finish(undo_); }
  void commit() { finish(commit_); }
  void cancel() { finish(nullptr); }
  void setTimer(Timer timer) { timer_ = std::move(timer); }

 private:
  void finish(const std::function<void()>& action) {
    if (done_) return;
    done_ = true;
    timer_.cancel();
    if (action) action();
  }

  int64_t count_;
  std::function<void()> commit_;
  std::function<void()> undo_;
  Timer timer_;
  bool done_ = false;
};

// A messages request started together with the first state read.
struct SuperTabEarlyMessages {
  std::string query;
  Future<boost::json::value> request;
  MonoTime startedAt;
};

class SuperTabMessages {
 public:
  static constexpr size_t kKept = 500;
  // Newer pages taken in while reading back before the window holds.
  static constexpr int64_t kHeldPages = 3;

  explicit SuperTabMessages(SuperTabController& controller);
  SuperTabMessages(const SuperTabMessages&) = delete;
  SuperTabMessages& operator=(const SuperTabMessages&) = delete;

  // Joins the read of the same conversation and direction, or starts one.
  // Failures set the controller's error text and end the read normally.
  // A light read (background counting, step conversations) does nothing
  // while the conversation holds still. A newest read of the selected
  // conversation also reads its steps.
  Future<void> loadMessages(const std::string& conversationId, bool older = false,
                            std::optional<SuperTabEarlyMessages> early = std::nullopt, bool light = false);
  // Reads each step conversation of a task whose messages are not loaded
  // or end before the step's last message.
  void readSteps(const std::string& conversationId, bool light = false);
  // The task's listed messages with those of its step conversations
  // merged in; the conversation's own listed messages without steps.
  SuperTabMessageList taskMessages(const std::string& conversationId);
  // The request for a conversation's messages sent with the first state
  // read, when the reading policy asks for one; none otherwise.
  std::optional<SuperTabEarlyMessages> startEarly(const std::string& conversationId);
  // The loaded messages can stand without a read (a trusting policy, the
  // snapshot's reactions and last message reached).
  bool current(const std::string& conversationId) const;
  // The loaded messages, oldest first; none before the first read.
  const std::vector<SuperTabMessage>* loaded(const std::string& conversationId) const;
  // The loaded messages a conversation view lists.
  std::vector<SuperTabMessage> messages(const std::string& conversationId) const;
  bool hasOlder(const std::string& conversationId) const;
  // Newer messages wait on the service while the user reads back.
  bool hasNewer(const std::string& conversationId) const { return newerWaiting_.count(conversationId) > 0; }
  // The shown messages may be stale until the next newest read ends.
  bool awaitsNewest(const std::string& conversationId) const { return awaitingNewest_.count(conversationId) > 0; }
  // Stops reading back and reads the newest messages, replacing the loaded
  // ones when `replace` or when newer ones wait.
  Future<void> showLatest(std::string conversationId, bool replace = false);
  // The view stopped (true) or started (false) following the end.
  void readingBack(const std::string& conversationId, bool on);
  // The thread of the loaded message `messageId`.
  std::optional<std::string> threadOf(const std::string& conversationId,
                                      const std::optional<std::string>& messageId) const;
  // The first message the view keeps on screen: trimming the list never
  // drops it or anything after it.
  const SuperTabMessage& keepFrom(const std::string& conversationId, const SuperTabMessage& message);
  // Shows the conversation (a conversation hidden by buddies shows its
  // project's lead conversation) and reads its messages, reading its group
  // first when the snapshot lacks it, and the dormant groups of its
  // project; false when the conversation cannot be found.
  Future<bool> select(std::string conversationId);
  void forget(const std::string& conversationId);
  void clear();
  // The conversations with loaded messages or a page cursor.
  std::set<std::string> heldConversations() const;
  // The person left the conversation: it is no longer kept unread.
  void left(const std::string& conversationId) { keptUnread_.erase(conversationId); }
  // A newest-messages read of the conversation is under way.
  bool reading(const std::string& conversationId) const { return reads_.count({conversationId, false}) > 0; }
  // Puts `message` in the place of the loaded message with its id; false
  // when there is none or nothing differs.
  bool replace(const std::string& conversationId, SuperTabMessage message);

  // The message a reply quotes: none while not known yet (the first ask
  // fetches it, retrying after 3 s and 6 s), else the message or none when
  // it does not exist or may not be seen.
  std::optional<std::optional<SuperTabMessage>> quoted(const std::string& conversationId, const std::string& messageId);
  // Three fetches of the quote failed.
  bool quoteGaveUp(const std::string& conversationId, const std::string& messageId) const;
  static constexpr int kQuoteTries = 3;
  static constexpr Duration kQuoteRetryStep = std::chrono::seconds(3);

  // The larger of the local mark and the service's.
  int64_t readMark(const std::string& conversationId) const;
  bool unread(const std::string& conversationId) const;
  int64_t unreadCount(const std::string& conversationId) const;
  // Raises the mark to the last loaded message (or `through`, when lower)
  // and posts it. Without `explicitly`, a conversation kept unread stays.
  void markRead(const std::string& conversationId, bool explicitly = false,
                std::optional<int64_t> through = std::nullopt);
  // Marks `message` and everything after it unread; false when refused.
  Future<bool> markUnread(std::string conversationId, SuperTabMessage message);
  bool keptUnread(const std::string& conversationId) const { return keptUnread_.count(conversationId) > 0; }
  // The loaded messages cover everything unread.
  bool heldSinceRead(const std::string& conversationId) const;
  // The person's own buddy chats whose unread messages are counted.
  std::vector<std::string> countedBuddyChats() const;
  // Unread messages of those chats that are not muted.
  int64_t buddyUnread() const;
  // After each state read: pages the counted buddy chats in the
  // background until their counts are exact (or reach 100).
  void readUnreadBuddyChats();
  static constexpr int64_t kCountedUpTo = 100;
  // Marks every unread chat that is neither muted nor set aside read; none
  // when there is none. The marks are posted when the handle commits.
  std::shared_ptr<SuperTabMarkAll> markAllRead();
  const std::shared_ptr<SuperTabMarkAll>& pendingMarkAll() const { return markAll_; }
  // Posts a pending mark-all now (flush, dispose) or drops it (take-away).
  void commitMarkAll();
  void cancelMarkAll();

  // ---- Saved view and loading back (super_tab_saved_view.cpp) ----
  // Keeps the raw rows of loaded messages as the service sent them, when
  // the reading policy saves views; a row that is not an object is
  // "Invalid Swarm response.".
  void keepRows(const std::string& conversationId, const boost::json::array& rows);
  // The kept rows of a conversation, by message id.
  const std::map<std::string, boost::json::object>* keptRows(const std::string& conversationId) const;
  // The view to save now: the parts, the selected conversation's last 100
  // messages and up to 5 other chats of 30; none while a drawn view waits
  // for its first read, and unless views are saved.
  std::optional<boost::json::object> savedView() const;
  // Draws a saved view at first open; a malformed one is dropped whole.
  void drawSaved(const boost::json::object& view);
  // Rises whenever the shown conversation's messages or the selection change.
  int64_t viewRevision() const { return viewRevision_; }
  void raiseViewRevision() { ++viewRevision_; }
  // Loaded conversations (but the selected one) the snapshot lost.
  void dropLostChats();
  // Loads older pages (at most `pages`) until the sequence `mark` is
  // loaded; else replaces the loaded messages with those after it.
  Future<bool> loadBackTo(std::string conversationId, int64_t mark, int pages = 3);
  // The loaded messages reach back to `mark`, or no older page exists.
  bool heldBackTo(const std::string& conversationId, int64_t mark) const;
  static constexpr size_t kSavedMessages = 100;
  static constexpr size_t kSavedChats = 5;
  static constexpr size_t kSavedChatMessages = 30;
  static constexpr int64_t kSavedViewFormat = 2;
  // A saved view this old or older is not drawn (167 hours).
  static constexpr Duration kSavedViewAge = std::chrono::seconds(601200);

  static bool listed(const SuperTabMessage& message);
  // The `messages` of a page answer; a missing list or an entry that is
  // not an object is "Invalid Swarm response.".
  static std::vector<SuperTabMessage> pageMessages(const boost::json::object& answer);
  // The person's own message: neither an agent's nor captured from a terminal.
  bool own(const SuperTabMessage& message) const;

 private:
  using ReadKey = std::pair<std::string, bool>;
  Future<void> runLoad(std::string conversationId, bool older, std::optional<SuperTabEarlyMessages> early);
  std::string queryOf(const std::string& conversationId, bool older) const;
  std::string messagesPath(const std::string& conversationId) const;
  int64_t loadedMessageSequence(const std::string& conversationId) const;
  // The read-through sequence, else the last loaded one, else 0.
  int64_t readUpTo(const std::string& conversationId) const;
  bool holding(const std::string& conversationId) const;
  bool countable(const std::string& conversationId) const;
  Future<void> countChat(std::string conversationId);
  bool heldBehind(const std::string& conversationId) const;
  // The person's newest message among the loaded (unless replaced) and
  // the just parsed ones.
  std::optional<SuperTabMessage> latestOwn(const std::string& conversationId, const std::vector<SuperTabMessage>& parsed,
                                           bool replace) const;
  Future<void> readQuoted(std::string conversationId, std::string messageId);
  void quoteFailed(const std::string& conversationId, const std::string& messageId, std::exception_ptr failure);
  bool quoteWanted(const std::string& conversationId, const std::string& messageId) const;
  // Some delivery of the message is still on its way.
  static bool receiptOpenIn(const SuperTabMessage& message);
  // The kept rows after a read: `rows` over the held ones (none when
  // `replace`), only of the messages now loaded.
  void keepReadRows(const std::string& conversationId, const boost::json::array& rows, bool replace);
  void forgetKept(const std::string& conversationId);
  boost::json::array savedRowsOf(const std::string& conversationId, size_t from) const;
  boost::json::array savedChats() const;
  void drawSavedChats(const boost::json::value* chats, const std::string& skipped);
  void dropSaved();
  Future<bool> readAfterMark(std::string conversationId, int64_t mark);

  SuperTabController& c_;
  // Each list is replaced, never changed in place, so a step merge can
  // tell an unchanged list by its identity.
  std::map<std::string, SuperTabMessageList> loaded_;
  std::map<std::string, SuperTabStepsMerge> stepsMerges_;
  // A task's merge and its listed messages, kept while the merge is the same.
  std::map<std::string, std::pair<SuperTabMessageList, SuperTabMessageList>> taskShown_;
  std::map<std::string, std::optional<SuperTabPage>> olderPages_;
  std::map<ReadKey, Future<void>> reads_;
  std::set<std::string> scrolledBack_;
  std::set<std::string> freshNext_;
  std::map<std::string, int64_t> reactionSeqs_;
  std::map<std::string, int64_t> readThrough_;
  std::set<std::string> keptUnread_;
  int64_t selectTurn_ = 0;
  std::shared_ptr<SuperTabMarkAll> markAll_;
  std::map<std::string, SuperTabMessage> keptFrom_;
  std::set<std::string> newerWaiting_;
  std::map<std::string, int64_t> heldReads_;
  std::set<std::string> awaitingNewest_;
  std::set<std::string> countingBuddyChats_;
  std::map<std::string, std::map<std::string, std::optional<SuperTabMessage>>> quoted_;
  std::map<std::string, std::map<std::string, int>> quoteTries_;
  std::map<std::pair<std::string, std::string>, Timer> quoteRetries_;
  std::map<std::string, std::map<std::string, boost::json::object>> keptRows_;
  // Conversations with kept rows, the most recently kept first.
  std::vector<std::string> keptOrder_;
  int64_t viewRevision_ = 0;
  // Raised when a read after a mark replaced the loaded list: a newest
  // read in flight drops its answer.
  std::map<std::string, int64_t> replacements_;
};

}  // namespace corvane
