// The saved view of an open Swarm (what the next first open draws before
// its first read) and loading back to a read mark.
#include <algorithm>

#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_messages.h"
#include "app/super_tabs/super_tab_read.h"
#include "app/super_tabs/super_tab_sender.h"

namespace corvane {

namespace json = boost::json;

namespace {

bool savedOrderBefore(const SuperTabMessage& a, const SuperTabMessage& b) { return superTabMessageOrder(a, b) < 0; }

// The messages of a saved list; a missing list is empty, an element that
// is not an object is "Invalid Swarm response.".
std::vector<SuperTabMessage> savedMessagesOf(const json::value* list, json::array& rows) {
  std::vector<SuperTabMessage> out;
  if (!list) return out;
  if (!list->is_array()) throw SuperTabFormatError("Invalid Swarm response.");
  for (const json::value& row : list->get_array()) {
    out.push_back(SuperTabMessage::fromJson(super_tab_read::superTabMap(row)));
    rows.push_back(row);
  }
  return out;
}

bool allInConversation(const std::vector<SuperTabMessage>& messages, const std::string& conversationId) {
  return std::all_of(messages.begin(), messages.end(),
                     [&](const SuperTabMessage& m) { return m.conversationId == conversationId; });
}

}  // namespace

void SuperTabMessages::keepRows(const std::string& conversationId, const json::array& rows) {
  if (!c_.hooks_.reading.savesViews) return;
  std::erase(keptOrder_, conversationId);
  keptOrder_.insert(keptOrder_.begin(), conversationId);
  auto& kept = keptRows_[conversationId];
  for (const json::value& row : rows) {
    json::object object = super_tab_read::superTabMap(row);
    const json::value* id = object.if_contains("id");
    if (!id || !id->is_string()) continue;
    std::string key(id->get_string());
    kept.insert_or_assign(std::move(key), std::move(object));
  }
}

void SuperTabMessages::keepReadRows(const std::string& conversationId, const json::array& rows, bool replace) {
  if (!c_.hooks_.reading.savesViews) return;
  if (replace) keptRows_.erase(conversationId);
  keepRows(conversationId, rows);
  const auto* now = loaded(conversationId);
  std::set<std::string> ids;
  if (now) {
    for (const auto& m : *now) ids.insert(m.id);
  }
  std::erase_if(keptRows_[conversationId], [&](const auto& entry) { return !ids.count(entry.first); });
}

void SuperTabMessages::forgetKept(const std::string& conversationId) {
  keptRows_.erase(conversationId);
  std::erase(keptOrder_, conversationId);
}

const std::map<std::string, json::object>* SuperTabMessages::keptRows(const std::string& conversationId) const {
  auto it = keptRows_.find(conversationId);
  return it == keptRows_.end() ? nullptr : &it->second;
}

json::array SuperTabMessages::savedRowsOf(const std::string& conversationId, size_t from) const {
  json::array out;
  const auto* list = loaded(conversationId);
  const auto* rows = keptRows(conversationId);
  if (!list || !rows) return out;
  for (size_t i = from; i < list->size(); ++i) {
    if (auto row = rows->find((*list)[i].id); row != rows->end()) out.push_back(row->second);
  }
  return out;
}

json::array SuperTabMessages::savedChats() const {
  json::array chats;
  if (!c_.snapshot_) return chats;
  for (const std::string& id : keptOrder_) {
    if (chats.size() >= kSavedChats) break;
    if (id == c_.local_.selectedId || !c_.snapshot_->conversation(id)) continue;
    const auto* list = loaded(id);
    if (!list || list->empty()) continue;
    size_t from = list->size() > kSavedChatMessages ? list->size() - kSavedChatMessages : 0;
    json::array rows = savedRowsOf(id, from);
    if (rows.empty()) continue;
    const SuperTabMessage& first = (*list)[from];
    chats.push_back(json::object{{"id", id},
                                 {"messages", std::move(rows)},
                                 {"next", SuperTabPage{first.sequence, first.id}.toJson()}});
  }
  return chats;
}

std::optional<json::object> SuperTabMessages::savedView() const {
  if (!c_.hooks_.reading.savesViews || !c_.parts_ || !c_.lastReadWall_ || c_.takenAway_ || c_.showingSavedView_) {
    return std::nullopt;
  }
  const std::string& selected = c_.local_.selectedId;
  const auto* list = loaded(selected);
  size_t from = list && list->size() > kSavedMessages ? list->size() - kSavedMessages : 0;
  json::object view;
  view["format"] = kSavedViewFormat;
  view["savedAt"] =
      std::chrono::duration_cast<std::chrono::milliseconds>(c_.lastReadWall_->time_since_epoch()).count();
  view["lastChangedAt"] = c_.lastChangedAt_;
  view["parts"] = c_.parts_->toJson();
  view["conversationId"] = selected;
  view["messages"] = savedRowsOf(selected, from);
  if (from > 0) {
    view["next"] = SuperTabPage{(*list)[from].sequence, (*list)[from].id}.toJson();
  } else if (auto page = olderPages_.find(selected); page != olderPages_.end() && page->second) {
    view["next"] = page->second->toJson();
  } else {
    view["next"] = nullptr;
  }
  json::array chats = savedChats();
  if (!chats.empty()) view["chats"] = std::move(chats);
  return view;
}

void SuperTabMessages::drawSaved(const json::object& view) {
  SuperTabController& c = c_;
  if (!c.hooks_.reading.savesViews || c.takenAway_ || c.snapshot_ || c.stateReads_ > 0) return;
  const json::value* format = view.if_contains("format");
  if (!format || !format->is_int64() || format->get_int64() != kSavedViewFormat) return;
  const json::value* savedAt = view.if_contains("savedAt");
  if (!savedAt || !savedAt->is_number()) return;
  WallTime at{std::chrono::milliseconds(int64_t(savedAt->to_number<double>()))};
  if (c.loop_.clock().wallNow() - at >= kSavedViewAge) return;
  try {
    const json::value* savedParts = view.if_contains("parts");
    auto parts = std::make_shared<SuperTabParts>(SuperTabParts::fromJson(savedParts ? *savedParts : json::value()));
    auto snapshot = std::make_shared<SuperTabSnapshot>(SuperTabSnapshot::fromJson(parts->state()));
    if (snapshot->id != c.tabId_) return;
    const json::value* conversation = view.if_contains("conversationId");
    std::optional<std::string> conversationId;
    if (conversation && conversation->is_string()) conversationId = std::string(conversation->get_string());
    json::array rows;
    std::vector<SuperTabMessage> messages = savedMessagesOf(view.if_contains("messages"), rows);
    const json::value* changedAt = view.if_contains("lastChangedAt");
    if (!changedAt || !changedAt->is_number()) throw SuperTabTypeError("lastChangedAt");
    const int64_t lastChangedAt = int64_t(changedAt->to_number<double>());
    const std::string& selected = c.local_.selectedId;
    if (c.hooks_.reading.durableViews && !c.hooks_.reading.showsSavedView) {
      c.parts_ = std::move(parts);
      c.lastReadWall_ = at;
      if (conversationId == selected) c.local_.hasSavedSelection = true;
      return;
    }
    c.snapshot_ = std::move(snapshot);
    c.lastChangedAt_ = lastChangedAt;
    c.parts_ = std::move(parts);
    c.lastReadWall_ = at;
    if (conversationId == selected && c.snapshot_->conversation(selected) && allInConversation(messages, selected)) {
      std::sort(messages.begin(), messages.end(), savedOrderBefore);
      loaded_[selected] = std::make_shared<const std::vector<SuperTabMessage>>(std::move(messages));
      c.sender_->dropShownSends(selected);
      keepRows(selected, rows);
      const json::value* next = view.if_contains("next");
      olderPages_[selected] = SuperTabPage::read(next ? *next : json::value());
    }
    drawSavedChats(view.if_contains("chats"), conversationId.value_or(selected));
    c.showingSavedView_ = true;
    c.loading_ = false;
    ++viewRevision_;
    if (c.startedAt_) c.changed();
  } catch (const SuperTabFormatError&) {
    dropSaved();
  } catch (const SuperTabTypeError&) {
    dropSaved();
  }
}

void SuperTabMessages::drawSavedChats(const json::value* chats, const std::string& skipped) {
  if (!chats || !chats->is_array()) return;
  const json::array& list = chats->get_array();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    try {
      const json::object* chat = it->if_object();
      const json::value* id = chat ? chat->if_contains("id") : nullptr;
      if (!id || !id->is_string()) continue;
      std::string conversationId(id->get_string());
      if (conversationId == skipped || !c_.snapshot_->conversation(conversationId)) continue;
      json::array rows;
      std::vector<SuperTabMessage> messages = savedMessagesOf(chat->if_contains("messages"), rows);
      if (messages.empty() || !allInConversation(messages, conversationId)) continue;
      const json::value* next = chat->if_contains("next");
      std::optional<SuperTabPage> page = SuperTabPage::read(next ? *next : json::value());
      std::sort(messages.begin(), messages.end(), savedOrderBefore);
      loaded_[conversationId] = std::make_shared<const std::vector<SuperTabMessage>>(std::move(messages));
      keepRows(conversationId, rows);
      olderPages_[conversationId] = page;
      freshNext_.insert(conversationId);
    } catch (const SuperTabFormatError&) {
      // This chat alone is not drawn.
    } catch (const SuperTabTypeError&) {
    }
  }
}

