// The client's view across Swarms: the account's Swarm list, the waiting
// mentions of Swarms that are not open, which Swarm is away, and lookups.
#include <algorithm>

#include "app/super_tabs/super_tab_chat_notices.h"
#include "app/super_tabs/super_tab_client.h"
#include "app/super_tabs/super_tab_parts.h"
#include "app/super_tabs/super_tab_read.h"

namespace corvane {

namespace json = boost::json;

namespace {

SuperTabFailure accountChanged() { return SuperTabFailure("ACCOUNT_CHANGED", "The account changed."); }

}  // namespace

Future<void> SuperTabClient::refreshTabs() {
  if (!account_) return readyVoid();
  if (listRead_) return *listRead_;
  lastDiscovery_ = loop_.clock().now();
  discoveryWanted_ = false;
  Future<void> read = runListRead();
  if (read.isComplete()) return read;
  listRead_ = read;
  read.onComplete([this, alive = std::weak_ptr<bool>(alive_), read] {
    if (!alive.expired() && listRead_ && listRead_->state() == read.state()) listRead_.reset();
  });
  return read;
}

Future<json::value> SuperTabClient::readListPage(std::optional<std::string> cursor) {
  for (;;) {
    std::vector<std::string> query;
    bool withMentions = asksMentions_;
    if (withMentions) query.push_back("mentions=1");
    if (cursor) query.push_back("after=" + superTabPathSegment(*cursor));
    std::string path = "/api/super-tabs/list";
    for (size_t i = 0; i < query.size(); ++i) path += (i == 0 ? "?" : "&") + query[i];
    try {
      Future<json::value> asked = request("GET", path, std::nullopt);
      json::value page = co_await life_.guard(asked);
      co_return page;
    } catch (const SuperTabFailure& f) {
      if (!withMentions || (f.status() != 400 && f.code() != "VALIDATION_ERROR")) throw;
    }
    // An older service refuses the mention counts: ask without them from now on.
    asksMentions_ = false;
  }
}

Future<void> SuperTabClient::runListRead() {
  int64_t epoch = epoch_;
  std::string account = *account_;
  try {
    Future<void> hidden = readHidden(account, epoch);
    co_await life_.guard(hidden);
    if (epoch != epoch_) co_return;
    std::vector<SuperTabListedSwarm> swarms;
    std::map<std::string, std::string> owners;
    std::map<std::string, WaitingRecord> waiting;
    std::set<std::string> cursors;
    std::optional<std::string> cursor;
    do {
      Future<json::value> reading = readListPage(cursor);
      json::value page = co_await life_.guard(reading);
      if (epoch != epoch_) co_return;
      SuperTabListPage read = superTabListPage(page);
      for (auto& swarm : read.swarms) swarms.push_back(std::move(swarm));
      for (auto& [id, owner] : read.owners) owners[id] = std::move(owner);
      for (auto& [id, record] : read.waiting) waiting[id] = std::move(record);
      cursor = std::move(read.next);
      if (cursor && !cursors.insert(*cursor).second) throw SuperTabFormatError("Repeated tab cursor");
    } while (cursor);
    listFailure_ = nullptr;
    listedOwners_ = std::move(owners);
    listedIds_.clear();
    for (const auto& s : swarms) listedIds_.push_back(s.id);
    ++listAnswers_;
    std::set<std::string> keptOut = hiddenSet_;
    keptOut.insert(deferredIds_.begin(), deferredIds_.end());
    if (hooks_.onSwarmList) hooks_.onSwarmList(swarms, keptOut);
    std::vector<std::string> closed;
    for (const auto& id : listedIds_) {
      if (!controllers_.count(id) && !openings_.count(id) && !keptOut.count(id)) closed.push_back(id);
    }
    Future<void> tags = readTags(std::move(closed), epoch, std::move(waiting));
    co_await life_.guard(tags);
  } catch (...) {
    if (epoch == epoch_) {
      listFailure_ = std::current_exception();
      hiddenRead_.reset();
    }
  }
}

Future<void> SuperTabClient::readHidden(std::string account, int64_t epoch) {
  if (!hiddenRead_) hiddenRead_ = runReadHidden(std::move(account), epoch);
  return *hiddenRead_;
}

Future<void> SuperTabClient::runReadHidden(std::string account, int64_t epoch) {
  std::optional<std::string> stored;
  if (hooks_.store) {
    Future<std::optional<std::string>> reading = hooks_.store->read("super_tab.hidden." + account);
    stored = co_await life_.guard(reading);
  }
  if (epoch != epoch_) co_return;
  std::set<std::string> hidden;
  if (stored) {
    boost::system::error_code ec;
    json::value list = json::parse(*stored, ec);
    if (ec || !list.is_array()) throw SuperTabFormatError("Invalid Swarm list.");
    for (const json::value& id : list.get_array()) {
      if (id.is_string()) hidden.insert(std::string(id.get_string()));
    }
  }
  for (const auto& [id, shown] : visibilityChoices_) {
    if (shown) {
      hidden.erase(id);
    } else {
      hidden.insert(id);
    }
  }
  hiddenSet_ = std::move(hidden);
}

Future<void> SuperTabClient::setTabVisible(std::string tabId, bool visible) {
  if (!account_) co_return;
  std::string account = *account_;
  int64_t epoch = epoch_;
  if (visible) deferredIds_.erase(tabId);
  visibilityChoices_[tabId] = visible;
  if (visible) {
    hiddenSet_.erase(tabId);
  } else {
    hiddenSet_.insert(tabId);
  }
  Future<void> reading = readHidden(account, epoch);
  co_await life_.guard(reading);
  if (epoch != epoch_) co_return;
  json::array sorted;
  for (const auto& id : hiddenSet_) sorted.push_back(json::string(id));
  // Writes go one after another, each with the set of its own call.
  Future<void> write = writeHidden("super_tab.hidden." + account, json::serialize(sorted), hiddenWrites_);
  hiddenWrites_ = write;
  co_await life_.guard(write);
}

Future<void> SuperTabClient::writeHidden(std::string key, std::string text, Future<void> before) {
  try {
    co_await life_.guard(before);
  } catch (const std::exception&) {
    // The next write goes on whatever the previous one did.
  }
  if (!hooks_.store) co_return;
  Future<void> write = hooks_.store->write(key, std::move(text));
  co_await life_.guard(write);
}

void SuperTabClient::startDiscovery() {
  discoveryTimer_.cancel();
  if (!account_ || hooks_.discoveryEvery <= Duration::zero()) return;
  refreshTabs().ignore();
  discoveryTimer_ = life_.startPeriodic(hooks_.discoveryEvery, [this](int64_t) {
    bool due = !pushing() || !lastDiscovery_ || loop_.clock().now() - *lastDiscovery_ >= kPushedDiscoveryEvery;
    if (due && !(!pageVisible_ && pushing())) refreshTabs().ignore();
  });
}

void SuperTabClient::discoverWhenAllowed() {
  if (hooks_.discoveryEvery <= Duration::zero() || !account_) return;
  discoveryWanted_ = true;
  if (discoveryWaiting_) return;
  Duration wait = std::chrono::seconds(1);
  if (lastDiscovery_) wait = std::max(wait, hooks_.discoveryEvery - (loop_.clock().now() - *lastDiscovery_));
  discoveryWaiting_ = true;
  discoveryWait_ = life_.startTimer(wait, [this] {
    discoveryWaiting_ = false;
    if (discoveryWanted_) refreshTabs().ignore();
  });
}

void SuperTabClient::serverAvailable() {
  if (!reading_.refreshesOnServerReturn || !account_ || refreshQueued_) return;
  refreshQueued_ = true;
  int64_t epoch = epoch_;
  loop_.microtask([this, epoch, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.expired()) return;
    refreshQueued_ = false;
    if (epoch != epoch_) return;
    for (const auto& id : order_) {
      const ControllerPtr& controller = controllers_.at(id);
      if (controller->reading().refreshesOnServerReturn && !controller->disposed() && !controller->takenAway()) {
        controller->refresh().ignore();
      }
    }
    refreshTabs().ignore();
  });
}

