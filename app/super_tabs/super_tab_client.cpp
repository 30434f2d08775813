#include "app/super_tabs/super_tab_client.h"

#include <algorithm>

#include "app/super_tabs/super_tab_local_time_zone.h"
#include "app/super_tabs/super_tab_read.h"

namespace corvane {

namespace json = boost::json;
using namespace std::chrono_literals;

SuperTabClient::SuperTabClient(SuperTabClientHooks hooks, Loop& loop)
    : hooks_(std::move(hooks)), loop_(loop), life_(loop) {}

SuperTabClient::~SuperTabClient() {
  *alive_ = false;
  life_.end();
  for (auto& [id, controller] : controllers_) controller->dispose();
}

Future<json::value> SuperTabClient::request(std::string method, std::string path, std::optional<json::object> body) {
  if (!account_) throw SuperTabFailure("SIGNED_OUT", "Sign in to use Swarm.");
  int64_t epoch = epoch_;
  Future<json::value> asked = hooks_.call(std::move(method), std::move(path), std::move(body));
  json::value data = co_await life_.guard(asked);
  if (epoch != epoch_) throw SuperTabFailure("ACCOUNT_CHANGED", "The account changed. Open this Swarm again.");
  co_return data;
}

// The controllers' call: answers pass through as they are (readers that
// need no data accept a null one), and a call of an earlier epoch fails
// before anything is sent.
SuperTabCall SuperTabClient::guardedCall(int64_t epoch) {
  return [this, epoch, alive = std::weak_ptr<bool>(alive_)](std::string method, std::string path,
                                                            std::optional<json::object> body) {
    if (alive.expired() || epoch != epoch_) {
      return Future<json::value>::failed(SuperTabFailure("FORBIDDEN", "The account changed."));
    }
    return request(std::move(method), std::move(path), std::move(body));
  };
}

Future<SuperTabClient::ControllerPtr> SuperTabClient::open(const std::string& tabId) {
  if (auto it = openings_.find(tabId); it != openings_.end()) return it->second;
  int64_t epoch = epoch_;
  Future<ControllerPtr> opening = runOpen(tabId);
  openings_.insert_or_assign(tabId, opening);
  opening.onComplete([this, alive = std::weak_ptr<bool>(alive_), tabId, epoch, opening] {
    if (alive.expired() || !opening.hasError() || epoch != epoch_) return;
    auto it = openings_.find(tabId);
    if (it != openings_.end() && it->second.state() == opening.state()) openings_.erase(it);
  });
  return opening;
}

Future<SuperTabClient::ControllerPtr> SuperTabClient::runOpen(std::string tabId) {
  std::optional<std::string> account = account_;
  int64_t epoch = epoch_;
  int64_t closes = closeCounts_[tabId];
  if (!account) throw SuperTabFailure("SIGNED_OUT", "Sign in to use Swarm.");
  std::string key = "super_tab." + *account + "." + tabId;
  std::optional<std::string> stored;
  if (LocalKeyValueStore* store = storage()) {
    Future<std::optional<std::string>> reading = store->read(key);
    stored = co_await life_.guard(reading);
  }
  if (epoch != epoch_) throw SuperTabFailure("ACCOUNT_CHANGED", "The account changed.");
  if (closes != closeCounts_[tabId]) throw SuperTabFailure("CLOSED", "This Swarm was closed.");
  json::object doc;
  if (stored) {
    boost::system::error_code ec;
    json::value parsed = json::parse(*stored, ec);
    if (ec || !parsed.is_object()) throw SuperTabFormatError("Invalid Swarm response.");
    doc = std::move(parsed.as_object());
  }
  SuperTabControllerHooks hooks;
  hooks.call = guardedCall(epoch);
  LocalKeyValueStore* store = storage();
  hooks.writeLocalState = [store, key](std::string text) {
    return store ? store->write(key, std::move(text)) : readyVoid();
  };
  hooks.reading = reading_;
  hooks.fileUploader = hooks_.fileUploader;
  hooks.localTimeZone = hooks_.localTimeZone ? hooks_.localTimeZone : superTabLocalTimeZone;
  hooks.isStillListed = [this, tabId, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.expired()) return Future<std::optional<bool>>::ready(std::nullopt);
    return listedOrUnknown(tabId);
  };
  auto controller = std::make_shared<SuperTabController>(tabId, *account, doc, std::move(hooks), loop_);
  controller->setPageHidden(!pageVisible_);
  controller->setAway(awayFor(tabId));
  controller->setPushesAliveUntil(pushUntil_);
  if (auto kept = std::find_if(releasedFiles_.begin(), releasedFiles_.end(),
                               [&](const auto& entry) { return entry.first == tabId; });
      kept != releasedFiles_.end()) {
    SuperTabKeptFiles files = std::move(kept->second);
    releasedFiles_.erase(kept);
    controller->uploads().adoptFiles(files);
  }
  wireNotices(tabId, *controller);
  forgetReleased(tabId);
  controllers_[tabId] = controller;
  watch(controller);
  order_.push_back(tabId);
  if (reading_.savesViews && reading_.durableViews) {
    Future<void> drawing = drawStoredView(controller, epoch, true);
    co_await life_.guard(drawing);
    if (epoch != epoch_) throw SuperTabFailure("ACCOUNT_CHANGED", "The account changed.");
    if (controller->disposed()) throw SuperTabFailure("CLOSED", "This Swarm was closed.");
  }
  controller->start();
  if (reading_.savesViews && !reading_.durableViews) drawStoredView(controller, epoch, false).ignore();
  if (hooks_.changed) hooks_.changed();
  co_return controller;
}

