// The reply threads of an open Swarm: the one thread the thread panel
// shows and the thread last open in each conversation (at most 500), the
// summaries message pages deliver, the replies loaded by thread reads
// (five pages, then one earlier page at a time), the highest sequence
// seen in each thread, and one draft with its mentions and files per
// thread. Replies go out as commands through the controller's single
// command slot, never through the text queue. Owned by its controller;
// UI loop only.
//
//   auto& t = controller.threads();
//   t.openThread("m7");                  // a root of the selected conversation
//   t.setThreadDraft("m7", "on it");
//   co_await t.sendThreadReply(false, false);
#pragma once

#include <boost/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/super_tabs/super_tab_conversation.h"
#include "app/super_tabs/super_tab_message.h"
#include "app/super_tabs/super_tab_sender.h"
#include "ui/foundation/future.h"

namespace corvane {

class SuperTabController;
class SuperTabComposerFiles;

class SuperTabThreads {
 public:
  using ThreadKey = std::pair<std::string, std::string>;  // conversation, root
  static constexpr int kFirstPages = 5;

  explicit SuperTabThreads(SuperTabController& controller);
  SuperTabThreads(const SuperTabThreads&) = delete;
  SuperTabThreads& operator=(const SuperTabThreads&) = delete;

  // Opens the thread of `root` in the selected conversation and loads it;
  // `at` is a message the panel brings into view once.
  void openThread(const std::string& root, std::optional<std::string> at = std::nullopt, bool shown = true);
  void closeThread();
  void threadPaneHidden();
  void threadPaneShown();
  const std::optional<ThreadKey>& currentThread() const { return current_; }
  // The open thread's root when it belongs to the selected conversation.
  std::optional<std::string> threadOnScreen() const;
  // The message to bring into view and its root; the panel takes it.
  std::optional<std::pair<std::string, std::string>> takeThreadTarget();
  bool threadHidden() const { return hidden_; }
  bool loadsOnFirstRead() const { return loadOnFirstRead_; }

  // Loads the open thread (up to five pages), or with `earlier` one more
  // page of earlier replies; a running earlier load is joined.
  Future<void> loadThread(bool earlier = false);
  bool hasEarlierReplies(const std::string& root) const { return cursors_.count(root) > 0; }
  bool loadingEarlier() const { return earlierLoading_; }
  // The thread's messages by sequence, root included when loaded.
  std::vector<SuperTabMessage> threadMessages(const std::string& root) const;
  // Each of those messages once, in no set order, without copying them.
  void eachThreadMessage(const std::string& root, const std::function<void(const SuperTabMessage&)>& visit) const;
  // A message of a loaded thread page; null when none holds it.
  const SuperTabMessage* findLoaded(const std::string& messageId) const;
  std::optional<SuperTabThread> thread(const std::string& conversationId, const std::string& root) const;
  // The highest sequence seen in the thread; 0 when none.
  int64_t seen(const std::string& root) const;
  // The larger of the seen mark and the service's mark of the thread.
  int64_t threadReadMark(const std::string& root) const;
  // The person takes part in the thread, did not write its last message
  // and has not read up to it.
  bool threadUnread(const SuperTabThread& thread) const;

  std::string threadDraft(const std::string& root) const;
  void setThreadDraft(const std::string& root, const std::string& text);
  // Puts a refused reply's text and mentions back as the thread's draft.
  void restoreDraft(const std::string& root, const std::string& conversationId, const std::string& text,
                    const std::map<std::string, std::string>& mentions);
  std::map<std::string, std::string> threadMentions(const std::string& conversationId, const std::string& root) const;
  void threadMention(const std::string& id, const std::string& tag);
  // The open thread's reply files.
  SuperTabComposerFiles& threadAttachments();
  std::optional<std::string> threadComposerError(const std::string& conversationId, const std::string& root) const;
  // Sends the open thread's draft and files; none when it could not be
  // sent or was refused.
  Future<SuperTabResult> sendThreadReply(bool alsoSend, bool newSession, std::function<void()> onQueued = {});

  // Summaries from a message page (its `threads` value).
  void keepThreads(const std::string& conversationId, const boost::json::value& threads);
  // Forgets the threads of conversations `kept` refuses (all without it).
  void forgetThreads(const std::function<bool(const std::string&)>& kept = {});
  void seeThread(const std::string& root);
  void pruneThreadFiles();
  // The view moved from `from` to the selected conversation.
  void viewMoved(const std::string& from);
  // The first state read completed.
  void firstReadDone();

 private:
  Future<void> runLoad(bool earlier);
  void discardOpenThread(const ThreadKey& key);
  void setCurrent(std::optional<ThreadKey> key);
  bool isCurrent(const ThreadKey& key) const;
  std::string messagesPath(const std::string& conversationId) const;
  Future<boost::json::object> get(std::string path);
  const SuperTabThreadDraft* draftOf(const std::string& root) const;

  SuperTabController& c_;
  std::optional<ThreadKey> current_;
  std::optional<std::pair<std::string, std::string>> target_;  // at, root
  bool hidden_ = false;
  bool loadOnFirstRead_ = false;
  std::map<std::string, std::map<std::string, SuperTabThread>> summaries_;
  std::map<std::string, std::vector<SuperTabMessage>> pages_;
  std::map<std::string, SuperTabPage> cursors_;
  bool earlierLoading_ = false;
  std::optional<Future<void>> earlierLoad_;
  bool notifyQueued_ = false;
};

}  // namespace corvane
