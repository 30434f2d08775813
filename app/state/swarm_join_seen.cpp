#include "app/state/swarm_join_seen.h"

#include <algorithm>

#include <boost/json.hpp>

namespace corvane {

namespace json = boost::json;

Future<std::shared_ptr<SwarmJoinSeen::Record>> SwarmJoinSeen::load(const std::string& accountId) {
  auto it = loads_.find(accountId);
  if (it == loads_.end()) it = loads_.emplace(accountId, read(accountId)).first;
  return it->second;
}

Future<std::shared_ptr<SwarmJoinSeen::Record>> SwarmJoinSeen::read(std::string accountId) {
  auto record = std::make_shared<Record>();
  try {
    auto reading = store_.read(keyFor(accountId));
    std::optional<std::string> text = co_await std::move(reading);
    if (!text) co_return record;
    json::value value = json::parse(*text);
    const json::object* o = value.if_object();
    if (!o) co_return record;
    auto fresh = std::make_shared<Record>();
    const json::value* baseline = o->if_contains("baseline");
    fresh->baseline = baseline && baseline->is_bool() && baseline->as_bool();
    if (const json::value* seen = o->if_contains("seen")) {
      if (!seen->is_array()) co_return record;
      for (const json::value& id : seen->as_array()) {
        if (!id.is_string()) continue;
        std::string text(id.as_string());
        if (std::find(fresh->seen.begin(), fresh->seen.end(), text) == fresh->seen.end()) {
          fresh->seen.push_back(std::move(text));
        }
      }
    }
    co_return fresh;
  } catch (...) {
    // A record that cannot be read acts as a first use.
  }
  co_return record;
}

Future<void> SwarmJoinSeen::save(const std::string& accountId, std::shared_ptr<Record> record) {
  writes_ = write(writes_, accountId, std::move(record));
  return writes_;
}

Future<void> SwarmJoinSeen::write(Future<void> before, std::string accountId, std::shared_ptr<Record> record) {
  try {
    co_await std::move(before);
  } catch (...) {
  }
  json::array seen;
  for (const std::string& id : record->seen) seen.emplace_back(id);
  const std::string text = json::serialize(json::object{{"baseline", record->baseline}, {"seen", std::move(seen)}});
  try {
    auto writing = store_.write(keyFor(accountId), text);
    co_await std::move(writing);
  } catch (...) {
    // The record in memory keeps the change for this run.
  }
}

Future<std::vector<std::string>> SwarmJoinSeen::fresh(std::string userId, std::vector<std::string> listed,
                                                      std::set<std::string> known) {
  auto loading = load(userId);
  std::shared_ptr<Record> record = co_await std::move(loading);
  const std::set<std::string>& marked = markedThisRun_[userId];
  bool changed = false;
  if (!record->baseline) {
    record->baseline = true;
    for (const std::string& id : listed) {
      if (known.contains(id) && std::find(record->seen.begin(), record->seen.end(), id) == record->seen.end()) {
        record->seen.push_back(id);
      }
    }
    changed = true;
  }
  const std::set<std::string> listedIds(listed.begin(), listed.end());
  const size_t before = record->seen.size();
  std::erase_if(record->seen, [&](const std::string& id) { return !listedIds.contains(id) && !marked.contains(id); });
  if (record->seen.size() != before) changed = true;
  if (changed) {
    auto saving = save(userId, record);
    co_await std::move(saving);
  }
  std::vector<std::string> out;
  for (const std::string& id : listed) {
    if (std::find(record->seen.begin(), record->seen.end(), id) == record->seen.end()) out.push_back(id);
  }
  co_return out;
}

Future<void> SwarmJoinSeen::mark(std::string userId, std::string swarmId) {
  auto loading = load(userId);
  std::shared_ptr<Record> record = co_await std::move(loading);
  markedThisRun_[userId].insert(swarmId);
  if (std::find(record->seen.begin(), record->seen.end(), swarmId) != record->seen.end()) co_return;
  record->seen.push_back(swarmId);
  auto saving = save(userId, record);
  co_await std::move(saving);
}

}  // namespace corvane