Future<void> SuperTabClient::readTags(std::vector<std::string> ids, int64_t epoch,
                                      std::map<std::string, WaitingRecord> waiting) {
  bool changed = false;
  auto isOpen = [this](const std::string& id) { return controllers_.count(id) || openings_.count(id); };
  for (const auto& id : ids) {
    if (epoch != epoch_) co_return;
    if (isOpen(id)) continue;
    auto record = waiting.find(id);
    if (record != waiting.end()) {
      auto count = waitingCounts_.find(id);
      auto digest = waitingDigests_.find(id);
      if (count != waitingCounts_.end() && count->second == record->second.count && digest != waitingDigests_.end() &&
          digest->second == record->second.digest) {
        continue;
      }
      if (record->second.count == 0) {
        seenMentions_.try_emplace(id);
        waitingDigests_[id] = record->second.digest;
        auto [entry, added] = waitingCounts_.try_emplace(id, 0);
        if (added || entry->second != 0) {
          entry->second = 0;
          changed = true;
        }
        continue;
      }
    }
    std::vector<SuperTabMention> mentions;
    try {
      Future<json::value> asked = request("GET", "/api/super-tabs/" + superTabPathSegment(id) + "/mentions?state=waiting",
                                          std::nullopt);
      json::value answer = co_await life_.guard(asked);
      if (epoch != epoch_) co_return;
      if (isOpen(id)) continue;
      mentions = superTabWaitingMentions(answer);
    } catch (const std::exception&) {
      // This Swarm is tried again with the next list read.
      continue;
    }
    auto seen = seenMentions_.find(id);
    if (seen != seenMentions_.end() && hooks_.mentionNotice) {
      for (auto m = mentions.rbegin(); m != mentions.rend(); ++m) {
        if (!seen->second.count(m->id)) hooks_.mentionNotice(id, *m);
      }
    }
    std::set<std::string>& known = seenMentions_[id];
    for (const auto& m : mentions) known.insert(m.id);
    if (record != waiting.end()) waitingDigests_[id] = record->second.digest;
    int64_t count = int64_t(mentions.size());
    auto held = waitingCounts_.find(id);
    if (held == waitingCounts_.end() || held->second != count) {
      waitingCounts_[id] = count;
      changed = true;
    }
  }
  if (changed && epoch == epoch_ && hooks_.changed) hooks_.changed();
}

