#include "app/super_tabs/super_tab_saved_views.h"

#include <algorithm>

#include "app/super_tabs/super_tab_parts.h"
#include "app/super_tabs/swarm_view_files.h"

namespace corvane {

namespace json = boost::json;

namespace {

constexpr char kSavedBy[] = "super_tab.saved_by";

bool validView(const json::value& v) {
  const json::object* o = v.if_object();
  if (!o) return false;
  const json::value* format = o->if_contains("format");
  const json::value* parts = o->if_contains("parts");
  const json::value* changed = o->if_contains("lastChangedAt");
  bool formatTwo = format && format->is_number() && format->to_number<double>() == 2.0;
  bool integer = changed && (changed->is_int64() || changed->is_uint64() ||
                             (changed->is_double() && changed->get_double() == double(int64_t(changed->get_double()))));
  return formatTwo && parts && parts->is_object() && integer;
}

}  // namespace

template <class T, class Step>
Future<T> SuperTabSavedViews::queued(Step step) {
  Future<void> previous = tail_;
  auto run = [](Future<void> before, Step work) -> Future<T> {
    try {
      co_await before;
    } catch (...) {
      // The queue goes on after a failed operation.
    }
    Future<T> done = work();
    co_return co_await done;
  };
  Future<T> result = run(previous, std::move(step));
  auto settle = [](Future<T> f) -> Future<void> {
    try {
      co_await f;
    } catch (...) {
    }
  };
  tail_ = settle(result);
  return result;
}

Future<std::optional<json::object>> SuperTabSavedViews::readView(std::string accountId, std::string tabId) {
  try {
    Future<std::optional<std::string>> reading = files_.read(viewKey(accountId, tabId));
    std::optional<std::string> text = co_await reading;
    if (!text) co_return std::nullopt;
    boost::system::error_code ec;
    json::value v = json::parse(*text, ec);
    if (ec || !validView(v)) co_return std::nullopt;
    co_return v.as_object();
  } catch (...) {
    co_return std::nullopt;
  }
}

Future<std::vector<std::string>> SuperTabSavedViews::tabs(std::string accountId) {
  Future<std::optional<std::string>> reading = files_.read(indexKey(accountId));
  std::optional<std::string> text = co_await reading;
  std::vector<std::string> out;
  if (!text) co_return out;
  boost::system::error_code ec;
  json::value v = json::parse(*text, ec);
  if (ec) co_return out;
  if (!v.is_array()) throw std::runtime_error("Invalid saved view index.");
  for (const auto& item : v.as_array()) {
    if (item.is_string()) out.emplace_back(item.get_string());
  }
  co_return out;
}

Future<void> SuperTabSavedViews::markUsed(std::string accountId, std::string tabId) {
  Future<std::vector<std::string>> reading = tabs(accountId);
  std::vector<std::string> list = co_await reading;
  if (auto it = std::find(list.begin(), list.end(), tabId); it != list.end()) list.erase(it);
  list.insert(list.begin(), tabId);
  for (size_t i = kViewsPerAccount; i < list.size(); ++i) {
    Future<void> dropped = files_.deleteKey(viewKey(accountId, list[i]));
    co_await dropped;
  }
  if (list.size() > kViewsPerAccount) list.resize(kViewsPerAccount);
  json::array index;
  for (const auto& t : list) index.emplace_back(t);
  Future<void> written = files_.write(indexKey(accountId), json::serialize(index));
  co_await written;
}

Future<void> SuperTabSavedViews::forgetView(std::string accountId, std::string tabId) {
  Future<void> dropped = files_.deleteKey(viewKey(accountId, tabId));
  co_await dropped;
  Future<std::vector<std::string>> reading = tabs(accountId);
  std::vector<std::string> list = co_await reading;
  list.erase(std::remove(list.begin(), list.end(), tabId), list.end());
  json::array index;
  for (const auto& t : list) index.emplace_back(t);
  Future<void> written = files_.write(indexKey(accountId), json::serialize(index));
  co_await written;
}

Future<std::optional<json::object>> SuperTabSavedViews::read(std::string accountId, std::string tabId) {
  Future<std::optional<json::object>> reading = readView(accountId, tabId);
  std::optional<json::object> view = co_await reading;
  if (!view) co_return std::nullopt;
  queued<void>([this, accountId, tabId]() -> Future<void> {
    try {
      Future<std::optional<std::string>> still = files_.read(viewKey(accountId, tabId));
      std::optional<std::string> text = co_await still;
      if (!text) co_return;
      Future<void> marking = markUsed(accountId, tabId);
      co_await marking;
    } catch (...) {
      // Marking is best effort.
    }
  }).ignore();
  co_return view;
}

Future<std::optional<json::object>> SuperTabSavedViews::readInTurn(std::string accountId, std::string tabId) {
  return queued<std::optional<json::object>>([this, accountId, tabId]() -> Future<std::optional<json::object>> {
    Future<std::optional<json::object>> reading = readView(accountId, tabId);
    std::optional<json::object> view = co_await reading;
    if (!view) co_return std::nullopt;
    try {
      Future<void> marking = markUsed(accountId, tabId);
      co_await marking;
    } catch (...) {
    }
    co_return view;
  });
}

Future<bool> SuperTabSavedViews::write(std::string accountId, std::string tabId, json::object view) {
  return queued<bool>([this, accountId, tabId, view = std::move(view)]() mutable {
    return writeNow(accountId, tabId, std::move(view));
  });
}

Future<bool> SuperTabSavedViews::writeNow(std::string accountId, std::string tabId, json::object view) {
  Future<std::optional<std::string>> owner = files_.read(kSavedBy);
  std::optional<std::string> savedBy = co_await owner;
  if (savedBy != accountId) co_return false;
  json::array chats;
  if (const json::value* c = view.if_contains("chats"); c && c->is_array()) chats = c->get_array();
  const json::value* parts = view.if_contains("parts");
  if (!parts || !parts->is_object()) throw std::invalid_argument("A saved view needs its parts.");
  json::object base;
  for (const auto& entry : view) {
    if (entry.key() == "chats") continue;
    base[entry.key()] = entry.key() == "parts" ? json::value(SuperTabParts::drawnOnly(entry.value().get_object()))
                                               : entry.value();
  }
  auto encode = [&] {
    json::object out = base;
    if (!chats.empty()) out["chats"] = chats;
    return json::serialize(out);
  };
  std::string text = encode();
  while (text.size() > kByteLimit && !chats.empty()) {
    chats.pop_back();
    text = encode();
  }
  if (text.size() > kByteLimit) {
    Future<void> dropped = forgetView(accountId, tabId);
    co_await dropped;
    co_return false;
  }
  Future<void> written = files_.write(viewKey(accountId, tabId), std::move(text));
  co_await written;
  Future<void> marking = markUsed(accountId, tabId);
  co_await marking;
  co_return true;
}

Future<void> SuperTabSavedViews::forget(std::string accountId, std::string tabId) {
  return queued<void>([this, accountId, tabId] { return forgetView(accountId, tabId); });
}

Future<void> SuperTabSavedViews::keepOnly(std::string accountId, std::set<std::string> tabIds) {
  return queued<void>([this, accountId, tabIds]() -> Future<void> {
    Future<std::vector<std::string>> reading = tabs(accountId);
    std::vector<std::string> list = co_await reading;
    for (const auto& t : list) {
      if (tabIds.count(t)) continue;
      Future<void> dropped = forgetView(accountId, t);
      co_await dropped;
    }
  });
}

Future<void> SuperTabSavedViews::forgetAccount(std::string accountId) {
  std::vector<std::string> list;
  try {
    Future<std::vector<std::string>> reading = tabs(accountId);
    list = co_await reading;
  } catch (...) {
    list.clear();
  }
  for (const auto& t : list) {
    Future<void> dropped = files_.deleteKey(viewKey(accountId, t));
    co_await dropped;
  }
  Future<void> index = files_.deleteKey(indexKey(accountId));
  co_await index;
  if (sweeper_) {
    Future<void> swept = sweeper_->sweepAccount(accountId);
    co_await swept;
  }
}

Future<void> SuperTabSavedViews::claim(std::optional<std::string> accountId, std::optional<std::string> leaving) {
  return queued<void>([this, accountId, leaving] { return claimNow(accountId, leaving); });
}

Future<void> SuperTabSavedViews::claimNow(std::optional<std::string> accountId, std::optional<std::string> leaving) {
  Future<std::optional<std::string>> reading = files_.read(kSavedBy);
  std::optional<std::string> owner = co_await reading;
  if (leaving && leaving != accountId && leaving != owner) {
    Future<void> gone = forgetAccount(*leaving);
    co_await gone;
  }
  if (owner == accountId) co_return;
  if (owner) {
    Future<void> gone = forgetAccount(*owner);
    co_await gone;
  }
  if (accountId) {
    Future<void> written = files_.write(kSavedBy, *accountId);
    co_await written;
  } else {
    Future<void> dropped = files_.deleteKey(kSavedBy);
    co_await dropped;
  }
}

Future<void> SuperTabSavedViews::clear(std::string accountId) {
  return queued<void>([this, accountId] { return clearNow(accountId); });
}

Future<void> SuperTabSavedViews::clearNow(std::string accountId) {
  Future<std::optional<std::string>> reading = files_.read(kSavedBy);
  std::optional<std::string> owner = co_await reading;
  if (owner) {
    Future<void> gone = forgetAccount(*owner);
    co_await gone;
  }
  if (owner != accountId) {
    Future<void> gone = forgetAccount(accountId);
    co_await gone;
  }
}

}  // namespace corvane
