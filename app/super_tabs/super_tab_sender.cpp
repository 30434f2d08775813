#include "app/super_tabs/super_tab_sender.h"

#include <algorithm>

#include "app/super_tabs/super_tab_command.h"
#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_messages.h"
#include "app/super_tabs/super_tab_read.h"

namespace corvane {

namespace json = boost::json;

namespace {

constexpr const char* kUnconfirmed = "The action is not confirmed. Retry to check it.";
constexpr const char* kUpdate = "Update Corvane to keep using this Swarm.";
constexpr const char* kEarlierNeedsConfirmation = "An earlier message needs confirmation.";
constexpr const char* kNotWritable = "This conversation is no longer writable.";
constexpr const char* kMessagesNotSaved = "Could not save these messages on this computer.";
constexpr const char* kMessageNotSaved = "Could not save this message on this computer.";
constexpr const char* kChangeNotSaved = "Could not save this change on this computer.";
constexpr const char* kNewSessionsLater = "New sessions aren't available yet; send without it?";
constexpr const char* kBusy = "Another change is on its way. Try again.";

std::optional<std::string> textOf(const json::object& o, std::string_view key) {
  return super_tab_read::textIfText(o, key);
}

bool isSend(const json::object& command) { return textOf(command, "type") == "message.send"; }

}  // namespace

SuperTabSender::SuperTabSender(SuperTabController& controller) : c_(controller) {
  if (c_.local_.pending) operationError_ = "Check the pending action before sending it again.";
}

SuperTabSender::~SuperTabSender() = default;

bool SuperTabSender::gone() const { return c_.disposed_ || c_.takenAway_; }

const json::object* SuperTabSender::pendingCommand() const {
  return c_.local_.pending ? &c_.local_.pending->second : nullptr;
}

std::optional<std::string> SuperTabSender::pendingOperationId() const {
  if (!c_.local_.pending) return std::nullopt;
  return c_.local_.pending->first;
}

bool SuperTabSender::canWrite() const {
  if (gone() || !c_.snapshot_) return false;
  for (const auto& person : c_.snapshot_->people) {
    if (person.id == c_.accountId_) return person.canWrite();
  }
  return false;
}

bool SuperTabSender::isOwner() const { return c_.snapshot_ && c_.snapshot_->ownerId == c_.accountId_; }

bool SuperTabSender::maySteer(const std::string& projectId) const {
  if (!c_.snapshot_) return false;
  for (const auto& p : c_.snapshot_->projects) {
    if (p.id == projectId) return p.canSteer(c_.accountId_, isOwner());
  }
  return false;
}

bool SuperTabSender::mayPrioritize(const std::string& conversationId, const std::string& priority) const {
  if (!canWrite()) return false;
  auto conversation = c_.snapshot_->conversation(conversationId);
  if (!conversation) return false;
  const SuperTabProject* project = nullptr;
  for (const auto& p : c_.snapshot_->projects) {
    if (p.id == conversation->projectId) project = &p;
  }
  if (!project || !project->boardMode) return true;
  if (maySteer(project->id)) return true;
  return conversation->requesterId == c_.accountId_ && priority != "p0";
}


SuperTabSender::Mentioned SuperTabSender::mentioned(const std::string& text,
                                                   const std::map<std::string, std::string>& mentions) const {
  Mentioned out;
  for (const auto& entry : mentions) {
    const std::string& id = entry.first;
    if (!superTabContainsMention(text, entry.second)) continue;
    bool person = std::any_of(c_.snapshot_->people.begin(), c_.snapshot_->people.end(),
                              [&](const SuperTabPerson& p) { return p.id == id; });
    (person ? out.people : out.agents).push_back(id);
  }
  return out;
}

json::array SuperTabSender::texts(const std::vector<std::string>& items) {
  json::array out;
  for (const auto& s : items) out.push_back(json::string(s));
  return out;
}

bool SuperTabSender::maySend(const json::object& command) const {
  if (canWrite()) return true;
  if (c_.takenAway_ || !c_.snapshot_) return false;
  return textOf(command, "type") == "member.remove" && textOf(command, "userId") == c_.accountId_;
}

Future<SuperTabResult> SuperTabSender::command(json::object command, std::optional<std::string> operationId) {
  if (c_.disposed_) return Future<SuperTabResult>::ready(std::nullopt);
  if (!maySend(command) || inFlight() || c_.local_.pending) return Future<SuperTabResult>::ready(std::nullopt);
  c_.local_.pending = Envelope{operationId ? *operationId : superTabOperationId(), std::move(command)};
  return retry();
}

Future<SuperTabResult> SuperTabSender::retry() {
  if (c_.disposed_ || inFlight() || !c_.local_.pending || !maySend(c_.local_.pending->second)) {
    return Future<SuperTabResult>::ready(std::nullopt);
  }
  return attempt();
}

Future<void> SuperTabSender::save() { return c_.persist(); }

Future<SuperTabResult> SuperTabSender::attempt() {
  Envelope envelope = *c_.local_.pending;
  uint64_t token = ++nextToken_;
  inFlightToken_ = token;
  operationError_.reset();
  operationErrorCode_.reset();
  operationNotice_.reset();
  c_.changed();

  SuperTabResult outcome;
  std::exception_ptr error;
  try {
    Future<void> saving = save();
    co_await c_.life_.guard(saving);
  } catch (...) {
    error = std::current_exception();
  }
  if (gone()) {
    finishAttempt(token, envelope);
    co_return std::nullopt;
  }
  std::optional<json::value> answer;
  if (!error) {
    try {
      json::object body;
      body["operationId"] = envelope.first;
      body["command"] = envelope.second;
      Future<json::value> posted = c_.hooks_.call("POST", c_.path() + "/commands", std::move(body));
      answer = co_await c_.life_.guard(posted);
    } catch (...) {
      error = std::current_exception();
    }
    if (gone()) {
      finishAttempt(token, envelope);
      co_return std::nullopt;
    }
  }
  bool confirmed = false;
  if (!error) {
    try {
      json::object data = superTabNoDataAnswer(*answer);
      json::object result;
      if (const json::value* r = data.if_contains("result"); r && !r->is_null()) result = super_tab_read::superTabMap(*r);
      auto notice = textOf(result, "credentialNotice");
      operationNotice_ = notice && !notice->empty() ? notice : std::nullopt;
      if (isSend(envelope.second)) confirmSend(envelope, result);
      if (textOf(envelope.second, "type") == "conversation.create") {
        if (auto id = textOf(result, "conversationId")) c_.moveView(*id);
      }
      c_.local_.pending.reset();
      c_.changed();
      confirmed = true;
      try {
        Future<void> saving = save();
        co_await c_.life_.guard(saving);
      } catch (...) {
        c_.local_.pending = envelope;
        confirmed = false;
        error = std::current_exception();
      }
      if (confirmed) {
        if (isSend(envelope.second)) {
          if (inFlightToken_ == token) inFlightToken_ = 0;
          if (auto wait = confirmWaits_.find(envelope.first); wait != confirmWaits_.end()) wait->second.complete();
          c_.changed();
        }
        Future<void> reading = c_.refresh();
        co_await c_.life_.guard(reading);
        outcome = std::move(result);
      }
    } catch (...) {
      // A malformed answer: the outcome is not known.
      if (!confirmed) error = std::current_exception();
    }
  }
  if (error && !gone()) {
    std::optional<SuperTabFailure> holder;
    const SuperTabFailure* f = superTabFailureIn(error, holder);
    bool clears = false;
    if (f && (f->status() == 426 || (f->code() == "UPDATE_REQUIRED" && f->status() != 400))) {
      c_.requireUpdate();
      failOperation(kUpdate, envelope.second, std::string("UPDATE_REQUIRED"));
      refuse(envelope, kUpdate);
      clears = true;
    } else {
      std::string text = f ? superTabCommandRefusal(*f, envelope.second) : std::string(kUnconfirmed);
      failOperation(text, envelope.second, f ? std::optional<std::string>(f->code()) : std::nullopt);
      if (f && f->status() >= 400 && f->status() <= 499 && f->status() != 408 && f->status() != 429) {
        if (text == kNewSessionsLater) {
          newSessionRefusedAt_ = c_.loop_.clock().now();
          Envelope copy = envelope;
          copy.second.erase("newSession");
          refuse(copy, text);
        } else {
          refuse(envelope, text);
        }
        clears = true;
      }
    }
    if (clears) {
      c_.local_.pending.reset();
      try {
        Future<void> saving = save();
        co_await c_.life_.guard(saving);
      } catch (...) {
        c_.local_.pending = envelope;
      }
    }
    if (f && (f->code() == "FORBIDDEN" || f->code() == "NOT_FOUND" || f->code() == "READ_ONLY") && !gone()) {
      Future<void> reading = c_.refresh();
      co_await c_.life_.guard(reading);
    }
  }
  finishAttempt(token, envelope);
  co_return outcome;
}

void SuperTabSender::finishAttempt(uint64_t token, const Envelope& envelope) {
  if (inFlightToken_ == token) inFlightToken_ = 0;
  c_.changed();
  if (!c_.local_.pending) {
    startDrain();
    return;
  }
  if (c_.local_.pending->first == envelope.first && !draining_ && !gone() && !queue_.empty()) {
    refuseQueued();
    Future<void> saving = save();
    saving.onComplete([this, alive = std::weak_ptr<bool>(c_.alive_), saving] {
      if (alive.expired() || !saving.hasError()) return;
      c_.errorText_ = kMessagesNotSaved;
      c_.changed();
    });
  }
}

void SuperTabSender::failOperation(const std::string& text, const json::object& command,
                                   std::optional<std::string> code) {
  operationError_ = text;
  operationErrorCode_ = std::move(code);
  operationConversation_ = textOf(command, "conversationId");
  operationThread_ = threadOfReply(command);
}

std::optional<std::string> SuperTabSender::threadOfReply(const json::object& command) const {
  auto conversation = textOf(command, "conversationId");
  auto replyTo = textOf(command, "replyTo");
  if (!replyTo) return std::nullopt;
  if (!conversation) return replyTo;
  auto thread = c_.messages_->threadOf(*conversation, replyTo);
  return thread ? thread : replyTo;
}

void SuperTabSender::refuse(const Envelope& envelope, const std::string& text) {
  std::map<std::string, std::string> mentions;
  if (auto m = sendMentions_.find(envelope.first); m != sendMentions_.end()) {
    mentions = std::move(m->second);
    sendMentions_.erase(m);
  }
  if (!isSend(envelope.second)) return;
  std::string conversation = conversationOf(envelope.second);
  auto& refused = c_.local_.refused;
  auto list = std::find_if(refused.begin(), refused.end(), [&](const auto& e) { return e.first == conversation; });
  if (list == refused.end()) {
    refused.emplace_back(conversation, std::vector<SuperTabRefusedSend>{});
    list = std::prev(refused.end());
  }
  list->second.push_back({envelope.first, envelope.second, std::move(mentions), text});
}

std::string SuperTabSender::conversationOf(const json::object& command) const {
  return textOf(command, "conversationId").value_or("");
}

std::optional<std::string> SuperTabSender::takeOperationError() {
  std::optional<std::string> error = operationError_;
  if (c_.local_.pending) return error;
  operationError_.reset();
  operationErrorCode_.reset();
  operationConversation_.reset();
  operationThread_.reset();
  return error;
}

std::optional<std::string> SuperTabSender::composerError(const std::string& conversationId) const {
  if (operationError_ && (!operationConversation_ || *operationConversation_ == conversationId || c_.local_.pending)) {
    return operationError_;
  }
  return c_.uploads_->uploadError(conversationId);
}

Future<std::optional<std::string>> SuperTabSender::commandText(json::object command) {
  Future<SuperTabResult> posted = this->command(std::move(command));
  SuperTabResult result = co_await c_.life_.guard(posted);
  if (result) co_return std::nullopt;
  co_return operationError_ ? operationError_ : std::optional<std::string>(kBusy);
}

Future<std::optional<std::string>> SuperTabSender::renameAgent(const std::string& agentId, const std::string& name) {
  return commandText(json::object{{"type", "agent.rename"}, {"agentId", agentId}, {"name", superTabTrimmed(name)}});
}

Future<std::optional<std::string>> SuperTabSender::setTaskPriority(const std::string& conversationId,
                                                                  const std::string& priority) {
  return commandText(
      json::object{{"type", "work.priority"}, {"conversationId", conversationId}, {"priority", priority}});
}

void SuperTabSender::revokeAccess(bool keepLocal) {
  if (c_.disposed_) return;
  if (keepLocal) {
    pruneSendOrder();
    if (!c_.keptLocal_) {
      c_.keptLocal_ = c_.local_;
      c_.keptLocal_->refused = refusedWithQueue();
    }
  }
  c_.takeAway();
  c_.uploads_->cancelUpload();
  c_.errorText_ = "The account changed. Open this Swarm again.";
  c_.messages_->clear();
  confirmedSends_.clear();
  sentIdentities_.clear();
  c_.local_.pending.reset();
  sendMentions_.clear();
  c_.local_.refused.clear();
  c_.local_.sendOrder.clear();
  std::deque<Queued> queued = std::move(queue_);
  queue_.clear();
  for (auto& q : queued) q.result.complete(std::nullopt);
  c_.changed();
}

void SuperTabSender::dispose() {
  std::deque<Queued> queued = std::move(queue_);
  queue_.clear();
  // Kept for the document: the final flush writes them as unsent.
  for (auto& q : queued) {
    Envelope e{q.operationId, q.command};
    refuse(e, "");
    q.result.complete(std::nullopt);
  }
}

// ---- Drafts ------------------------------------------------------------------

std::string SuperTabSender::draft(const std::string& conversationId) const {
  auto it = c_.local_.drafts.find(conversationId);
  return it == c_.local_.drafts.end() ? "" : it->second;
}

void SuperTabSender::setDraft(const std::string& conversationId, const std::string& text) {
  if (gone()) return;
  c_.local_.drafts[conversationId] = text;
  if (auto m = c_.local_.mentions.find(conversationId); m != c_.local_.mentions.end()) {
    std::erase_if(m->second, [&](const auto& entry) { return !superTabContainsMention(text, entry.second); });
    if (m->second.empty()) c_.local_.mentions.erase(m);
  }
  c_.saveSoon();
}

void SuperTabSender::mention(const std::string& conversationId, const std::string& id, const std::string& label) {
  if (gone() || !superTabContainsMention(draft(conversationId), label)) return;
  c_.local_.mentions[conversationId][id] = label;
  c_.saveSoon();
  c_.changed();
}

// ---- Text sends ------------------------------------------------------------

bool SuperTabSender::canQueueText() const {
  if (c_.disposed_ || !canWrite() || c_.uploads_->uploading()) return false;
  if (!c_.local_.pending) return true;
  return inFlight() && isSend(c_.local_.pending->second);
}

Future<SuperTabResult> SuperTabSender::send(std::function<void()> sent, std::optional<std::string> replyTo,
                                            bool newSession) {
  const std::string c = c_.local_.selectedId;
  auto draft = c_.local_.drafts.find(c);
  std::string text = draft == c_.local_.drafts.end() ? "" : superTabTrimmed(draft->second);
  bool files = c_.uploads_->hasFiles(c);
  if (text.empty() && !files) return Future<SuperTabResult>::ready(std::nullopt);
  auto conversation = c_.snapshot_ ? c_.snapshot_->conversation(c) : nullptr;
  if (!conversation || conversation->archived || !canWrite() || c_.uploads_->uploading()) {
    return Future<SuperTabResult>::ready(std::nullopt);
  }
  if (newSession && !c_.buddies_->offersChatSessions()) return Future<SuperTabResult>::ready(std::nullopt);
  if ((inFlight() || c_.local_.pending) && (files || newSession || !canQueueText())) {
    return Future<SuperTabResult>::ready(std::nullopt);
  }

  std::map<std::string, std::string> mentions;
  if (auto m = c_.local_.mentions.find(c); m != c_.local_.mentions.end()) mentions = m->second;
  const auto [recipients, people] = mentioned(text, mentions);
  for (const auto& id : recipients) {
    if (std::find(conversation->agentIds.begin(), conversation->agentIds.end(), id) == conversation->agentIds.end()) {
      failOperation(kAgentGone, json::object{{"conversationId", c}});
      c_.changed();
      return Future<SuperTabResult>::ready(std::nullopt);
    }
  }
  json::object command{{"type", "message.send"}, {"conversationId", c}, {"text", text}};
  command["replyTo"] = replyTo ? json::value(json::string(*replyTo)) : json::value(nullptr);
  command["recipientIds"] = texts(recipients);
  if (!people.empty()) command["mentions"] = texts(people);
  if (files || newSession) {
    return sendWithFiles(std::move(command), std::move(mentions), std::move(sent), newSession);
  }

  std::string operationId = superTabOperationId();
  c_.local_.sendOrder.push_back(operationId);
  sendMentions_[operationId] = mentions;
  if (c_.snapshot_->swarmBuddy) command["oneBuddy"] = true;
  Queued entry{std::move(command), operationId, {}};
  Future<SuperTabResult> result = entry.result.future();
  queue_.push_back(std::move(entry));
  c_.local_.drafts.erase(c);
  c_.local_.mentions.erase(c);
  if (sent) sent();
  c_.changed();
  startDrain();
  return result;
}

Future<SuperTabResult> SuperTabSender::sendWithFiles(json::object command, std::map<std::string, std::string> mentions,
                                                     std::function<void()> sent, bool newSession) {
  std::string c = conversationOf(command);
  Future<std::optional<std::vector<std::string>>> uploading = c_.uploads_->uploadAll(c);
  std::optional<std::vector<std::string>> ids = co_await c_.life_.guard(uploading);
  if (!ids) co_return std::nullopt;
  std::optional<Envelope> kept = c_.local_.pending;
  std::string operationId = superTabOperationId();
  c_.local_.sendOrder.push_back(operationId);
  if (!ids->empty()) command["attachmentIds"] = texts(*ids);
  if (newSession) command["newSession"] = true;
  if (c_.snapshot_ && c_.snapshot_->swarmBuddy) command["oneBuddy"] = true;
  if (newSession && !c_.local_.sessionProjectId.empty()) {
    auto conversation = c_.snapshot_ ? c_.snapshot_->conversation(c) : nullptr;
    if (conversation && conversation->kind == "swarm-buddy") command["sessionProjectId"] = c_.local_.sessionProjectId;
  }
  std::string text = textOf(command, "text").value_or("");
  std::optional<std::string> replyTo = textOf(command, "replyTo");
  Future<SuperTabResult> posted = this->command(command, operationId);
  if (c_.local_.pending && (!kept || kept->first != c_.local_.pending->first)) {
    sendMentions_[c_.local_.pending->first] = mentions;
    if (superTabTrimmed(draft(c)) == text) {
      c_.local_.drafts.erase(c);
      c_.local_.mentions.erase(c);
    }
    if (sent) sent();
    c_.changed();
  }
  SuperTabResult result = co_await c_.life_.guard(posted);
  c_.uploads_->forgetRefusedUploads(result.has_value());
  if (newSession && !result) {
    restoreSessionRefusal(c, std::nullopt, operationId);
  } else if (newSession && result && !gone() && c_.local_.selectedId == c) {
    if (auto messageId = textOf(*result, "messageId")) {
      std::optional<std::string> root = c_.messages_->threadOf(c, replyTo);
      c_.threads_->openThread(root ? *root : replyTo ? *replyTo : *messageId);
    }
  }
  co_return result;
}

void SuperTabSender::saveChange() {
  Future<void> saving = save();
  saving.onComplete([this, alive = std::weak_ptr<bool>(c_.alive_), saving] {
    if (alive.expired() || !saving.hasError()) return;
    c_.errorText_ = kChangeNotSaved;
    c_.changed();
  });
  c_.changed();
}

void SuperTabSender::restoreSessionRefusal(const std::string& conversationId, const std::optional<std::string>& root,
                                           const std::string& operationId) {
  const SuperTabRefusedSend* row = nullptr;
  for (const auto& [conversation, list] : c_.local_.refused) {
    if (conversation != conversationId) continue;
    for (const auto& r : list) {
      if (r.operationId == operationId) row = &r;
    }
  }
  if (!row || row->error != kNewSessionsLater) return;
  const json::value* files = row->command.if_contains("attachmentIds");
  if (files && files->is_array() && !files->get_array().empty()) return;
  std::string composer = root ? c_.threads_->threadDraft(*root) : draft(conversationId);
  if (!superTabTrimmed(composer).empty()) return;
  SuperTabRefusedSend taken;
  takeRefused(conversationId, operationId, &taken);
  eraseSendOrder(operationId);
  std::string text = textOf(taken.command, "text").value_or("");
  if (root) {
    c_.threads_->restoreDraft(*root, conversationId, text, taken.mentions);
  } else {
    c_.local_.drafts[conversationId] = text;
    if (!taken.mentions.empty()) c_.local_.mentions[conversationId] = taken.mentions;
  }
  saveChange();
}

void SuperTabSender::startDrain() {
  if (draining_ || inFlight() || c_.local_.pending || c_.disposed_ || queue_.empty()) return;
  drainSends().ignore();
}

Future<void> SuperTabSender::drainSends() {
  draining_ = true;
  std::vector<std::string> dropped;
  std::weak_ptr<bool> alive = c_.alive_;
  try {
    while (!c_.local_.pending && !queue_.empty() && !gone()) {
      Queued entry = std::move(queue_.front());
      queue_.pop_front();
      Envelope envelope = std::make_pair(entry.operationId, entry.command);
      auto conversation = c_.snapshot_ ? c_.snapshot_->conversation(conversationOf(entry.command)) : nullptr;
      if (!conversation && canWrite()) {
        sendMentions_.erase(entry.operationId);
        eraseSendOrder(entry.operationId);
        dropped.push_back(textOf(entry.command, "text").value_or(""));
        entry.result.complete(std::nullopt);
        pruneSendOrder();
        save().ignore();
        continue;
      }
      if (conversation && canWrite() && !conversation->archived) {
        c_.local_.pending = envelope;
        Completer<void> confirmed;
        confirmWaits_[entry.operationId] = confirmed;
        Future<SuperTabResult> attempt = retry();
        attempt.onComplete([this, alive, attempt, operationId = entry.operationId, result = entry.result]() mutable {
          result.complete(attempt.hasError() ? SuperTabResult() : attempt.value());
          if (alive.expired()) return;
          if (auto wait = confirmWaits_.find(operationId); wait != confirmWaits_.end()) {
            if (!wait->second.isCompleted()) wait->second.complete();
            confirmWaits_.erase(wait);
          }
        });
        Future<void> waiting = confirmed.future();
        co_await c_.life_.guard(waiting);
        continue;
      }
      refuse(envelope, kNotWritable);
      entry.result.complete(std::nullopt);
      pruneSendOrder();
      save().ignore();
    }
    if (!dropped.empty() && !gone()) {
      operationNotice_ = dropped.size() == 1
                             ? "Not sent: “" + superTabExcerpt(dropped.front()) + "”. Its conversation is no longer available."
                             : "Not sent: " + std::to_string(dropped.size()) +
                                   " messages. Their conversation is no longer available.";
    }
    if (!queue_.empty() && !gone()) {
      refuseQueued();
      Future<void> saving = save();
      co_await c_.life_.guard(saving);
    }
  } catch (...) {
    c_.errorText_ = kMessagesNotSaved;
    for (auto& q : queue_) {
      refuse(std::make_pair(q.operationId, q.command), kMessageNotSaved);
      q.result.complete(std::nullopt);
    }
    queue_.clear();
  }
  draining_ = false;
  c_.changed();
}

void SuperTabSender::refuseQueued() {
  std::deque<Queued> queued = std::move(queue_);
  queue_.clear();
  for (auto& q : queued) {
    refuse(Envelope{q.operationId, q.command}, kEarlierNeedsConfirmation);
    q.result.complete(std::nullopt);
  }
}

void SuperTabSender::confirmSend(const Envelope& envelope, const json::object& result) {
  sendMentions_.erase(envelope.first);
  std::string messageId = textOf(result, "messageId").value_or(envelope.first);
  std::string conversation = conversationOf(envelope.second);
  sentIdentities_[messageId] = {conversation, envelope.first};
  json::object row = envelope.second;
  row["confirmedAt"] = superTabUtcText(c_.loop_.clock().wallNow());
  confirmedSends_[messageId] = std::move(row);
  auto draft = c_.local_.drafts.find(conversation);
  if (draft != c_.local_.drafts.end() && superTabTrimmed(draft->second) == textOf(envelope.second, "text")) {
    c_.local_.drafts.erase(draft);
    c_.local_.mentions.erase(conversation);
  }
  if (const json::value* ids = envelope.second.if_contains("attachmentIds"); ids && ids->is_array()) {
    std::vector<std::string> sentIds;
    for (const auto& id : ids->get_array()) {
      if (id.is_string()) sentIds.emplace_back(id.get_string());
    }
    c_.uploads_->takeSent(conversation, sentIds);
  }
}

const std::map<std::string, std::string>& SuperTabSender::onTheirWay() const {
  std::vector<std::string> ids;
  if (c_.local_.pending && isSend(c_.local_.pending->second)) ids.push_back(c_.local_.pending->first);
  for (const auto& q : queue_) ids.push_back(q.operationId);
  if (wayBuilt_ && ids == wayIds_) return wayMap_;
  wayMap_.clear();
  for (const auto& id : ids) wayMap_[superTabMessageId(c_.accountId_, id, c_.tabId_)] = id;
  wayIds_ = std::move(ids);
  wayBuilt_ = true;
  return wayMap_;
}

std::string SuperTabSender::messageIdentity(const std::string& messageId) const {
  if (auto s = sentIdentities_.find(messageId); s != sentIdentities_.end()) return s->second.second;
  const auto& way = onTheirWay();
  if (auto w = way.find(messageId); w != way.end()) return w->second;
  return messageId;
}

std::set<std::string> SuperTabSender::shownIds(const std::string& conversationId) const {
  std::set<std::string> ids;
  if (const auto* loaded = c_.messages_->loaded(conversationId)) {
    for (const auto& m : *loaded) ids.insert(m.id);
  }
  return ids;
}

std::vector<SuperTabOutgoing> SuperTabSender::outgoing(const std::string& conversationId) const {
  std::set<std::string> shown = shownIds(conversationId);
  std::set<std::string> arrived;
  const auto& way = onTheirWay();
  for (const auto& id : shown) {
    if (auto w = way.find(id); w != way.end()) arrived.insert(w->second);
  }
  std::vector<SuperTabOutgoing> rows;
  auto rowOf = [&](const json::object& command, std::optional<std::string> operationId, SuperTabOutgoingState state) {
    SuperTabOutgoing row;
    row.conversationId = conversationId;
    row.text = textOf(command, "text").value_or("");
    row.replyTo = textOf(command, "replyTo");
    row.thread = c_.messages_->threadOf(conversationId, row.replyTo);
    row.alsoSend = super_tab_read::flag(command, "alsoSend");
    row.operationId = std::move(operationId);
    row.state = state;
    row.confirmedAt = textOf(command, "confirmedAt");
    return row;
  };
  for (const auto& [conversation, list] : c_.local_.refused) {
    if (conversation != conversationId) continue;
    for (const auto& r : list) {
      SuperTabOutgoing row = rowOf(r.command, r.operationId, SuperTabOutgoingState::refused);
      if (!r.error.empty()) row.error = r.error;
      rows.push_back(std::move(row));
    }
  }
  for (const auto& [messageId, command] : confirmedSends_) {
    if (conversationOf(command) != conversationId || shown.count(messageId)) continue;
    rows.push_back(rowOf(command, messageIdentity(messageId), SuperTabOutgoingState::confirmed));
  }
  if (c_.local_.pending && isSend(c_.local_.pending->second) &&
      conversationOf(c_.local_.pending->second) == conversationId && !arrived.count(c_.local_.pending->first)) {
    rows.push_back(rowOf(c_.local_.pending->second, c_.local_.pending->first,
                         inFlight() ? SuperTabOutgoingState::sending : SuperTabOutgoingState::unconfirmed));
  }
  for (const auto& q : queue_) {
    if (conversationOf(q.command) != conversationId || arrived.count(q.operationId)) continue;
    rows.push_back(rowOf(q.command, q.operationId, SuperTabOutgoingState::sending));
  }
  const auto& order = c_.local_.sendOrder;
  auto position = [&](const SuperTabOutgoing& row) -> long {
    if (!row.operationId) return -1;
    auto it = std::find(order.begin(), order.end(), *row.operationId);
    return it == order.end() ? -1 : long(it - order.begin());
  };
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const SuperTabOutgoing& a, const SuperTabOutgoing& b) { return position(a) < position(b); });
  return rows;
}

