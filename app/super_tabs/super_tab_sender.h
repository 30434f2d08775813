// The commands of one open Swarm and its outgoing messages. One command
// is pending at a time: it is written to the local state document before
// it is posted, keeps its operation id across every retry, and is
// confirmed, refused for good (a 4xx other than 408 and 429) or kept for
// the user's retry; nothing retries by itself. Text sends queue and go one
// at a time through that slot; each shows as an outgoing row until the
// service's copy of it is loaded, and keeps its identity when it turns
// into that message. Owned by its controller; UI loop only.
//
//   auto& s = controller.sender();
//   s.send();                                      // the selected conversation's draft
//   for (const auto& row : s.outgoing("c1")) ...   // after the loaded messages
//   s.retryOutgoing(row);  s.discardOutgoing(row);
#pragma once

#include <boost/json.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/super_tabs/super_tab_local_state.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"

namespace corvane {

class SuperTabController;

enum class SuperTabOutgoingState { sending, unconfirmed, confirmed, refused };

struct SuperTabOutgoing {
  std::string conversationId;
  std::string text;
  std::optional<std::string> thread;
  bool alsoSend = false;
  std::optional<std::string> operationId;
  std::optional<std::string> replyTo;
  SuperTabOutgoingState state = SuperTabOutgoingState::sending;
  std::optional<std::string> error;
  std::optional<std::string> confirmedAt;
};

using SuperTabResult = std::optional<boost::json::object>;

class SuperTabSender {
 public:
  explicit SuperTabSender(SuperTabController& controller);
  ~SuperTabSender();
  SuperTabSender(const SuperTabSender&) = delete;
  SuperTabSender& operator=(const SuperTabSender&) = delete;

  // Commands. `command` gives the answer's `result` when confirmed and
  // none otherwise (also at once when the slot is busy or not permitted).
  Future<SuperTabResult> command(boost::json::object command, std::optional<std::string> operationId = std::nullopt);
  Future<SuperTabResult> retry();
  const boost::json::object* pendingCommand() const;
  std::optional<std::string> pendingOperationId() const;
  bool inFlight() const { return inFlightToken_ != 0; }
  std::optional<std::string> takeOperationError();
  const std::optional<std::string>& operationError() const { return operationError_; }
  const std::optional<std::string>& operationErrorCode() const { return operationErrorCode_; }
  const std::optional<std::string>& operationConversation() const { return operationConversation_; }
  const std::optional<std::string>& operationThread() const { return operationThread_; }
  const std::optional<std::string>& operationNotice() const { return operationNotice_; }
  void clearOperationNotice() { operationNotice_.reset(); }
  // Clears the error's text; its code, conversation and thread stay.
  void clearOperationErrorText() { operationError_.reset(); }
  std::optional<std::string> composerError(const std::string& conversationId) const;
  std::optional<MonoTime> newSessionRefusedAt() const { return newSessionRefusedAt_; }
  bool canWrite() const;
  bool isOwner() const;
  bool maySteer(const std::string& projectId) const;
  bool mayPrioritize(const std::string& conversationId, const std::string& priority) const;
  Future<std::optional<std::string>> renameAgent(const std::string& agentId, const std::string& name);
  Future<std::optional<std::string>> setTaskPriority(const std::string& conversationId, const std::string& priority);
  // The signed-in account changed: everything of the old account goes;
  // with `keepLocal` its unsent work stays in the local state document.
  void revokeAccess(bool keepLocal);

  // Composer drafts and the mentions picked for them (id to label).
  std::string draft(const std::string& conversationId) const;
  void setDraft(const std::string& conversationId, const std::string& text);
  void mention(const std::string& conversationId, const std::string& id, const std::string& label);