void SuperTabMessages::dropSaved() {
  c_.snapshot_.reset();
  c_.parts_.reset();
  c_.lastReadWall_.reset();
  c_.lastChangedAt_ = 0;
  loaded_.clear();
  awaitingNewest_.clear();
  quoted_.clear();
  quoteTries_.clear();
  quoteRetries_.clear();
  c_.threads_->forgetThreads();
  keptRows_.clear();
  keptOrder_.clear();
  olderPages_.clear();
}

void SuperTabMessages::dropLostChats() {
  if (!c_.snapshot_) return;
  std::vector<std::string> lost;
  for (const auto& [id, list] : loaded_) {
    if (id != c_.local_.selectedId && !c_.snapshot_->conversation(id)) lost.push_back(id);
  }
  for (const auto& id : lost) {
    loaded_.erase(id);
    keptRows_.erase(id);
    olderPages_.erase(id);
    freshNext_.erase(id);
    if (auto place = std::find(keptOrder_.begin(), keptOrder_.end(), id); place != keptOrder_.end()) {
      keptOrder_.erase(place);
    }
  }
}

// ---- Loading back to a read mark -------------------------------------------

bool SuperTabMessages::heldBackTo(const std::string& conversationId, int64_t mark) const {
  const auto* list = loaded(conversationId);
  if (!list || list->empty()) return true;
  if (mark >= list->front().sequence) return true;
  return !hasOlder(conversationId);
}

