#include "app/state/toolbar_notices.h"

#include <algorithm>
#include <boost/json.hpp>

#include "app/state/per_user_json.h"

namespace corvane {

namespace json = boost::json;

namespace {

bool knownIn(const std::vector<std::string>& set, const std::string& id) {
  return std::find(set.begin(), set.end(), id) != set.end();
}

// Adds what is missing, in order; true when anything was.
bool addAll(std::vector<std::string>& set, const std::vector<std::string>& ids) {
  bool added = false;
  for (const auto& id : ids) {
    if (knownIn(set, id)) continue;
    set.push_back(id);
    added = true;
  }
  return added;
}

bool anyMissing(const std::vector<std::string>& ids, const std::vector<std::string>& set) {
  return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return !knownIn(set, id); });
}

int countMissing(const std::vector<std::string>& ids, const std::vector<std::string>& set) {
  return static_cast<int>(std::count_if(ids.begin(), ids.end(), [&](const std::string& id) { return !knownIn(set, id); }));
}

std::vector<std::string> stringsOf(const json::object& o, const char* name) {
  std::vector<std::string> out;
  const json::value* list = o.if_contains(name);
  if (!list || !list->is_array()) return out;
  for (const json::value& v : list->as_array()) {
    if (v.is_string() && !knownIn(out, std::string(v.as_string()))) out.emplace_back(v.as_string());
  }
  return out;
}

json::array arrayOf(const std::vector<std::string>& ids) {
  json::array out;
  for (const auto& id : ids) out.emplace_back(id);
  return out;
}

}  // namespace

std::string ToolbarNotices::storageKey(const std::string& userKey) {
  return "toolbar.notices." + paddedBase64Url(userKey);
}

void ToolbarNotices::sync(const ToolbarFacts& facts) {
  if (disposed_) return;
  const bool userChanged = userKey_ != facts.userKey;
  if (userChanged) {
    ++generation_;
    userKey_ = facts.userKey;
    loaded_ = false;
    catalogSeeded_ = false;
    knownMachines_.clear();
    knownReady_.clear();
    knownCatalog_.clear();
    newModels_.clear();
    newMachineCount_ = 0;
    readyModelCount_ = 0;
  }
  current_ = facts;
  if (userChanged) {
    notifyListeners();
    load(facts.userKey, generation_).ignore();
    return;
  }
  apply();
}

Future<void> ToolbarNotices::load(std::string userKey, int64_t generation) {
  auto pending = saving_.idle();
  co_await lifetime_.guard(std::move(pending));
  auto reading = readStoredObject(store_, storageKey(userKey));
  const json::object stored = co_await lifetime_.guard(std::move(reading));
  if (disposed_ || generation != generation_) co_return;
  knownMachines_ = stringsOf(stored, "machines");
  knownReady_ = stringsOf(stored, "ready");
  knownCatalog_ = stringsOf(stored, "catalog");
  const json::value* catalog = stored.if_contains("catalog");
  catalogSeeded_ = catalog && catalog->is_array();
  loaded_ = true;
  apply();
}

void ToolbarNotices::apply() {
  if (!loaded_ || disposed_) return;
  bool changed = false;
  if (current_.machinesSeen && anyMissing(current_.awaitingLink, knownMachines_))
    changed |= addAll(knownMachines_, current_.awaitingLink);
  if (current_.modelsVisible && anyMissing(current_.readyModels, knownReady_))
    changed |= addAll(knownReady_, current_.readyModels);
  if (current_.catalogLoaded && !catalogSeeded_) {
    addAll(knownCatalog_, current_.catalog);
    catalogSeeded_ = true;
    changed = true;
  }
  std::vector<std::string> fresh;
  if (current_.modelsVisible) {
    for (const auto& id : newModels_) {
      if (knownIn(current_.catalog, id)) fresh.push_back(id);
    }
    for (const auto& id : current_.catalog) {
      if (!knownIn(knownCatalog_, id) && !knownIn(fresh, id)) fresh.push_back(id);
    }
  }
  // Models stay new while the panel stays open.
  if (current_.modelsVisible && anyMissing(current_.catalog, knownCatalog_))
    changed |= addAll(knownCatalog_, current_.catalog);
  const int machines = countMissing(current_.awaitingLink, knownMachines_);
  const int ready = countMissing(current_.readyModels, knownReady_);
  const bool differs = machines != newMachineCount_ || ready != readyModelCount_ || fresh != newModels_;
  newMachineCount_ = machines;
  readyModelCount_ = ready;
  newModels_ = std::move(fresh);
  if (differs) notifyListeners();
  if (changed) save();
}

void ToolbarNotices::save() {
  if (!userKey_) return;
  json::object o;
  o["machines"] = arrayOf(knownMachines_);
  o["ready"] = arrayOf(knownReady_);
  if (catalogSeeded_) o["catalog"] = arrayOf(knownCatalog_);
  queueStoredWrite(saving_, store_, storageKey(*userKey_), json::serialize(o));
}

void ToolbarNotices::dispose() {
  disposed_ = true;
  lifetime_.end();
  ChangeNotifier::dispose();
}

Future<void> BrowserCopies::clear() {
  std::vector<Future<void>> running;
  for (const auto& step : steps_) running.push_back(step());
  auto all = whenAll(std::move(running));
  co_await all;
}

}  // namespace corvane