SuperTabClient::ControllerPtr SuperTabClient::peek(const std::string& tabId) const {
  auto it = controllers_.find(tabId);
  return it == controllers_.end() ? nullptr : it->second;
}

std::vector<SuperTabClient::ControllerPtr> SuperTabClient::loadedControllers() const {
  std::vector<ControllerPtr> out;
  for (const auto& id : order_) out.push_back(controllers_.at(id));
  return out;
}

void SuperTabClient::disposeAndFlush(const ControllerPtr& controller) {
  controller->dispose();
  Future<void> flushed = controller->flush();
  // The controller lives until its last write is done; a failed one is
  // dropped.
  flushed.onComplete([controller, flushed] {});
}

void SuperTabClient::release(const std::string& tabId) {
  if (auto pending = saveTimers_.find(tabId); pending != saveTimers_.end() && pending->second.isActive()) {
    saveView(tabId);
  }
  bool opening = openings_.erase(tabId) > 0;
  auto it = controllers_.find(tabId);
  if (it == controllers_.end()) {
    if (opening) ++closeCounts_[tabId];
    return;
  }
  ControllerPtr controller = std::move(it->second);
  controllers_.erase(it);
  watched_.erase(tabId);
  if (auto snapshot = controller->snapshot()) {
    forgetReleased(tabId);
    releasedSnapshots_.emplace_back(tabId, std::move(snapshot));
  }
  order_.erase(std::remove(order_.begin(), order_.end(), tabId), order_.end());
  SuperTabKeptFiles kept = controller->uploads().keptFiles();
  std::erase_if(releasedFiles_, [&](const auto& entry) { return entry.first == tabId; });
  if (!kept.empty()) {
    releasedFiles_.emplace_back(tabId, std::move(kept));
    if (releasedFiles_.size() > kReleasedFilesKept) releasedFiles_.erase(releasedFiles_.begin());
  }
  disposeAndFlush(controller);
  if (hooks_.changed) hooks_.changed();
}

void SuperTabClient::bind(std::optional<std::string> accountId) {
  if (accountId == account_) return;
  cancelViewSaves();
  std::optional<std::string> leaving = reading_.forgetsWebOnly() ? account_ : std::nullopt;
  account_ = std::move(accountId);
  claimViews(std::move(leaving));
  ++epoch_;
  pushUntil_.reset();
  lastHeartbeat_.reset();
  restedHeartbeat_ = false;
  for (const auto& id : order_) {
    const ControllerPtr& controller = controllers_.at(id);
    controller->revokeAccess(!reading_.forgetsWebOnly());
    disposeAndFlush(controller);
  }
  for (auto& entry : openings_) {
    if (controllers_.count(entry.first)) continue;
    auto& opening = entry.second;
    opening.onComplete([this, alive = std::weak_ptr<bool>(alive_), opening] {
      if (alive.expired() || opening.hasError()) return;
      disposeAndFlush(opening.value());
    });
  }
  openings_.clear();
  controllers_.clear();
  order_.clear();
  closeCounts_.clear();
  releasedSnapshots_.clear();
  releasedFiles_.clear();
  watched_.clear();
  forgetList();
  startDiscovery();
  if (hooks_.changed) hooks_.changed();
}