void SuperTabSender::dropShownSends(const std::string& conversationId) {
  std::set<std::string> shown = shownIds(conversationId);
  for (const auto& id : shown) {
    std::string identity = messageIdentity(id);
    confirmedSends_.erase(id);
    if (identity != id) eraseSendOrder(identity);
  }
  for (auto it = sentIdentities_.begin(); it != sentIdentities_.end();) {
    bool drop = it->second.first == conversationId && !shown.count(it->first) && !confirmedSends_.count(it->first);
    it = drop ? sentIdentities_.erase(it) : std::next(it);
  }
}

void SuperTabSender::eraseSendOrder(const std::string& operationId) {
  auto& order = c_.local_.sendOrder;
  if (auto it = std::find(order.begin(), order.end(), operationId); it != order.end()) order.erase(it);
}

void SuperTabSender::pruneSendOrder() {
  std::set<std::string> used;
  if (c_.local_.pending) used.insert(c_.local_.pending->first);
  for (const auto& [messageId, command] : confirmedSends_) {
    used.insert(messageId);
    if (auto s = sentIdentities_.find(messageId); s != sentIdentities_.end()) used.insert(s->second.second);
  }
  for (const auto& [conversation, list] : c_.local_.refused) {
    for (const auto& r : list) used.insert(r.operationId);
  }
  for (const auto& q : queue_) used.insert(q.operationId);
  auto& order = c_.local_.sendOrder;
  order.erase(std::remove_if(order.begin(), order.end(), [&](const std::string& id) { return !used.count(id); }),
              order.end());
}