Future<bool> SuperTabClient::stillListed(std::string tabId) {
  int64_t epoch = epoch_;
  MonoTime now = loop_.clock().now();
  auto ask = listAsks_.find(tabId);
  if (ask == listAsks_.end() || now - ask->second.at >= kListAskEvery) {
    listAsks_[tabId] = ListAsk{listAnswers_, now};
    Future<void> reading = refreshTabs();
    co_await life_.guard(reading);
    if (epoch != epoch_) throw accountChanged();
    if (listFailure_) std::rethrow_exception(listFailure_);
  } else if (listAnswers_ == ask->second.answers) {
    throw SuperTabFailure("LIST_UNREAD", "The Swarm list has not answered since it was asked.");
  }
  co_return std::find(listedIds_.begin(), listedIds_.end(), tabId) != listedIds_.end();
}

Future<std::optional<bool>> SuperTabClient::listedOrUnknown(std::string tabId) {
  std::optional<bool> listed;
  try {
    Future<bool> asked = stillListed(std::move(tabId));
    listed = co_await life_.guard(asked);
  } catch (const std::exception&) {
    listed.reset();
  }
  co_return listed;
}

int64_t SuperTabClient::waitingTags(const std::string& tabId) const {
  if (ControllerPtr controller = peek(tabId); controller && controller->snapshot()) {
    return controller->snapshot()->mentionsWaiting;
  }
  auto count = waitingCounts_.find(tabId);
  return count == waitingCounts_.end() ? 0 : count->second;
}