void SuperTabClient::watch(const ControllerPtr& controller) {
  std::string tabId = controller->tabId();
  watched_[tabId] = Watched{controller->localState().selectedId, controller->threads().threadOnScreen(), {}};
  std::weak_ptr<SuperTabController> weak = controller;
  const int64_t epoch = epoch_;
  auto check = [this, tabId, weak, epoch, alive = std::weak_ptr<bool>(alive_)] {
    ControllerPtr c = weak.lock();
    if (alive.expired() || !c || c->disposed()) return;
    auto seen = watched_.find(tabId);
    if (seen == watched_.end() || peek(tabId) != c) return;
    if (reading_.savesViews && epoch == epoch_) {
      if (c->takenAway()) {
        saveTimers_.erase(tabId);
        if (hooks_.views && account_) hooks_.views->forget(*account_, tabId).ignore();
      } else if (auto saved = savedVersion_.find(tabId); saved == savedVersion_.end() || saved->second != c->viewRevision()) {
        saveViewSoon(tabId);
      }
    }
    Watched& w = seen->second;
    std::optional<std::string> thread = c->threads().threadOnScreen();
    if (c->localState().selectedId != w.selectedId || thread != w.threadOnScreen) {
      w.selectedId = c->localState().selectedId;
      w.threadOnScreen = thread;
      if (hooks_.onScreenChanged) hooks_.onScreenChanged(c);
    }
    if (auto state = c->snapshot()) {
      std::array<int64_t, 4> summary{c->messages().buddyUnread(), state->decisionsWaiting, c->lastChangedAt(),
                                     state->mentionsWaiting};
      if (summary != w.summary) {
        w.summary = summary;
        if (hooks_.onSummaryChanged) hooks_.onSummaryChanged(c);
      }
    }
    int64_t unread = superTabUnreadMentions(*c);
    if (unread != w.unreadMentions) {
      w.unreadMentions = unread;
      if (hooks_.changed) hooks_.changed();
    }
  };
  controller->addListener(check);
  auto notify = [this, alive = std::weak_ptr<bool>(alive_)] {
    if (!alive.expired() && hooks_.changed) hooks_.changed();
  };
  SuperTabMentions::of(*controller).addListener([check, notify] {
    check();
    notify();
  });
  SuperTabReminders::of(*controller).addListener(notify);
}

bool SuperTabClient::pushing() const { return pushUntil_ && loop_.clock().now() < *pushUntil_; }

void SuperTabClient::swarmChanged(const json::object& payload) {
  if (!account_) return;
  const json::value* tab = payload.if_contains("tabId");
  const json::value* parts = payload.if_contains("parts");
  if (!tab && !parts) {
    MonoTime now = loop_.clock().now();
    bool regular = lastHeartbeat_ && now - *lastHeartbeat_ >= 210s && now - *lastHeartbeat_ <= 270s;
    lastHeartbeat_ = now;
    bool rest = !pageVisible_ && pushing();
    pushUntil_ = now + kPushLease;
    for (const auto& id : order_) controllers_.at(id)->setPushesAliveUntil(pushUntil_);
    if (rest && regular) {
      restedHeartbeat_ = true;
      return;
    }
    for (const auto& id : order_) controllers_.at(id)->told(true);
    discoverWhenAllowed();
    return;
  }
  if (!tab || !tab->is_string() || !parts || !parts->is_array()) return;
  bool main = false;
  bool machine = false;
  for (const auto& p : parts->get_array()) {
    main = main || p == "main";
    machine = machine || p == "machine";
  }
  if (!main && !machine) return;
  if (main) discoverWhenAllowed();
  ControllerPtr controller = peek(std::string(tab->get_string()));
  if (!controller) return;
  std::optional<int64_t> at;
  if (const json::value* changedAt = payload.if_contains("lastChangedAt"); changedAt && changedAt->is_int64()) {
    at = changedAt->get_int64();
  }
  controller->told(main, at);
}

void SuperTabClient::setPageVisible(bool visible) {
  if (visible == pageVisible_) return;
  pageVisible_ = visible;
  applyAway();
  if (!visible) return;
  bool stale = pushing() && (!lastDiscovery_ || loop_.clock().now() - *lastDiscovery_ >= kPushedDiscoveryEvery);
  if (restedHeartbeat_ || stale) {
    restedHeartbeat_ = false;
    discoverWhenAllowed();
  }
}

void SuperTabClient::setReading(const SuperTabReading& reading) {
  if (reading == reading_) return;
  bool savedBefore = reading_.savesViews;
  reading_ = reading;
  if (!savedBefore && reading_.savesViews) {
    if (account_) {
      claimViews(std::nullopt);
    } else {
      forgetSignedOut(std::nullopt);
    }
  }
  for (const auto& id : order_) {
    const ControllerPtr& controller = controllers_.at(id);
    if (!(controller->reading() == reading)) controller->setReading(reading);
  }
}

}  // namespace corvane