std::vector<std::pair<std::string, std::vector<SuperTabRefusedSend>>> SuperTabSender::refusedWithQueue() const {
  auto refused = c_.local_.refused;
  for (const auto& q : queue_) {
    std::string conversation = conversationOf(q.command);
    auto list = std::find_if(refused.begin(), refused.end(), [&](const auto& e) { return e.first == conversation; });
    if (list == refused.end()) {
      refused.emplace_back(conversation, std::vector<SuperTabRefusedSend>{});
      list = std::prev(refused.end());
    }
    auto mentions = sendMentions_.find(q.operationId);
    list->second.push_back(
        {q.operationId, q.command, mentions == sendMentions_.end() ? std::map<std::string, std::string>{} : mentions->second,
         ""});
  }
  return refused;
}

void SuperTabSender::forgetConversations(const std::set<std::string>& removed) {
  for (auto it = confirmedSends_.begin(); it != confirmedSends_.end();) {
    it = removed.count(conversationOf(it->second)) ? confirmedSends_.erase(it) : std::next(it);
  }
}

bool SuperTabSender::takeRefused(const std::string& conversationId, const std::string& operationId,
                                 SuperTabRefusedSend* out) {
  auto& refused = c_.local_.refused;
  auto list = std::find_if(refused.begin(), refused.end(), [&](const auto& e) { return e.first == conversationId; });
  if (list == refused.end()) return false;
  auto row = std::find_if(list->second.begin(), list->second.end(),
                          [&](const SuperTabRefusedSend& r) { return r.operationId == operationId; });
  if (row == list->second.end()) return false;
  if (out) *out = std::move(*row);
  list->second.erase(row);
  if (list->second.empty()) refused.erase(list);
  return true;
}

