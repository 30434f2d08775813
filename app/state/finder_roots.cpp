#include "app/state/finder_roots.h"

#include <boost/json.hpp>

#include "app/state/per_user_json.h"

namespace corvane {

namespace json = boost::json;

namespace {

Future<void> readRoots(LocalKeyValueStore* store, std::string key,
                       std::function<void(std::optional<std::string>)> take) {
  if (!store) co_return;
  try {
    auto reading = store->read(key);
    take(co_await reading);
  } catch (...) {
    // An unreadable store starts with no roots.
  }
}

}  // namespace

std::string FinderRoots::key() const {
  std::optional<std::string> user = userOf_ ? userOf_() : std::nullopt;
  return user ? std::string(kKey) + "." + paddedBase64Url(*user) : std::string(kKey);
}

Future<void> FinderRoots::load() {
  const std::string wanted = key();
  if (loading_ && loadedKey_ == wanted) return *loading_;
  if (loading_) entries_.clear();
  loadedKey_ = wanted;
  loading_ = readRoots(storeOf_ ? storeOf_() : nullptr, wanted, lifetime_.guard([this, wanted](std::optional<std::string> text) {
    if (!text || loadedKey_ != wanted) return;
    boost::system::error_code ec;
    json::value doc = json::parse(*text, ec);
    if (ec || !doc.is_array()) return;
    std::vector<Entry> read;
    for (const json::value& item : doc.get_array()) {
      const json::array* row = item.if_array();
      if (!row || row->size() != 3 || !(*row)[0].is_string() || !(*row)[1].is_string() || !(*row)[2].is_string())
        continue;
      read.push_back({std::string((*row)[0].get_string()), std::string((*row)[1].get_string()),
                      std::string((*row)[2].get_string())});
    }
    // Roots chosen before the read finished are newer.
    for (Entry& e : entries_) {
      std::erase_if(read, [&](const Entry& r) { return r.machineId == e.machineId && r.agentId == e.agentId; });
      read.push_back(std::move(e));
    }
    if (read.size() > kMaxEntries) read.erase(read.begin(), read.end() - static_cast<std::ptrdiff_t>(kMaxEntries));
    entries_ = std::move(read);
  }));
  return *loading_;
}

std::optional<std::string> FinderRoots::rootOf(const std::string& machineId, const std::string& agentId) const {
  for (const Entry& e : entries_) {
    if (e.machineId == machineId && e.agentId == agentId) return e.root;
  }
  return std::nullopt;
}

void FinderRoots::set(const std::string& machineId, const std::string& agentId, const std::string& root) {
  std::erase_if(entries_, [&](const Entry& e) { return e.machineId == machineId && e.agentId == agentId; });
  entries_.push_back({machineId, agentId, root});
  if (entries_.size() > kMaxEntries) entries_.erase(entries_.begin());
  save();
}

void FinderRoots::forget(const std::string& machineId, const std::string& agentId) {
  const std::size_t before = entries_.size();
  std::erase_if(entries_, [&](const Entry& e) { return e.machineId == machineId && e.agentId == agentId; });
  if (entries_.size() != before) save();
}

void FinderRoots::save() {
  json::array out;
  for (const Entry& e : entries_) out.push_back(json::array{e.machineId, e.agentId, e.root});
  queueStoredWrite(writes_, storeOf_ ? storeOf_() : nullptr, loading_ ? loadedKey_ : key(), json::serialize(out));
}

}  // namespace corvane
