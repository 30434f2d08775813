#include "app/super_tabs/super_tab_receipts.h"

#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_read.h"

namespace corvane {

namespace json = boost::json;

const char* superTabNotifyName(SuperTabNotify level) {
  switch (level) {
    case SuperTabNotify::all:
      return "all";
    case SuperTabNotify::muted:
      return "muted";
    case SuperTabNotify::mentions:
      break;
  }
  return "mentions";
}

std::optional<SuperTabNotify> superTabNotifyOf(std::string_view name) {
  if (name == "all") return SuperTabNotify::all;
  if (name == "mentions") return SuperTabNotify::mentions;
  if (name == "muted") return SuperTabNotify::muted;
  return std::nullopt;
}

SuperTabReceipts::SuperTabReceipts(SuperTabController& controller) : c_(controller) {}

SuperTabNotify SuperTabReceipts::notifyOf(const std::string& conversationId) const {
  if (auto p = notifyPending_.find(conversationId); p != notifyPending_.end()) return p->second;
  if (auto k = notifyConfirmed_.find(conversationId); k != notifyConfirmed_.end()) return k->second.first;
  if (c_.snapshot_) {
    if (auto s = c_.snapshot_->chatSettings.find(conversationId); s != c_.snapshot_->chatSettings.end()) return s->second;
  }
  return SuperTabNotify::mentions;
}

Future<bool> SuperTabReceipts::setNotify(std::string conversationId, SuperTabNotify level) {
  if (c_.disposed_ || c_.takenAway_ || !c_.snapshot_ || !c_.snapshot_->conversation(conversationId)) co_return false;
  uint64_t turn = ++notifyTurn_;
  std::optional<int64_t> epoch = c_.parts_ ? std::optional<int64_t>(c_.parts_->epoch()) : std::nullopt;
  notifyPending_[conversationId] = level;
  c_.changed();
  std::optional<SuperTabNotify> answered;
  try {
    json::object body;
    body["notify"] = superTabNotifyName(level);
    Future<json::value> posted = c_.hooks_.call(
        "POST", c_.path() + "/conversations/" + superTabPathSegment(conversationId) + "/notifications", std::move(body));
    json::value got = co_await c_.life_.guard(posted);
    json::object answer = superTabNoDataAnswer(got);
    const json::value* notify = answer.if_contains("notify");
    if (notify && !notify->is_string()) throw SuperTabFormatError("Invalid Swarm response.");
    answered = notify ? superTabNotifyOf(notify->get_string()).value_or(SuperTabNotify::mentions) : SuperTabNotify::mentions;
  } catch (...) {
    if (!c_.disposed_ && turn == notifyTurn_) {
      notifyPending_.erase(conversationId);
      c_.changed();
    }
    co_return false;
  }
  if (!c_.disposed_ && turn == notifyTurn_) {
    notifyPending_.erase(conversationId);
    std::optional<int64_t> now = c_.parts_ ? std::optional<int64_t>(c_.parts_->epoch()) : std::nullopt;
    if (answered == level && !c_.takenAway_ && now == epoch) notifyConfirmed_[conversationId] = {level, c_.readNumber_};
    c_.changed();
  }
  co_return answered == level;
}

void SuperTabReceipts::snapshotBuilt(int64_t readNumber) {
  std::erase_if(notifyConfirmed_, [&](const auto& e) { return e.second.second < readNumber; });
}

void SuperTabReceipts::forget() {
  notifyPending_.clear();
  notifyConfirmed_.clear();
  ++notifyTurn_;
}

std::optional<SuperTabMessage> SuperTabReceipts::latestOwn(const std::string& conversationId) const {
  const auto* loaded = c_.messages_->loaded(conversationId);
  if (!loaded) return std::nullopt;
  const SuperTabMessage* best = nullptr;
  for (const auto& m : *loaded) {
    bool own = super_tab_read::textIfText(m.author, "kind") != "agent" &&
               super_tab_read::textIfText(m.source, "kind") != "native" && m.authorId() == c_.accountId_;
    if (own && (!best || m.sequence > best->sequence)) best = &m;
  }
  if (!best) return std::nullopt;
  return *best;
}

bool SuperTabReceipts::receiptOpen(const std::string& conversationId) {
  auto own = latestOwn(conversationId);
  if (!own) return false;
  std::optional<SuperTabDelivery> delivery;
  try {
    delivery = own->receiptDelivery();
  } catch (...) {
    return false;
  }
  std::string status = delivery ? delivery->status : "";
  if (status != "queued" && status != "claimed" && status != "uncertain") return false;
  MonoTime now = c_.loop_.clock().now();
  if (receiptId_ != own->id) {
    receiptId_ = own->id;
    receiptSince_ = now;
    receiptReadAt_.reset();
  }
  Duration window = status == "queued" ? kQueuedWatch : kClaimedWatch;
  return now - *receiptSince_ < window;
}

void SuperTabReceipts::receiptRead(const std::string& messageId) {
  MonoTime now = c_.loop_.clock().now();
  if (receiptId_ != messageId) {
    receiptId_ = messageId;
    receiptSince_ = now;
  }
  receiptReadAt_ = now;
}

void SuperTabReceipts::checkReceipt() {
  if (c_.disposed_ || c_.takenAway_ || c_.updateRequired_ || c_.away_) return;
  const std::string& selected = c_.local_.selectedId;
  if (c_.messages_->reading(selected)) return;
  if (!receiptOpen(selected)) return;
  if (receiptReadAt_ && c_.loop_.clock().now() - *receiptReadAt_ < kReadEvery) return;
  readReceipt(selected, *latestOwn(selected)).ignore();
}

Future<void> SuperTabReceipts::readReceipt(std::string conversationId, SuperTabMessage own) {
  receiptRead(own.id);
  auto stale = [&] {
    if (c_.disposed_ || c_.takenAway_ || !c_.snapshot_ || !c_.snapshot_->conversation(conversationId)) return true;
    const auto* loaded = c_.messages_->loaded(conversationId);
    return !loaded || std::none_of(loaded->begin(), loaded->end(), [&](const SuperTabMessage& m) { return m.id == own.id; });
  };
  try {
    Future<json::value> asked =
        c_.hooks_.call("GET",
                       c_.path() + "/conversations/" + superTabPathSegment(conversationId) +
                           "/messages?messageId=" + superTabQueryValue(own.id),
                       std::nullopt);
    json::value got = co_await c_.life_.guard(asked);
    if (stale()) co_return;
    json::object answer = super_tab_read::superTabMap(got);
    const json::value* list = answer.if_contains("messages");
    if (!list || !list->is_array()) throw SuperTabFormatError("Invalid Swarm response.");
    if (list->get_array().size() > 1) throw SuperTabFormatError("A different message receipt was returned.");
    if (list->get_array().empty()) co_return;
    SuperTabMessage fresh = SuperTabMessage::fromJson(super_tab_read::superTabMap(list->get_array().front()));
    if (fresh.id != own.id || fresh.conversationId != conversationId) {
      throw SuperTabFormatError("A different message receipt was returned.");
    }
    if (c_.messages_->replace(conversationId, std::move(fresh))) {
      c_.messages_->keepRows(conversationId, list->get_array());
      if (c_.local_.selectedId == conversationId) c_.messages_->raiseViewRevision();
      c_.changed();
    }
  } catch (...) {
    if (stale()) co_return;
    std::exception_ptr error = std::current_exception();
    if (!c_.inConnectGrace(error)) c_.readFailure(error, false);
    c_.changed();
  }
}

Future<bool> SuperTabReceipts::onlyOwnSince(std::string conversationId, int64_t sequence) {
  try {
    Future<json::value> asked = c_.hooks_.call(
        "GET", c_.path() + "/conversations/" + superTabPathSegment(conversationId) + "/messages?after=" +
                   std::to_string(sequence),
        std::nullopt);
    json::value got = co_await c_.life_.guard(asked);
    json::object answer = super_tab_read::superTabMap(got);
    if (const json::value* next = answer.if_contains("next"); next && !next->is_null()) co_return false;
    const json::value* list = answer.if_contains("messages");
    if (!list || !list->is_array()) co_return false;
    bool any = false;
    for (const auto& v : list->get_array()) {
      SuperTabMessage m = SuperTabMessage::fromJson(super_tab_read::superTabMap(v));
      if (m.threadReply() && !m.alsoInChat) continue;
      if (!c_.messages_->own(m)) co_return false;
      any = true;
    }
    co_return any;
  } catch (...) {
    co_return false;
  }
}

void SuperTabReceipts::openNotice(const std::string& kind, const std::string& id) {
  pendingNotice_ = std::make_pair(id, kind);
  c_.changed();
}

std::optional<std::pair<std::string, std::string>> SuperTabReceipts::takePendingNotice() {
  auto notice = std::move(pendingNotice_);
  pendingNotice_.reset();
  return notice;
}

}  // namespace corvane