void SuperTabSender::discardOutgoing(const SuperTabOutgoing& row) {
  if (!row.operationId) return;
  bool isPending = row.state == SuperTabOutgoingState::unconfirmed && !inFlight() && c_.local_.pending &&
                   isSend(c_.local_.pending->second) && c_.local_.pending->first == *row.operationId;
  if (isPending) {
    sendMentions_.erase(*row.operationId);
    c_.local_.pending.reset();
  } else if (row.state != SuperTabOutgoingState::refused || !takeRefused(row.conversationId, *row.operationId, nullptr)) {
    return;
  }
  eraseSendOrder(*row.operationId);
  operationError_.reset();
  operationErrorCode_.reset();
  saveChange();
}

Future<SuperTabResult> SuperTabSender::retryOutgoing(const SuperTabOutgoing& row) {
  if (!row.operationId) return Future<SuperTabResult>::ready(std::nullopt);
  if (row.state == SuperTabOutgoingState::unconfirmed) {
    if (c_.local_.pending && c_.local_.pending->first == *row.operationId) return retry();
    return Future<SuperTabResult>::ready(std::nullopt);
  }
  if (inFlight() || c_.local_.pending) return Future<SuperTabResult>::ready(std::nullopt);
  SuperTabRefusedSend taken;
  if (!takeRefused(row.conversationId, *row.operationId, &taken)) return Future<SuperTabResult>::ready(std::nullopt);
  sendMentions_[taken.operationId] = taken.mentions;
  c_.local_.pending = Envelope{taken.operationId, taken.command};
  return retry();
}

}  // namespace corvane