  // Sends the selected conversation's draft and files. Text alone queues
  // behind a message being posted; files are uploaded first and need a
  // free slot. `sent` runs once the send was taken.
  // With `newSession` the message starts a session in the person's buddy
  // chat; it needs a free slot, and the session's thread opens once sent.
  Future<SuperTabResult> send(std::function<void()> sent = {}, std::optional<std::string> replyTo = std::nullopt,
                              bool newSession = false);
  // A new-session send came back refused because the service takes no
  // sessions yet: its text returns to the empty composer it came from.
  void restoreSessionRefusal(const std::string& conversationId, const std::optional<std::string>& root,
                             const std::string& operationId);
  bool canQueueText() const;
  std::vector<SuperTabOutgoing> outgoing(const std::string& conversationId) const;
  void discardOutgoing(const SuperTabOutgoing& row);
  Future<SuperTabResult> retryOutgoing(const SuperTabOutgoing& row);
  // The operation id of the send a message came from, else its id.
  std::string messageIdentity(const std::string& messageId) const;
  size_t queuedTexts() const { return queue_.size(); }
  bool draining() const { return draining_; }

  // Called by the message loader after each load of a conversation.
  void dropShownSends(const std::string& conversationId);
  // Keeps only the send order entries still in use.
  void pruneSendOrder();
  // The local state document's refused rows with the queued texts added
  // as unsent ones.
  std::vector<std::pair<std::string, std::vector<SuperTabRefusedSend>>> refusedWithQueue() const;
  // Drops the rows of conversations a state read found gone.
  void forgetConversations(const std::set<std::string>& removed);
  // Completes every queued text with none.
  void dispose();

 private:
  friend class SuperTabThreads;
  friend class SuperTabBuddies;
  struct Queued {
    boost::json::object command;
    std::string operationId;
    Completer<SuperTabResult> result;
  };
  using Envelope = std::pair<std::string, boost::json::object>;

  static constexpr const char* kAgentGone =
      "A mentioned agent is no longer in this conversation. Remove its mention or choose another agent.";
  struct Mentioned {
    std::vector<std::string> agents;
    std::vector<std::string> people;
  };
  // The ids of `mentions` whose labels `text` still holds.
  Mentioned mentioned(const std::string& text, const std::map<std::string, std::string>& mentions) const;
  static boost::json::array texts(const std::vector<std::string>& items);

  bool maySend(const boost::json::object& command) const;
  bool gone() const;
  Future<SuperTabResult> attempt();
  void finishAttempt(uint64_t token, const Envelope& envelope);
  void failOperation(const std::string& text, const boost::json::object& command,
                     std::optional<std::string> code = std::nullopt);
  void refuse(const Envelope& envelope, const std::string& text);
  void confirmSend(const Envelope& envelope, const boost::json::object& result);
  Future<SuperTabResult> sendWithFiles(boost::json::object command, std::map<std::string, std::string> mentions,
                                       std::function<void()> sent, bool newSession);
  void startDrain();
  Future<void> drainSends();
  void refuseQueued();
  Future<void> save();
  // Saves a change the user made; a failed save shows on the controller.
  void saveChange();
  std::string conversationOf(const boost::json::object& command) const;
  std::optional<std::string> threadOfReply(const boost::json::object& command) const;
  const std::map<std::string, std::string>& onTheirWay() const;
  std::set<std::string> shownIds(const std::string& conversationId) const;
  void eraseSendOrder(const std::string& operationId);
  bool takeRefused(const std::string& conversationId, const std::string& operationId, SuperTabRefusedSend* out);
  Future<std::optional<std::string>> commandText(boost::json::object command);

  SuperTabController& c_;
  uint64_t inFlightToken_ = 0;
  uint64_t nextToken_ = 0;
  std::optional<std::string> operationError_;
  std::optional<std::string> operationErrorCode_;
  std::optional<std::string> operationConversation_;
  std::optional<std::string> operationThread_;
  std::optional<std::string> operationNotice_;
  std::map<std::string, std::map<std::string, std::string>> sendMentions_;
  std::optional<MonoTime> newSessionRefusedAt_;
  std::deque<Queued> queue_;
  bool draining_ = false;
  std::map<std::string, Completer<void>> confirmWaits_;
  std::map<std::string, boost::json::object> confirmedSends_;
  std::map<std::string, std::pair<std::string, std::string>> sentIdentities_;
  mutable std::vector<std::string> wayIds_;
  mutable std::map<std::string, std::string> wayMap_;
  mutable bool wayBuilt_ = false;
};

}  // namespace corvane
