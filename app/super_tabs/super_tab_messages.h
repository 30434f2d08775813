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

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/super_tabs/super_tab_message.h"
#include "ui/foundation/future.h"

namespace corvane {

class SuperTabController;

class SuperTabMessages {
 public:
  static constexpr size_t kKept = 500;

  explicit SuperTabMessages(SuperTabController& controller);
  SuperTabMessages(const SuperTabMessages&) = delete;
  SuperTabMessages& operator=(const SuperTabMessages&) = delete;

  // Joins the read of the same conversation and direction, or starts one.
  // Failures set the controller's error text and end the read normally.
  Future<void> loadMessages(const std::string& conversationId, bool older = false);
  // The loaded messages, oldest first; none before the first read.
  const std::vector<SuperTabMessage>* loaded(const std::string& conversationId) const;
  // The loaded messages a conversation view lists.
  std::vector<SuperTabMessage> messages(const std::string& conversationId) const;
  bool hasOlder(const std::string& conversationId) const;
  // The view stopped (true) or started (false) following the end.
  void readingBack(const std::string& conversationId, bool on);
  // The thread of the loaded message `messageId`.
  std::optional<std::string> threadOf(const std::string& conversationId,
                                      const std::optional<std::string>& messageId) const;
  // Shows the conversation (a conversation hidden by buddies shows its
  // project's lead conversation) and reads its messages; false when the
  // snapshot does not know it.
  Future<bool> select(const std::string& conversationId);
  void forget(const std::string& conversationId);
  void clear();
  // A newest-messages read of the conversation is under way.
  bool reading(const std::string& conversationId) const { return reads_.count({conversationId, false}) > 0; }
  // Puts `message` in the place of the loaded message with its id; false
  // when there is none or nothing differs.
  bool replace(const std::string& conversationId, SuperTabMessage message);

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

  static bool listed(const SuperTabMessage& message);

 private:
  using ReadKey = std::pair<std::string, bool>;
  Future<void> runLoad(std::string conversationId, bool older);
  std::string queryOf(const std::string& conversationId, bool older) const;
  std::string messagesPath(const std::string& conversationId) const;
  int64_t loadedMessageSequence(const std::string& conversationId) const;
  bool own(const SuperTabMessage& message) const;

  SuperTabController& c_;
  std::map<std::string, std::vector<SuperTabMessage>> loaded_;
  std::map<std::string, std::optional<SuperTabPage>> olderPages_;
  std::map<ReadKey, Future<void>> reads_;
  std::set<std::string> scrolledBack_;
  std::set<std::string> freshNext_;
  std::map<std::string, int64_t> reactionSeqs_;
  std::map<std::string, int64_t> readThrough_;
  std::set<std::string> keptUnread_;
  int64_t selectTurn_ = 0;
};

}  // namespace corvane