Future<bool> SuperTabMessages::loadBackTo(std::string conversationId, int64_t mark, int pages) {
  int made = 0;
  while (made < pages) {
    if (c_.disposed_) break;
    const auto* list = loaded(conversationId);
    if (!list || list->empty() || list->front().sequence <= mark || !hasOlder(conversationId)) break;
    Future<void> older = loadMessages(conversationId, true);
    co_await c_.life_.guard(older);
    ++made;
  }
  if (made == pages && !c_.disposed_ && !heldBackTo(conversationId, mark)) {
    Future<bool> after = readAfterMark(conversationId, mark);
    bool read = co_await c_.life_.guard(after);
    co_return read;
  }
  co_return heldBackTo(conversationId, mark);
}

Future<bool> SuperTabMessages::readAfterMark(std::string conversationId, int64_t mark) {
  while (true) {
    auto running = reads_.find({conversationId, false});
    if (running == reads_.end()) break;
    Future<void> waiting = running->second;
    co_await c_.life_.guard(waiting);
  }
  auto known = [&] { return !c_.disposed_ && !c_.takenAway_ && c_.snapshot_ && c_.snapshot_->conversation(conversationId); };
  if (!known()) co_return false;
  Future<json::value> asked =
      c_.hooks_.call("GET", messagesPath(conversationId) + "?after=" + std::to_string(mark), std::nullopt);
  json::value got = co_await c_.life_.guard(asked);
  if (!known()) co_return false;
  json::object answer = super_tab_read::superTabMap(got);
  std::vector<SuperTabMessage> parsed = pageMessages(answer);
  std::sort(parsed.begin(), parsed.end(), savedOrderBefore);
  if (parsed.empty()) co_return true;
  for (const auto& m : parsed) {
    if (m.conversationId != conversationId) throw SuperTabFormatError("A different conversation was returned.");
  }
  ++replacements_[conversationId];
  readThrough_.erase(conversationId);
  const SuperTabMessage& first = parsed.front();
  olderPages_[conversationId] = SuperTabPage{first.sequence, first.id};
  loaded_[conversationId] = std::make_shared<const std::vector<SuperTabMessage>>(std::move(parsed));
  keepReadRows(conversationId, answer.at("messages").as_array(), true);
  awaitingNewest_.erase(conversationId);
  const json::value* next = answer.if_contains("next");
  if (next && !next->is_null()) {
    scrolledBack_.insert(conversationId);
    newerWaiting_.insert(conversationId);
    heldReads_[conversationId] = 1;
  }
  ++viewRevision_;
  c_.changed();
  co_return true;
}

}  // namespace corvane
