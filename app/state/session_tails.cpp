#include "app/state/session_tails.h"

#include "app/core/text_units.h"

namespace corvane {

namespace json = boost::json;

std::optional<SessionTailRow> SessionTailRow::fromJson(const json::value& value) {
  if (!value.is_object()) return std::nullopt;
  const json::object& o = value.get_object();
  const json::value* turn = o.if_contains("turn");
  if (!turn || !turn->is_int64()) {
    if (!turn || !turn->is_uint64() || turn->get_uint64() > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  }
  SessionTailRow row;
  row.turn = turn->is_int64() ? turn->get_int64() : static_cast<int64_t>(turn->get_uint64());
  if (const json::value* at = o.if_contains("at"); at && at->is_number()) {
    row.at = WallTime(std::chrono::milliseconds(static_cast<int64_t>(at->to_number<double>())));
  }
  auto text = [&](const char* key) {
    const json::value* v = o.if_contains(key);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
  };
  row.ask = text("ask");
  row.answer = text("answer");
  std::string tools = text("tools");
  std::size_t start = 0;
  while (start <= tools.size()) {
    std::size_t end = tools.find('\n', start);
    if (end == std::string::npos) end = tools.size();
    std::string_view line = trimWhiteSpace(std::string_view(tools).substr(start, end - start));
    if (!line.empty()) row.tools.emplace_back(line);
    start = end + 1;
  }
  return row;
}

std::optional<SessionTail> SessionTail::fromReply(const json::object& reply, WallTime fetchedAt) {
  const json::value* rows = reply.if_contains("rows");
  if (!rows || !rows->is_array()) return std::nullopt;
  SessionTail tail;
  for (const json::value& r : rows->get_array()) {
    if (auto row = SessionTailRow::fromJson(r)) tail.rows.push_back(std::move(*row));
  }
  const json::value* more = reply.if_contains("hasMore");
  tail.hasMore = more && *more == json::value(true);
  const json::value* total = reply.if_contains("total");
  tail.total = total && total->is_int64() ? total->get_int64() : static_cast<int64_t>(rows->get_array().size());
  tail.fetchedAt = fetchedAt;
  if (const json::value* last = reply.if_contains("lastAsk")) tail.lastAsk = SessionTailRow::fromJson(*last);
  if (const json::value* ext = reply.if_contains("external"); ext && ext->is_object()) {
    const json::object& e = ext->get_object();
    tail.externalOpen = e.if_contains("open") && *e.if_contains("open") == json::value(true);
    if (const json::value* in = e.if_contains("openIn"); in && in->is_string()) {
      std::string where(in->get_string());
      if (where == "terminal" || where == "app" || where == "corvane" || where == "maybe") tail.openIn = where;
    }
  }
  return tail;
}

const SessionTail* SessionTails::cached(const SessionTailKey& key) const {
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : &it->second->second;
}

const SessionTail* SessionTails::read(const SessionTailKey& key) {
  auto it = index_.find(key);
  if (it == index_.end()) return nullptr;
  order_.splice(order_.end(), order_, it->second);
  return &it->second->second;
}

bool SessionTails::unavailable(const SessionTailKey& key) const {
  auto it = failedAt_.find(key);
  return it != failedAt_.end() && loop_.now() - it->second < kFailureRest;
}

Future<void> SessionTails::want(const SessionTailKey& key) {
  if (auto it = latest_.find(key); it != latest_.end()) return it->second;
  if (wanted_.contains(key)) return readyVoid();
  if (!cached(key) && unavailable(key)) return readyVoid();
  wanted_.insert(key);
  Future<void> fetch = fetchLatest(key);
  if (fetch.isComplete()) return fetch;
  latest_[key] = fetch;
  const void* mine = fetch.state().get();
  fetch.onComplete(guard([this, key, mine] {
    auto it = latest_.find(key);
    if (it != latest_.end() && it->second.state().get() == mine) latest_.erase(it);
  }));
  return fetch;
}

Future<void> SessionTails::fetchLatest(SessionTailKey key) {
  std::optional<json::object> reply;
  try {
    auto reading = guard(read_(key.machineId, key.sessionId, std::nullopt));
    reply = co_await reading;
  } catch (...) {
    reply.reset();
  }
  if (disposed_) co_return;
  std::optional<SessionTail> fresh;
  if (reply) fresh = SessionTail::fromReply(*reply, loop_.clock().wallNow());
  if (!fresh) {
    failedAt_[key] = loop_.now();
    notifyListeners();
    co_return;
  }
  failedAt_.erase(key);
  SessionTail merged = *fresh;
  const SessionTail* old = cached(key);
  if (old && !fresh->rows.empty()) {
    const int64_t first = fresh->rows.front().turn;
    std::vector<SessionTailRow> rows;
    for (const SessionTailRow& r : old->rows) {
      if (r.turn < first) rows.push_back(r);
    }
    if (!rows.empty()) {
      merged.hasMore = old->hasMore;
      rows.insert(rows.end(), fresh->rows.begin(), fresh->rows.end());
      merged.rows = std::move(rows);
    }
  }
  put(key, std::move(merged));
}

Future<void> SessionTails::older(SessionTailKey key) {
  const SessionTail* tail = cached(key);
  if (!tail || !tail->hasMore || loadingOlder_.contains(key) || tail->rows.empty()) co_return;
  const int64_t before = tail->rows.front().turn;
  loadingOlder_.insert(key);
  notifyListeners();
  std::optional<json::object> reply;
  try {
    auto reading = guard(read_(key.machineId, key.sessionId, before));
    reply = co_await reading;
  } catch (...) {
    reply.reset();
  }
  if (!disposed_ && reply) {
    std::optional<SessionTail> page = SessionTail::fromReply(*reply, loop_.clock().wallNow());
    const SessionTail* now = cached(key);
    if (page && now) {
      const int64_t boundary = now->rows.empty() ? before : now->rows.front().turn;
      SessionTail merged = *now;
      std::vector<SessionTailRow> rows;
      for (const SessionTailRow& r : page->rows) {
        if (r.turn < boundary) rows.push_back(r);
      }
      rows.insert(rows.end(), now->rows.begin(), now->rows.end());
      merged.rows = std::move(rows);
      merged.hasMore = page->hasMore;
      put(key, std::move(merged));
    }
  }
  loadingOlder_.erase(key);
  if (!disposed_) notifyListeners();
}

void SessionTails::put(const SessionTailKey& key, SessionTail tail) {
  if (auto it = index_.find(key); it != index_.end()) {
    order_.erase(it->second);
    index_.erase(it);
  }
  order_.emplace_back(key, std::move(tail));
  index_[key] = std::prev(order_.end());
  while (order_.size() > capacity_) {
    index_.erase(order_.front().first);
    order_.pop_front();
  }
  notifyListeners();
}

void SessionTails::clear() {
  order_.clear();
  index_.clear();
  failedAt_.clear();
  wanted_.clear();
  notifyListeners();
}

void SessionTails::dispose() {
  disposed_ = true;
  Controller::dispose();
}

}  // namespace corvane