int64_t SuperTabClient::waitingBuddy(const std::string& tabId) const {
  ControllerPtr controller = peek(tabId);
  return controller && controller->snapshot() ? controller->messages().buddyUnread() : 0;
}

std::optional<std::string> SuperTabClient::ownerOf(const std::string& tabId) const {
  if (ControllerPtr controller = peek(tabId); controller && controller->snapshot()) {
    return controller->snapshot()->ownerId;
  }
  auto owner = listedOwners_.find(tabId);
  if (owner == listedOwners_.end()) return std::nullopt;
  return owner->second;
}

Future<SuperTabSnapshot> SuperTabClient::readSnapshot(std::string tabId) {
  Future<json::value> asked = request("GET", "/api/super-tabs/" + superTabPathSegment(tabId) + "/parts", std::nullopt);
  json::value answer = co_await life_.guard(asked);
  SuperTabParts parts = SuperTabParts::firstLoad(answer);
  co_return SuperTabSnapshot::fromJson(parts.state());
}

void SuperTabClient::show(std::optional<std::string> tabId) {
  if (tabId == shownTab_) return;
  shownTab_ = std::move(tabId);
  applyAway();
}

void SuperTabClient::applyAway() {
  for (const auto& id : order_) {
    const ControllerPtr& controller = controllers_.at(id);
    bool away = awayFor(id);
    if (!away && controller->away()) {
      waitingCounts_.erase(id);
      waitingDigests_.erase(id);
    }
    controller->setPageHidden(!pageVisible_);
    if (away && !controller->away()) {
      if (auto pending = saveTimers_.find(id); pending != saveTimers_.end() && pending->second.isActive()) saveView(id);
    }
    controller->setAway(away);
  }
}

void SuperTabClient::wireNotices(const std::string& tabId, SuperTabController& controller) {
  SuperTabMentions& mentions = SuperTabMentions::of(controller);
  if (auto seen = seenMentions_.find(tabId); seen != seenMentions_.end()) {
    mentions.seen(seen->second);
    seenMentions_.erase(seen);
  }
  // The hooks hold no controller: the feeds end with it.
  mentions.onMention = [this, tabId](const SuperTabMention& m) {
    if (hooks_.mentionNotice) hooks_.mentionNotice(tabId, m);
  };
  SuperTabReplyNotices::of(controller).onReply = [this, tabId](const SuperTabReplyRow& row) {
    if (hooks_.replyNotice) hooks_.replyNotice(tabId, row);
  };
  SuperTabChatNotices::of(controller).onChat = [this, tabId](const SuperTabConversation& chat, int64_t newest) {
    if (hooks_.chatNotice) hooks_.chatNotice(tabId, chat, newest);
  };
  SuperTabReminders::of(controller).onDue = [this, tabId](const SuperTabReminder& reminder) {
    if (hooks_.reminderNotice) hooks_.reminderNotice(tabId, reminder);
  };
  waitingCounts_.erase(tabId);
  waitingDigests_.erase(tabId);
}

void SuperTabClient::forgetList() {
  discoveryTimer_.cancel();
  discoveryWait_.cancel();
  discoveryWaiting_ = false;
  discoveryWanted_ = false;
  hiddenRead_.reset();
  hiddenSet_.clear();
  deferredIds_.clear();
  visibilityChoices_.clear();
  listRead_.reset();
  lastDiscovery_.reset();
  listAnswers_ = 0;
  listedIds_.clear();
  listedOwners_.clear();
  listFailure_ = nullptr;
  asksMentions_ = true;
  waitingCounts_.clear();
  waitingDigests_.clear();
  seenMentions_.clear();
  listAsks_.clear();
}

}  // namespace corvane
