#include "app/super_tabs/super_tab_controller.h"

#include <algorithm>
#include <typeinfo>

#include "app/logging/app_log.h"
#include "app/logging/speed_marks.h"
#include "app/super_tabs/super_tab_command.h"
#include "app/super_tabs/super_tab_read.h"

namespace corvane {

namespace json = boost::json;
using namespace std::chrono_literals;

namespace {

constexpr size_t kToldMarks = 64;
constexpr Duration kPushQuietRead = 60s;
constexpr std::array<Duration, 5> kFirstReadRetries = {500ms, 1s, 2s, 2s, 2s};

bool isUpdateRequired(std::exception_ptr error) {
  std::optional<SuperTabFailure> holder;
  const SuperTabFailure* f = superTabFailureIn(error, holder);
  return f && (f->status() == 426 || (f->code() == "UPDATE_REQUIRED" && f->status() != 400));
}

bool hasCode(std::exception_ptr error, std::initializer_list<std::string_view> codes) {
  std::optional<SuperTabFailure> holder;
  const SuperTabFailure* f = superTabFailureIn(error, holder);
  return f && std::find(codes.begin(), codes.end(), f->code()) != codes.end();
}

std::string describeForLog(std::exception_ptr error) {
  std::optional<SuperTabFailure> holder;
  if (const SuperTabFailure* f = superTabFailureIn(error, holder)) return f->logText();
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return typeid(e).name();
  } catch (...) {
    return "unknown";
  }
}

int64_t millisSince(MonoTime from, MonoTime to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

}  // namespace

json::object superTabNoDataAnswer(const json::value& data) {
  if (data.is_null()) return {};
  return super_tab_read::superTabMap(data);
}

SuperTabController::SuperTabController(std::string tabId, std::string accountId, const json::object& localDoc,
                                       SuperTabControllerHooks hooks, Loop& loop)
    : tabId_(std::move(tabId)),
      accountId_(std::move(accountId)),
      hooks_(std::move(hooks)),
      loop_(loop),
      life_(loop),
      local_(SuperTabLocalState::restore(localDoc, tabId_, accountId_)),
      messages_(std::make_unique<SuperTabMessages>(*this)),
      uploads_(std::make_unique<SuperTabUploads>(*this)),
      receipts_(std::make_unique<SuperTabReceipts>(*this)),
      sender_(std::make_unique<SuperTabSender>(*this)),
      threads_(std::make_unique<SuperTabThreads>(*this)),
      buddies_(std::make_unique<SuperTabBuddies>(*this)),
      sidebar_(std::make_unique<SuperTabSidebar>(*this)),
      groups_(std::make_unique<SuperTabGroups>(*this)) {}

SuperTabController::~SuperTabController() {
  *alive_ = false;
  life_.end();
}

std::string SuperTabController::path() const { return "/api/super-tabs/" + superTabPathSegment(tabId_); }

void SuperTabController::changed() {
  if (!disposed_) notifyListeners();
}

void SuperTabController::start() {
  if (disposed_) return;
  startedAt_ = loop_.clock().now();
  refresh().ignore();
  schedule();
}

Future<void> SuperTabController::refresh() {
  if (disposed_ || takenAway_ || updateRequired_) return readyVoid();
  if (readInFlight_) return *readInFlight_;
  readInFlight_ = runRefresh();
  if (readInFlight_->isComplete()) {
    Future<void> done = *readInFlight_;
    readInFlight_.reset();
    return done;
  }
  return *readInFlight_;
}

Future<void> SuperTabController::runRefresh() {
  Future<void> reading = read();
  co_await life_.guard(reading);
  readInFlight_.reset();
  if (pushing()) readWhenAllowed();
}

Duration SuperTabController::every() const {
  if (away_ && hooks_.reading.awayPollEvery && *hooks_.reading.awayPollEvery > kPollEvery) {
    return *hooks_.reading.awayPollEvery;
  }
  return kPollEvery;
}

bool SuperTabController::pushing() const { return pushesAliveUntil_ && loop_.clock().now() < *pushesAliveUntil_; }
Duration SuperTabController::toldGap() const { return mainChangeTold_ ? kPollEvery : every(); }

bool SuperTabController::gapPassed() const {
  return !lastReadStartedAt_ || loop_.clock().now() - *lastReadStartedAt_ >= toldGap();
}

bool SuperTabController::pollDue() const {
  if (!pushing()) return true;
  if ((mainChangeTold_ || machineChangeTold_) && gapPassed()) return true;
  if (lastReadStartedAt_ && loop_.clock().now() - *lastReadStartedAt_ < kPushQuietRead) return false;
  return true;
}

bool SuperTabController::restsHidden() const {
  return pageHidden_ && pushing() && !mainChangeTold_ && !machineChangeTold_;
}

void SuperTabController::schedule() {
  pollTimer_.cancel();
  if (disposed_ || updateRequired_) return;
  pollTimer_ = life_.startPeriodic(every(), [this](int64_t) {
    if (pollDue() && !restsHidden()) refresh().ignore();
    receipts_->checkReceipt();
  });
}

void SuperTabController::setReading(const SuperTabReading& reading) {
  hooks_.reading = reading;
  if (startedAt_) schedule();
}

void SuperTabController::pushHeartbeat() { pushesAliveUntil_ = loop_.clock().now() + 300s; }

void SuperTabController::setAway(bool away) {
  if (away == away_) return;
  away_ = away;
  if (disposed_) return;
  ++liveRevision_;
  if (!startedAt_ || !hooks_.reading.awayPollEvery) return;
  if (!away && (!lastReadStartedAt_ || loop_.clock().now() - *lastReadStartedAt_ >= kPollEvery)) refresh().ignore();
  schedule();
}

void SuperTabController::told(bool main, std::optional<int64_t> at) {
  if (disposed_ || takenAway_ || updateRequired_) return;
  if (main && at) {
    if (*at == lastChangedAt_) return;
    if (std::find(toldChangeMarks_.begin(), toldChangeMarks_.end(), *at) != toldChangeMarks_.end()) return;
    toldChangeMarks_.push_back(*at);
    if (toldChangeMarks_.size() > kToldMarks) toldChangeMarks_.pop_front();
  }
  if (main) {
    if (!mainChangeTold_) {
      toldReadTimer_.cancel();
      toldReadWaiting_ = false;
    }
    mainChangeTold_ = true;
  } else {
    machineChangeTold_ = true;
  }
  readWhenAllowed();
}

void SuperTabController::readWhenAllowed() {
  if (toldReadWaiting_ || disposed_ || (!mainChangeTold_ && !machineChangeTold_) || readInFlight_) return;
  Duration wait = lastReadStartedAt_ ? toldGap() - (loop_.clock().now() - *lastReadStartedAt_) : Duration::zero();
  if (wait > Duration::zero()) {
    toldReadWaiting_ = true;
    toldReadTimer_ = life_.startTimer(wait, [this] {
      toldReadWaiting_ = false;
      if (disposed_ || takenAway_ || updateRequired_) return;
      if ((mainChangeTold_ || machineChangeTold_) && !readInFlight_) refresh().ignore();
    });
    return;
  }
  refresh().ignore();
}

Future<void> SuperTabController::read() {
  bool quiet = machineChangeTold_ && !mainChangeTold_ && snapshot_;
  Visible before = visible();
  ++readNumber_;
  loading_ = !snapshot_;
  if (!quiet) changed();
  MonoTime began = loop_.clock().now();
  lastReadStartedAt_ = began;
  mainChangeTold_ = machineChangeTold_ = false;
  bool rebuilt = false;
  std::string earlyFor = local_.selectedId;
  std::optional<SuperTabEarlyMessages> early;
  std::optional<Future<void>> earlyRead;
  if (stateReads_ == 0) {
    early = messages_->startEarly(earlyFor);
    if (early && snapshot_) {
      earlyRead = messages_->loadMessages(earlyFor, false, std::move(early));
      early.reset();
    }
  }
  bool hadEarly = early.has_value() || earlyRead.has_value();
  try {
    Future<PartsRead> reading = readParts();
    PartsRead result = co_await life_.guard(reading);
    if (takenAway_) co_return;
    readFailing_ = false;
    failingSince_.reset();
    graceHolding_ = false;
    graceTimer_.cancel();
    graceTimerRunning_ = false;
    firstReadRetryTimer_.cancel();
    ++stateReads_;
    SpeedMarks::launch("swarm state read");
    appLog().debug("swarm", "state read in " + std::to_string(millisSince(began, loop_.clock().now())) + " ms (" +
                                (result.full ? "first load" : "changes") + ", last changed " +
                                std::to_string(parts_->lastChangedAt()) + ")");
    if (result.full || stateReads_ == 1) groups_->forgetDormant();
    if (result.machinesOnly && snapshot_ && !showingSavedView_) {
      json::array rows = parts_->machines();
      snapshot_->replaceMachines(rows);
      ++liveRevision_;
    } else if (result.changed || !snapshot_ || showingSavedView_) {
      if (result.full && !parts_->holdsGroup(local_.selectedId)) {
        Future<bool> group = readGroup(parts_, local_.selectedId);
        try {
          co_await life_.guard(group);
        } catch (const SuperTabFailure&) {
          // The selected conversation stays unknown; the view moves below.
        }
        if (takenAway_) co_return;
      }
      rebuild(result);
      receipts_->snapshotBuilt(readNumber_);
      rebuilt = true;
      if (showingSavedView_) {
        showingSavedView_ = false;
        messages_->dropLostChats();
      }
      if (stateReads_ == 1) {
        changed();
        threads_->firstReadDone();
      }
    }
    if (rebuilt) reportTimeZone();
    watchMachineSilence();
    lastChangedAt_ = parts_->lastChangedAt();
    if (result.machinesOnly) before.lastChangedAt = lastChangedAt_;
    dropLeft();
    lastReadAt_ = loop_.clock().now();
    lastReadWall_ = loop_.clock().wallNow();
    errorText_.reset();
    // The selected conversation's messages (only its steps when the loaded
    // ones are current); the unread buddy chats are counted meanwhile.
    std::string selected = local_.selectedId;
    std::optional<Future<void>> selectedRead;
    if (earlyRead && selected == earlyFor) {
      selectedRead = *earlyRead;
    } else if (!hadEarly && messages_->current(selected)) {
      messages_->readSteps(selected);
    } else {
      if (selected != earlyFor) early.reset();
      selectedRead = messages_->loadMessages(selected, false, std::move(early));
    }
    messages_->readUnreadBuddyChats();
    if (selectedRead) co_await life_.guard(*selectedRead);
  } catch (...) {
    std::exception_ptr error = std::current_exception();
    handleReadFailure(error);
    if (!disposed_ && !takenAway_) {
      readFailing_ = true;
      if (!failingSince_) failingSince_ = loop_.clock().now();
    }
    appLog().warn("swarm", "state read failed after " + std::to_string(millisSince(began, loop_.clock().now())) +
                               " ms: " + describeForLog(error));
  }
  loading_ = graceHolding_ && !snapshot_;
  if (quiet && !rebuilt && visible() == before) co_return;
  changed();
}

void SuperTabController::rebuild(const PartsRead& result) {
  auto next = std::make_shared<SuperTabSnapshot>(SuperTabSnapshot::fromJson(parts_->state()));
  if (next->id != tabId_) throw SuperTabFormatError("A different Swarm was returned.");
  snapshot_ = std::move(next);
  takeLowered();
  std::set<std::string> conversations;
  for (const auto& c : snapshot_->conversations) conversations.insert(c->id);
  const std::set<std::string>& removed = result.removed;
  bool selectedKnown = conversations.count(local_.selectedId) > 0;
  bool save = !selectedKnown;
  auto dropRemoved = [&](auto& map) {
    for (const auto& id : removed) save = map.erase(id) > 0 || save;
  };
  dropRemoved(local_.drafts);
  dropRemoved(local_.terminals);
  dropRemoved(local_.mentions);
  dropRemoved(local_.readAt);
  std::set<std::string> gone = removed;
  for (const auto& id : messages_->heldConversations()) {
    if (!conversations.count(id)) gone.insert(id);
  }
  sender_->forgetConversations(gone);
  threads_->forgetThreads([&](const std::string& id) { return conversations.count(id) > 0; });
  for (const auto& id : gone) {
    messages_->forget(id);
    uploads_->forget(id);
  }
  auto refusedEnd = std::remove_if(local_.refused.begin(), local_.refused.end(),
                                   [&](const auto& e) { return removed.count(e.first) > 0; });
  if (refusedEnd != local_.refused.end()) save = true;
  local_.refused.erase(refusedEnd, local_.refused.end());
  auto draftsEnd = std::remove_if(local_.threadDrafts.begin(), local_.threadDrafts.end(),
                                  [&](const auto& e) { return removed.count(e.second.conversationId) > 0; });
  if (draftsEnd != local_.threadDrafts.end()) save = true;
  local_.threadDrafts.erase(draftsEnd, local_.threadDrafts.end());
  if (!selectedKnown) {
    std::string to = snapshot_->projects.empty() ? "lead" : snapshot_->projects.front().leadConversationId;
    if (to != local_.selectedId) {
      leftAt_[local_.selectedId] = loop_.clock().now();
      messages_->left(local_.selectedId);
      local_.selectedId = to;
    }
  }
  if (save) saveSoon();
}

void SuperTabController::watchMachineSilence() {
  machineSilenceTimer_.cancel();
  if (disposed_ || !snapshot_ || !startedAt_) return;
  int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(loop_.clock().wallNow().time_since_epoch()).count();
  int64_t silence = std::chrono::duration_cast<std::chrono::milliseconds>(kMachineSilence).count();
  std::set<std::string> silent;
  std::optional<int64_t> next;
  for (const auto& row : snapshot_->machines) {
    std::optional<int64_t> at;
    if (const json::value* o = row.if_contains("observation"); o && o->is_object()) {
      if (const json::value* r = o->get_object().if_contains("receivedAt"); r && r->is_number()) {
        at = super_tab_read::numberAsInteger(*r);
      }
    }
    if (!at || now >= *at + silence) {
      silent.insert(super_tab_read::textIfText(row, "machineId").value_or(""));
    } else if (!next || *at + silence < *next) {
      next = *at + silence;
    }
  }
  bool tell = silentMachines_ && *silentMachines_ != silent;
  silentMachines_ = std::move(silent);
  if (tell) changed();
  if (next) {
    machineSilenceTimer_ = life_.startTimer(std::chrono::milliseconds(*next - now), [this] { watchMachineSilence(); });
  }
}

void SuperTabController::reportTimeZone() {
  if (!hooks_.localTimeZone || !snapshot_) return;
  std::optional<std::string> zone = hooks_.localTimeZone();
  if (!zone || zone == lastToldTimeZone_) return;
  auto me = std::find_if(snapshot_->people.begin(), snapshot_->people.end(),
                         [&](const SuperTabPerson& p) { return p.id == accountId_; });
  if (me == snapshot_->people.end() || me->timeZone == *zone) return;
  lastToldTimeZone_ = zone;
  json::object command;
  command["type"] = "member.timeZone";
  command["timeZone"] = *zone;
  json::object envelope;
  envelope["operationId"] = superTabOperationId();
  envelope["command"] = std::move(command);
  Future<json::value> posted = hooks_.call("POST", path() + "/commands", std::move(envelope));
  posted.onComplete([posted] {
    if (!posted.hasError()) return;
    try {
      posted.value();
    } catch (const std::exception& e) {
      appLog().debug("swarm", std::string("time zone not told: ") + e.what());
    }
  });
}

void SuperTabController::takeLowered() {
  json::object lowered = parts_->takeLowered();
  for (const auto& entry : lowered) {
    auto mark = super_tab_read::numberAsInteger(entry.value());
    if (!mark) continue;
    std::string id(entry.key());
    auto held = local_.readAt.find(id);
    if (held != local_.readAt.end() && held->second > *mark) held->second = *mark;
    if (conversationMarks_) conversationMarks_->forget(id);
  }
  if (!lowered.empty()) saveSoon();
}

Future<SuperTabController::PartsRead> SuperTabController::readParts() {
  if (parts_) {
    std::shared_ptr<SuperTabParts> held = parts_;
    std::optional<json::value> answer;
    try {
      Future<json::value> asked = hooks_.call("GET", path() + "/changes?" + held->changesQuery(), std::nullopt);
      answer = co_await life_.guard(asked);
    } catch (const SuperTabFailure& f) {
      bool reload = (f.code() == "VALIDATION_ERROR" && held->derivedEtag()) || f.code() == "FORBIDDEN" ||
                    f.code() == "NOT_FOUND";
      if (!reload) throw;
      if (parts_ == held) parts_.reset();
    }
    if (answer) {
      json::object changes = super_tab_read::superTabMap(*answer);
      if (super_tab_read::flag(changes, "reload")) {
        if (parts_ == held) parts_.reset();
      } else {
        SuperTabPartsChange change;
        try {
          change = held->apply(changes);
        } catch (...) {
          if (parts_ == held) parts_.reset();
          throw;
        }
        Future<bool> stale = refreshStale(held);
        bool staleRead = co_await life_.guard(stale);
        PartsRead result;
        result.changed = change.changed || staleRead;
        result.machinesOnly = change.machinesOnly && !staleRead;
        result.marksOnly = change.marksOnly && !staleRead;
        result.removed = std::move(change.removed);
        co_return result;
      }
    }
  }
  Future<json::value> asked = hooks_.call("GET", path() + "/parts", std::nullopt);
  json::value document = co_await life_.guard(asked);
  auto loaded = std::make_shared<SuperTabParts>(SuperTabParts::firstLoad(document));
  json::object state = loaded->state();
  if (super_tab_read::textIfText(state, "id") != tabId_) throw SuperTabFormatError("A different Swarm was returned.");
  parts_ = std::move(loaded);
  ++fullLoads_;
  PartsRead result;
  result.changed = true;
  result.full = true;
  co_return result;
}

Future<bool> SuperTabController::refreshStale(std::shared_ptr<SuperTabParts> held) {
  bool any = false;
  for (const std::string& id : held->staleGroups()) {
    try {
      Future<bool> group = readGroup(held, id);
      bool taken = co_await life_.guard(group);
      if (taken) {
        any = true;
      } else {
        held->forgetStale(id);
      }
    } catch (...) {
      std::exception_ptr error = std::current_exception();
      if (isUpdateRequired(error)) std::rethrow_exception(error);
      appLog().warn("swarm", "closed group read failed: " + describeForLog(error));
    }
  }
  co_return any;
}

Future<bool> SuperTabController::readGroup(std::shared_ptr<SuperTabParts> held, std::string groupId) {
  std::optional<json::value> answer;
  try {
    Future<json::value> asked = hooks_.call("GET", path() + "/groups/" + superTabPathSegment(groupId), std::nullopt);
    answer = co_await life_.guard(asked);
  } catch (const SuperTabFailure& f) {
    if (f.code() == "FORBIDDEN" || f.code() == "NOT_FOUND") co_return false;
    throw;
  }
  if (parts_ && parts_ != held) co_return false;
  json::object reply = super_tab_read::superTabMap(*answer);
  const json::value* group = reply.if_contains("group");
  json::array groups;
  groups.push_back(group ? *group : json::value());
  held->addDormant(groups);
  co_return true;
}

void SuperTabController::handleReadFailure(std::exception_ptr error) {
  if (inConnectGrace(error)) {
    graceHolding_ = true;
    graceFailure_ = error;
    retryFirstRead();
    return;
  }
  graceHolding_ = false;
  readFailure(error, true);
}

bool SuperTabController::graceCovers(std::exception_ptr error) const {
  std::optional<SuperTabFailure> holder;
  const SuperTabFailure* f = superTabFailureIn(error, holder);
  if (!hooks_.reading.retriesFirstRead) return f && f->code() == "MACHINE_UNAVAILABLE";
  if (isUpdateRequired(error)) return false;
  if (!f) return true;
  if (f->permanent()) return false;
  return f->status() == 0 || f->status() >= 500;
}

bool SuperTabController::inConnectGrace(std::exception_ptr error) {
  if (stateReads_ > 0 || !startedAt_ || !graceCovers(error)) return false;
  Duration remaining = hooks_.reading.connectGrace - (loop_.clock().now() - *startedAt_);
  if (remaining <= Duration::zero()) return false;
  if (!graceTimerRunning_) {
    graceTimerRunning_ = true;
    graceTimer_ = life_.startTimer(remaining, [this] {
      graceTimerRunning_ = false;
      if (disposed_ || !graceHolding_) return;
      graceHolding_ = false;
      readFailure(graceFailure_, true);
      loading_ = false;
      changed();
    });
  }
  return true;
}

void SuperTabController::retryFirstRead() {
  if (!hooks_.reading.retriesFirstRead || disposed_ || takenAway_ || firstReadRetries_ >= int(kFirstReadRetries.size())) {
    return;
  }
  firstReadRetryTimer_.cancel();
  Duration delay = kFirstReadRetries[size_t(firstReadRetries_++)];
  firstReadRetryTimer_ = life_.startTimer(delay, [this] {
    if (!disposed_ && !takenAway_ && stateReads_ == 0) refresh().ignore();
  });
}

bool SuperTabController::demandsUpdate(std::exception_ptr error) { return isUpdateRequired(error); }

std::string SuperTabController::failureForLog(std::exception_ptr error) { return describeForLog(error); }

void SuperTabController::readFailure(std::exception_ptr error, bool revokeTab) {
  if (disposed_) return;
  if (isUpdateRequired(error)) {
    requireUpdate();
    return;
  }
  std::optional<SuperTabFailure> holder;
  const SuperTabFailure* f = superTabFailureIn(error, holder);
  errorText_ = f ? f->message() : "Could not refresh this conversation. Try again.";
  if (revokeTab && hasCode(error, {"FORBIDDEN", "NOT_FOUND"})) takeAwayUnlessListed().ignore();
}

void SuperTabController::requireUpdate() {
  updateRequired_ = true;
  errorText_ = "Update Corvane to keep using this Swarm.";
  pollTimer_.cancel();
}

Future<void> SuperTabController::takeAwayUnlessListed() {
  if (listedCheckRunning_ || !hooks_.isStillListed) co_return;
  listedCheckRunning_ = true;
  std::optional<bool> listed;
  try {
    Future<std::optional<bool>> asked = hooks_.isStillListed();
    listed = co_await life_.guard(asked);
  } catch (...) {
    listed.reset();
  }
  listedCheckRunning_ = false;
  if (!disposed_ && !takenAway_ && listed == false) {
    takeAway();
    changed();
  }
}

void SuperTabController::takeAway() {
  takenAway_ = true;
  receipts_->forget();
  messages_->cancelMarkAll();
  threads_->forgetThreads();
  local_.devicesSelected = false;
  showingSavedView_ = false;
  snapshot_.reset();
  parts_.reset();
  pollTimer_.cancel();
  firstReadRetryTimer_.cancel();
}

Future<void> SuperTabController::retryRead() {
  if (disposed_ || takenAway_) co_return;
  bool wasUpdate = updateRequired_;
  updateRequired_ = false;
  Future<void> reading = refresh();
  co_await life_.guard(reading);
  if (wasUpdate) schedule();
}

void SuperTabController::saveSoon() {
  saveTimer_ = loop_.startTimer(kSaveDelay, [this] {
    Future<void> saving = persist();
    saving.onComplete([this, alive = std::weak_ptr<bool>(alive_), saving] {
      if (alive.expired() || !saving.hasError()) return;
      errorText_ = "Could not save this draft on this computer.";
      changed();
    });
  });
}

Future<void> SuperTabController::persist() {
  saveChain_ = writeInTurn(saveChain_);
  return saveChain_;
}

Future<void> SuperTabController::writeInTurn(Future<void> previous) {
  std::weak_ptr<bool> alive = alive_;
  try {
    co_await previous;
  } catch (...) {
    // A failed save never blocks the next one.
  }
  if (alive.expired() || !hooks_.writeLocalState) co_return;
  Future<void> written = hooks_.writeLocalState(localDocumentText());
  co_await written;
}

std::string SuperTabController::localDocumentText() {
  if (keptLocal_) return json::serialize(keptLocal_->toJson());
  sender_->pruneSendOrder();
  SuperTabLocalState document = local_;
  document.refused = sender_->refusedWithQueue();
  return json::serialize(document.toJson());
}

void SuperTabController::moveView(const std::string& conversationId) {
  if (local_.selectedId == conversationId) return;
  std::string from = std::move(local_.selectedId);
  leftAt_[from] = loop_.clock().now();
  messages_->left(from);
  local_.selectedId = conversationId;
  local_.hasSavedSelection = true;
  ++viewTurn_;
  threads_->viewMoved(from);
  sender_->clearOperationNotice();
  saveSoon();
  changed();
}

void SuperTabController::dropLeft() {
  MonoTime now = loop_.clock().now();
  for (auto it = leftAt_.begin(); it != leftAt_.end();) {
    const std::string& id = it->first;
    bool keep = id == local_.selectedId || now - it->second < kLeftKept || messages_->reading(id) ||
                (snapshot_ && snapshot_->conversation(id) && messages_->unreadCount(id) >= 2);
    if (keep) {
      ++it;
      continue;
    }
    messages_->forget(id);
    it = leftAt_.erase(it);
  }
}

void SuperTabController::redraw() {
  if (parts_) {
    try {
      snapshot_ = std::make_shared<SuperTabSnapshot>(SuperTabSnapshot::fromJson(parts_->state()));
    } catch (const std::exception& e) {
      appLog().warn("swarm", std::string("redraw failed: ") + typeid(e).name());
    }
    messages_->raiseViewRevision();
  }
  changed();
}

void SuperTabController::forgetConversationMark(const std::string& conversationId) {
  if (conversationMarks_) conversationMarks_->forget(conversationId);
}

Future<void> SuperTabController::flush() {
  messages_->commitMarkAll();
  saveTimer_.cancel();
  return persist();
}

void SuperTabController::dispose() {
  if (disposed_) return;
  messages_->commitMarkAll();
  disposed_ = true;
  saveTimer_.cancel();
  pollTimer_.cancel();
  toldReadTimer_.cancel();
  machineSilenceTimer_.cancel();
  std::vector<std::function<void()>> hooks = std::move(disposeHooks_);
  disposeHooks_.clear();
  for (auto& hook : hooks) hook();
  graceTimer_.cancel();
  firstReadRetryTimer_.cancel();
  if (conversationMarks_) conversationMarks_->dispose();
  if (threadMarks_) threadMarks_->dispose();
  uploads_->cancelUpload();
  sender_->dispose();
  readInFlight_.reset();
  life_.end();
  ChangeNotifier::dispose();
}

void SuperTabController::markConversationRead(const std::string& conversationId, int64_t mark) {
  if (disposed_) return;
  if (!conversationMarks_) {
    conversationMarks_ = std::make_unique<SuperTabReadMarkSender<std::string>>(
        [call = hooks_.call, base = path()](const std::string& id, int64_t m) -> Future<void> {
          Future<json::value> posted =
              call("POST", base + "/conversations/" + superTabPathSegment(id) + "/read", json::object{{"sequence", m}});
          json::value answer = co_await posted;
          superTabNoDataAnswer(answer);
        },
        &loop_.clock());
  }
  int64_t held = snapshot_ && snapshot_->readMarks.count(conversationId) ? snapshot_->readMarks.at(conversationId) : 0;
  conversationMarks_->mark(conversationId, mark, held);
}

void SuperTabController::markThreadRead(const std::string& conversationId, const std::string& threadId, int64_t mark) {
  if (disposed_) return;
  if (!threadMarks_) {
    threadMarks_ = std::make_unique<SuperTabReadMarkSender<std::pair<std::string, std::string>>>(
        [call = hooks_.call, base = path()](const std::pair<std::string, std::string>& key, int64_t m) -> Future<void> {
          Future<json::value> posted = call("POST",
                                            base + "/conversations/" + superTabPathSegment(key.first) + "/threads/" +
                                                superTabPathSegment(key.second) + "/read",
                                            json::object{{"sequence", m}});
          json::value answer = co_await posted;
          superTabNoDataAnswer(answer);
        },
        &loop_.clock(), 60s);
  }
  int64_t held = 0;
  if (snapshot_) {
    auto c = snapshot_->threadMarks.find(conversationId);
    if (c != snapshot_->threadMarks.end() && c->second.count(threadId)) held = c->second.at(threadId);
  }
  threadMarks_->mark({conversationId, threadId}, mark, held);
}

}  // namespace corvane
