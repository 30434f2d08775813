#include "app/super_tabs/super_tab_threads.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "app/super_tabs/super_tab_buddies.h"
#include "app/super_tabs/super_tab_command.h"
#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_parts.h"
#include "app/super_tabs/super_tab_read.h"

namespace corvane {

namespace json = boost::json;

namespace {

constexpr const char* kSessionHears = "Only this thread's session hears a reply here. Remove the agent's mention.";

bool failureCodeIs(std::exception_ptr error, std::initializer_list<std::string_view> codes) {
  std::optional<SuperTabFailure> holder;
  const SuperTabFailure* f = superTabFailureIn(error, holder);
  return f && std::find(codes.begin(), codes.end(), f->code()) != codes.end();
}

// Messages by id in the order first put; a later copy replaces in place.
class MessagesById {
 public:
  void put(SuperTabMessage m) {
    auto it = index_.find(m.id);
    if (it != index_.end()) {
      list_[it->second] = std::move(m);
      return;
    }
    index_[m.id] = list_.size();
    list_.push_back(std::move(m));
  }
  bool has(const std::string& id) const { return index_.count(id) > 0; }
  std::vector<SuperTabMessage> take() { return std::move(list_); }

 private:
  std::map<std::string, size_t> index_;
  std::vector<SuperTabMessage> list_;
};

}  // namespace

SuperTabThreads::SuperTabThreads(SuperTabController& controller) : c_(controller) {
  const SuperTabLocalState& local = c_.local_;
  for (const auto& [conversation, root] : local.openThreads) {
    if (conversation != local.selectedId) continue;
    current_ = ThreadKey{conversation, root};
    hidden_ = true;
    loadOnFirstRead_ = true;
  }
  c_.local_.openThread = current_;
}

void SuperTabThreads::setCurrent(std::optional<ThreadKey> key) {
  current_ = std::move(key);
  c_.local_.openThread = current_;
}

bool SuperTabThreads::isCurrent(const ThreadKey& key) const {
  return !c_.disposed_ && !c_.takenAway_ && current_ == key && c_.snapshot_ && c_.snapshot_->conversation(key.first);
}

std::string SuperTabThreads::messagesPath(const std::string& conversationId) const {
  return c_.path() + "/conversations/" + superTabPathSegment(conversationId) + "/messages";
}

std::optional<std::string> SuperTabThreads::threadOnScreen() const {
  if (!current_ || current_->first != c_.local_.selectedId) return std::nullopt;
  return current_->second;
}

std::optional<std::pair<std::string, std::string>> SuperTabThreads::takeThreadTarget() {
  auto target = std::move(target_);
  target_.reset();
  return target;
}

// ---- Opening and closing ------------------------------------------------------

void SuperTabThreads::openThread(const std::string& root, std::optional<std::string> at, bool shown) {
  if (c_.disposed_ || c_.takenAway_) return;
  ThreadKey key{c_.local_.selectedId, root};
  setCurrent(key);
  c_.local_.rememberOpenThread(key.first, key.second);
  loadOnFirstRead_ = false;
  if (at) {
    target_ = std::make_pair(*at, root);
  } else {
    target_.reset();
  }
  hidden_ = !shown;
  pruneThreadFiles();
  seeThread(root);
  c_.saveSoon();
  c_.changed();
  loadThread().ignore();
}

void SuperTabThreads::closeThread() {
  if (!current_) return;
  auto& open = c_.local_.openThreads;
  const std::string& selected = c_.local_.selectedId;
  std::erase_if(open, [&](const auto& e) { return e.first == selected; });
  setCurrent(std::nullopt);
  loadOnFirstRead_ = false;
  target_.reset();
  pruneThreadFiles();
  c_.saveSoon();
  c_.changed();
}

void SuperTabThreads::discardOpenThread(const ThreadKey& key) {
  std::erase_if(c_.local_.openThreads, [&](const auto& e) { return e.first == key.first; });
  if (current_ == key) {
    setCurrent(std::nullopt);
    target_.reset();
    hidden_ = false;
    loadOnFirstRead_ = false;
    pruneThreadFiles();
    c_.changed();
  }
  c_.saveSoon();
}

void SuperTabThreads::threadPaneHidden() {
  if (hidden_) return;
  hidden_ = true;
  if (!current_ || notifyQueued_) return;
  notifyQueued_ = true;
  c_.loop_.microtask([this, alive = std::weak_ptr<bool>(c_.alive_)] {
    if (alive.expired()) return;
    notifyQueued_ = false;
    c_.changed();
  });
}

void SuperTabThreads::threadPaneShown() {
  if (!hidden_) return;
  hidden_ = false;
  if (current_) seeThread(current_->second);
  c_.changed();
}

void SuperTabThreads::viewMoved(const std::string& from) {
  if (current_ && current_->first == from) c_.local_.rememberOpenThread(from, current_->second);
  std::optional<ThreadKey> next;
  for (const auto& [conversation, root] : c_.local_.openThreads) {
    if (conversation == c_.local_.selectedId) next = ThreadKey{conversation, root};
  }
  setCurrent(next);
  if (next) hidden_ = true;
  target_.reset();
  loadOnFirstRead_ = false;
}

void SuperTabThreads::firstReadDone() {
  if (!loadOnFirstRead_) return;
  loadOnFirstRead_ = false;
  loadThread().ignore();
}

// ---- Loading -----------------------------------------------------------------

Future<void> SuperTabThreads::loadThread(bool earlier) {
  if (earlier && earlierLoading_) return earlierLoad_ ? *earlierLoad_ : readyVoid();
  Future<void> load = runLoad(earlier);
  if (earlier && !load.isComplete()) earlierLoad_ = load;
  return load;
}

Future<json::object> SuperTabThreads::get(std::string path) {
  Future<json::value> asked = c_.hooks_.call("GET", std::move(path), std::nullopt);
  json::value answer = co_await c_.life_.guard(asked);
  co_return super_tab_read::superTabMap(answer);
}

Future<void> SuperTabThreads::runLoad(bool earlier) {
  if (!current_ || c_.disposed_ || c_.takenAway_) co_return;
  const ThreadKey key = *current_;
  const std::string& conversation = key.first;
  const std::string& root = key.second;
  if (earlier && (!cursors_.count(root) || earlierLoading_)) co_return;
  struct EarlierFlag {
    SuperTabThreads* self;
    bool on;
    ~EarlierFlag() {
      if (!on) return;
      self->earlierLoading_ = false;
      self->earlierLoad_.reset();
    }
  } flag{this, earlier};
  if (earlier) earlierLoading_ = true;

  MessagesById collected;
  if (earlier) {
    if (auto held = pages_.find(root); held != pages_.end()) {
      for (const auto& m : held->second) collected.put(m);
    }
  }
  std::optional<SuperTabPage> cursor;
  if (earlier) cursor = cursors_.at(root);
  std::optional<json::value> summaries;
  std::optional<SuperTabPage> next;
  try {
    for (int page = 0; page < (earlier ? 1 : kFirstPages); ++page) {
      std::string query = "?thread=" + superTabQueryValue(root);
      if (cursor) {
        query += "&before=" + std::to_string(cursor->sequence) + "&beforeId=" + superTabQueryValue(cursor->id);
      }
      Future<json::object> asked = get(messagesPath(conversation) + query);
      json::object answer = co_await c_.life_.guard(asked);
      if (!isCurrent(key)) co_return;
      for (auto& m : SuperTabMessages::pageMessages(answer)) {
        if (m.conversationId == conversation && (m.thread == root || m.id == root)) collected.put(std::move(m));
      }
      if (const json::value* t = answer.if_contains("threads"); t && !summaries) summaries = *t;
      const json::value* more = answer.if_contains("next");
      next = more && more->is_object() ? SuperTabPage::read(*more) : std::nullopt;
      if (!next) break;
      cursor = next;
    }
    auto inChat = [&] {
      const auto* chat = c_.messages_->loaded(conversation);
      return chat && std::any_of(chat->begin(), chat->end(), [&](const SuperTabMessage& m) { return m.id == root; });
    };
    if (!collected.has(root) && !inChat()) {
      Future<json::object> asked = get(messagesPath(conversation) + "?messageId=" + superTabQueryValue(root));
      json::object answer = co_await c_.life_.guard(asked);
      if (!isCurrent(key)) co_return;
      for (auto& m : SuperTabMessages::pageMessages(answer)) {
        if (m.id == root && m.conversationId == conversation) collected.put(std::move(m));
      }
    }
    if (!collected.has(root) && !inChat()) {
      discardOpenThread(key);
      co_return;
    }
    pages_[root] = collected.take();
    if (next) {
      cursors_[root] = *next;
    } else {
      cursors_.erase(root);
    }
    if (summaries) keepThreads(conversation, *summaries);
    seeThread(root);
    c_.changed();
  } catch (...) {
    std::exception_ptr error = std::current_exception();
    if (!isCurrent(key)) co_return;
    if (failureCodeIs(error, {"FORBIDDEN", "NOT_FOUND"})) {
      discardOpenThread(key);
    } else {
      c_.readFailure(error, false);
      c_.changed();
    }
  }
}

void SuperTabThreads::eachThreadMessage(const std::string& root,
                                        const std::function<void(const SuperTabMessage&)>& visit) const {
  // A chat's copy of a reply wins over the thread page's; the root comes
  // from the chat only when no page holds it.
  auto held = pages_.find(root);
  const std::vector<SuperTabMessage>* pages = held == pages_.end() ? nullptr : &held->second;
  bool pagesHoldRoot =
      pages && std::any_of(pages->begin(), pages->end(), [&](const SuperTabMessage& m) { return m.id == root; });
  std::set<std::string_view> fromChat;
  const std::string& conversation = current_ ? current_->first : c_.local_.selectedId;
  if (const auto* chat = c_.messages_->loaded(conversation)) {
    for (const auto& m : *chat) {
      if (m.thread != root && (m.id != root || pagesHoldRoot)) continue;
      if (!fromChat.insert(m.id).second) continue;
      visit(m);
    }
  }
  if (!pages) return;
  std::set<std::string_view> fromPages;
  for (const auto& m : *pages) {
    if (fromChat.count(m.id) || !fromPages.insert(m.id).second) continue;
    visit(m);
  }
}

std::vector<SuperTabMessage> SuperTabThreads::threadMessages(const std::string& root) const {
  std::vector<SuperTabMessage> out;
  eachThreadMessage(root, [&](const SuperTabMessage& m) { out.push_back(m); });
  std::sort(out.begin(), out.end(),
            [](const SuperTabMessage& a, const SuperTabMessage& b) { return superTabMessageOrder(a, b) < 0; });
  return out;
}

const SuperTabMessage* SuperTabThreads::findLoaded(const std::string& messageId) const {
  for (const auto& [root, list] : pages_) {
    for (const auto& m : list) {
      if (m.id == messageId) return &m;
    }
  }
  return nullptr;
}

std::optional<SuperTabThread> SuperTabThreads::thread(const std::string& conversationId, const std::string& root) const {
  auto c = summaries_.find(conversationId);
  if (c == summaries_.end()) return std::nullopt;
  auto t = c->second.find(root);
  if (t == c->second.end()) return std::nullopt;
  return t->second;
}

// ---- Summaries and seen marks --------------------------------------------------

int64_t SuperTabThreads::seen(const std::string& root) const {
  for (const auto& [id, value] : c_.local_.threadSeen) {
    if (id == root) return value;
  }
  return 0;
}

int64_t SuperTabThreads::threadReadMark(const std::string& root) const {
  int64_t service = 0;
  if (c_.snapshot_) {
    // A later conversation's entry for the same thread wins.
    for (const auto& entry : c_.snapshot_->threadMarks) {
      if (auto mark = entry.second.find(root); mark != entry.second.end()) service = mark->second;
    }
  }
  return std::max(seen(root), service);
}

bool SuperTabThreads::threadUnread(const SuperTabThread& thread) const {
  const auto& people = thread.people;
  if (std::find(people.begin(), people.end(), c_.accountId_) == people.end()) return false;
  if (threadReadMark(thread.id) >= thread.lastSequence) return false;
  if (!thread.authors.empty()) {
    const json::object& first = thread.authors.front();
    if (super_tab_read::textIfText(first, "kind") == "person" && super_tab_read::textIfText(first, "id") == c_.accountId_) {
      return false;
    }
  }
  return true;
}

void SuperTabThreads::keepThreads(const std::string& conversationId, const json::value& threads) {
  if (!threads.is_array()) return;
  std::vector<SuperTabThread> read;
  for (const auto& entry : threads.get_array()) {
    if (!entry.is_object()) throw SuperTabFormatError("Invalid Swarm response.");
    read.push_back(SuperTabThread::fromJson(entry.get_object()));
  }
  auto& kept = summaries_[conversationId];
  for (auto& t : read) {
    if (auto held = kept.find(t.id); held != kept.end() && held->second.lastSequence > t.lastSequence) continue;
    std::string id = t.id;
    int64_t last = t.lastSequence;
    kept.insert_or_assign(id, std::move(t));
    auto& seenList = c_.local_.threadSeen;
    bool known = std::any_of(seenList.begin(), seenList.end(), [&](const auto& e) { return e.first == id; });
    if (!known) {
      seenList.emplace_back(id, std::min(c_.messages_->readMark(conversationId), last));
      c_.saveSoon();
    }
    if (current_ && current_->second == id) seeThread(id);
  }
}

void SuperTabThreads::seeThread(const std::string& root) {
  if (hidden_) return;
  const std::string& conversation = current_ ? current_->first : c_.local_.selectedId;
  int64_t value = 0;
  if (auto summary = thread(conversation, root)) value = summary->lastSequence;
  eachThreadMessage(root, [&](const SuperTabMessage& m) { value = std::max(value, m.sequence); });
  if (current_ && current_->second == root && !c_.takenAway_ && value > 0 && c_.snapshot_ &&
      c_.snapshot_->conversation(conversation)) {
    c_.markThreadRead(conversation, root, value);
  }
  if (seen(root) >= value) return;
  auto& seenList = c_.local_.threadSeen;
  std::erase_if(seenList, [&](const auto& e) { return e.first == root; });
  seenList.emplace_back(root, value);
  c_.saveSoon();
}

void SuperTabThreads::forgetThreads(const std::function<bool(const std::string&)>& kept) {
  auto gone = [&](const std::string& conversation) { return !kept || !kept(conversation); };
  size_t before = c_.local_.openThreads.size();
  std::erase_if(c_.local_.openThreads, [&](const auto& e) { return gone(e.first); });
  bool save = before != c_.local_.openThreads.size();
  std::erase_if(summaries_, [&](const auto& e) { return gone(e.first); });
  for (auto it = pages_.begin(); it != pages_.end();) {
    bool drop = std::any_of(it->second.begin(), it->second.end(),
                            [&](const SuperTabMessage& m) { return gone(m.conversationId); });
    if (drop) cursors_.erase(it->first);
    it = drop ? pages_.erase(it) : std::next(it);
  }
  c_.uploads_->forgetThreadFiles(gone);
  for (auto& [root, draft] : c_.local_.threadDrafts) {
    if (gone(draft.conversationId) && !draft.mentions.empty()) {
      draft.mentions.clear();
      save = true;
    }
  }
  if (current_ && gone(current_->first)) {
    setCurrent(std::nullopt);
    save = true;
  }
  if (save) c_.saveSoon();
}

void SuperTabThreads::pruneThreadFiles() { c_.uploads_->pruneThreadFiles(current_); }

// ---- Drafts and mentions ---------------------------------------------------------

const SuperTabThreadDraft* SuperTabThreads::draftOf(const std::string& root) const {
  for (const auto& [id, draft] : c_.local_.threadDrafts) {
    if (id == root) return &draft;
  }
  return nullptr;
}

std::string SuperTabThreads::threadDraft(const std::string& root) const {
  const SuperTabThreadDraft* draft = draftOf(root);
  return draft ? draft->text : "";
}

void SuperTabThreads::setThreadDraft(const std::string& root, const std::string& text) {
  if (c_.disposed_) return;
  auto& drafts = c_.local_.threadDrafts;
  std::optional<SuperTabThreadDraft> prior;
  auto it = std::find_if(drafts.begin(), drafts.end(), [&](const auto& e) { return e.first == root; });
  if (it != drafts.end()) {
    prior = std::move(it->second);
    drafts.erase(it);
  }
  if (!text.empty()) {
    SuperTabThreadDraft draft;
    if (current_ && current_->second == root) {
      draft.conversationId = current_->first;
    } else {
      draft.conversationId = prior ? prior->conversationId : c_.local_.selectedId;
    }
    draft.text = text;
    if (prior) {
      for (const auto& [id, tag] : prior->mentions) {
        if (superTabContainsMention(text, tag)) draft.mentions[id] = tag;
      }
    }
    drafts.emplace_back(root, std::move(draft));
  }
  c_.saveSoon();
}

void SuperTabThreads::restoreDraft(const std::string& root, const std::string& conversationId, const std::string& text,
                                   const std::map<std::string, std::string>& mentions) {
  auto& drafts = c_.local_.threadDrafts;
  std::erase_if(drafts, [&](const auto& e) { return e.first == root; });
  drafts.emplace_back(root, SuperTabThreadDraft{conversationId, text, mentions});
}

std::map<std::string, std::string> SuperTabThreads::threadMentions(const std::string& conversationId,
                                                                   const std::string& root) const {
  const SuperTabThreadDraft* draft = draftOf(root);
  if (!draft || draft->conversationId != conversationId) return {};
  return draft->mentions;
}

void SuperTabThreads::threadMention(const std::string& id, const std::string& tag) {
  if (!current_ || c_.disposed_ || c_.takenAway_) return;
  for (auto& [root, draft] : c_.local_.threadDrafts) {
    if (root != current_->second || !superTabContainsMention(draft.text, tag)) continue;
    draft.mentions[id] = tag;
    c_.saveSoon();
    c_.changed();
  }
}

SuperTabComposerFiles& SuperTabThreads::threadAttachments() {
  static const std::string kNone;
  return c_.uploads_->attachments(current_ ? current_->first : c_.local_.selectedId,
                                  current_ ? current_->second : kNone);
}

std::optional<std::string> SuperTabThreads::threadComposerError(const std::string& conversationId,
                                                                const std::string& root) const {
  const SuperTabSender& s = *c_.sender_;
  if (s.operationError()) {
    const auto& conversation = s.operationConversation();
    bool ours = conversation && *conversation == conversationId && s.operationThread() == root;
    if (!conversation || ours || c_.local_.pending) return s.operationError();
  }
  if (root.empty()) return std::nullopt;
  return c_.uploads_->uploadError(conversationId, root);
}

// ---- Replies ---------------------------------------------------------------------

Future<SuperTabResult> SuperTabThreads::sendThreadReply(bool alsoSend, bool newSession, std::function<void()> onQueued) {
  if (!current_ || c_.disposed_ || c_.takenAway_ || !c_.snapshot_) co_return std::nullopt;
  const ThreadKey key = *current_;
  const std::string& conversationId = key.first;
  const std::string& root = key.second;
  std::string text = superTabTrimmed(threadDraft(root));
  bool files = c_.uploads_->hasFiles(conversationId, root);
  if (text.empty() && !files) co_return std::nullopt;
  auto conversation = c_.snapshot_->conversation(conversationId);
  SuperTabSender& sender = *c_.sender_;
  if (!conversation || conversation->archived || !sender.canWrite()) co_return std::nullopt;
  if (c_.uploads_->uploading() || sender.inFlight() || c_.local_.pending) co_return std::nullopt;

  std::map<std::string, std::string> mentions = threadMentions(conversationId, root);
  const auto [recipients, people] = sender.mentioned(text, mentions);
  const json::object where{{"conversationId", conversationId}, {"replyTo", root}};
  for (const auto& id : recipients) {
    const auto& agents = conversation->agentIds;
    if (std::find(agents.begin(), agents.end(), id) == agents.end()) {
      sender.failOperation(SuperTabSender::kAgentGone, where);
      c_.changed();
      co_return std::nullopt;
    }
  }
  if (!recipients.empty() && (newSession || c_.buddies_->threadSession(root))) {
    sender.failOperation(kSessionHears, where);
    c_.changed();
    co_return std::nullopt;
  }
  std::vector<std::string> ids;
  if (files) {
    Future<std::optional<std::vector<std::string>>> uploading = c_.uploads_->uploadAll(conversationId, root);
    std::optional<std::vector<std::string>> uploaded = co_await c_.life_.guard(uploading);
    if (!uploaded) co_return std::nullopt;
    ids = std::move(*uploaded);
  }
  std::string operationId = superTabOperationId();
  json::object command{{"type", "message.send"}, {"conversationId", conversationId}, {"text", text}, {"replyTo", root}};
  command["recipientIds"] = SuperTabSender::texts(recipients);
  if (!people.empty()) command["mentions"] = SuperTabSender::texts(people);
  if (alsoSend && !newSession) command["alsoSend"] = true;
  if (newSession) command["newSession"] = true;
  if (!ids.empty()) command["attachmentIds"] = SuperTabSender::texts(ids);
  if (c_.snapshot_ && c_.snapshot_->swarmBuddy) command["oneBuddy"] = true;

  Future<SuperTabResult> posted = sender.command(command, operationId);
  bool pending = c_.local_.pending && c_.local_.pending->first == operationId;
  bool confirmedAtOnce = posted.isComplete() && !posted.hasError() && posted.value();
  if (pending || confirmedAtOnce) {
    if (pending) sender.sendMentions_[operationId] = mentions;
    if (superTabTrimmed(threadDraft(root)) == text) setThreadDraft(root, "");
    if (onQueued) onQueued();
    c_.changed();
  }
  SuperTabResult result = co_await c_.life_.guard(posted);
  c_.uploads_->forgetRefusedUploads(result.has_value());
  if (!result && newSession && !c_.disposed_) sender.restoreSessionRefusal(conversationId, root, operationId);
  co_return result;
}

}  // namespace corvane
