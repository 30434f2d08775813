#include "app/super_tabs/super_tab_personal_tasks.h"

#include <algorithm>

#include "app/super_tabs/super_tab_read.h"

namespace corvane {

using namespace super_tab_read;
using boost::json::value;

std::string SuperTabPersonalTask::id() const { return std::string(json_.at("id").get_string()); }
int64_t SuperTabPersonalTask::at() const { return numberAsInteger(json_.at("at")).value_or(0); }

object SuperTabPersonalTask::agent() const {
  const value* a = member(json_, "agent");
  if (!a) return {};
  return superTabMap(*a);
}

std::optional<std::string> SuperTabPersonalTask::agentId() const { return textIfText(agent(), "id"); }

namespace {

const boost::json::array* listOrNone(const object& o, std::string_view key) {
  const value* v = member(o, key);
  if (!v) return nullptr;
  if (!v->is_array()) throw SuperTabFormatError("Invalid Swarm response.");
  return &v->get_array();
}

}  // namespace

bool SuperTabPersonalTasks::apply(const value& delta) {
  const object* d = delta.if_object();
  if (!d) return false;
  auto mode = textIfText(*d, "approvalMode");
  if (mode != "autoApprove" && mode != "review") throw SuperTabFormatError("Update Corvane to read Tasks.");
  bool changed = !loaded_ || *mode != approvalMode_;
  loaded_ = true;
  approvalMode_ = *mode;
  if (flag(*d, "reset")) {
    const value* cursor = member(*d, "olderCursor");
    if (cursor && !cursor->is_string()) throw SuperTabFormatError("Invalid Swarm response.");
    tasks_.clear();
    versions_.clear();
    olderCursor_ = cursor ? std::optional<std::string>(cursor->get_string()) : std::nullopt;
    changed = true;
  }
  if (const auto* removed = listOrNone(*d, "removed")) {
    for (const value& id : *removed) {
      if (!id.is_string()) continue;
      auto it = std::find_if(tasks_.begin(), tasks_.end(), [&](const auto& t) { return t.first == id.get_string(); });
      if (it == tasks_.end()) continue;
      tasks_.erase(it);
      changed = true;
    }
  }
  if (const auto* upserts = listOrNone(*d, "upserts")) {
    for (const value& item : *upserts) {
      object task = superTabMap(item);
      const value* id = member(task, "id");
      const value* version = member(task, "version");
      const value* at = member(task, "at");
      if (!id || !id->is_string() || !version || !version->is_number() || !at || !at->is_number()) {
        throw SuperTabFormatError("Could not read a task summary.");
      }
      int64_t v = *numberAsInteger(*version);
      std::string key(id->get_string());
      const value* held = member(versions_, key);
      if (held && held->as_int64() >= v) continue;
      versions_[key] = v;
      auto record = std::make_shared<const SuperTabPersonalTask>(std::move(task));
      auto it = std::find_if(tasks_.begin(), tasks_.end(), [&](const auto& t) { return t.first == key; });
      if (it == tasks_.end()) {
        tasks_.emplace_back(key, std::move(record));
      } else {
        it->second = std::move(record);
      }
      changed = true;
    }
  }
  if (changed) rows_.reset();
  return changed;
}

void SuperTabPersonalTasks::restoreVersions(const value& versions) {
  const object* o = versions.if_object();
  if (!o) return;
  for (const auto& entry : *o) {
    auto n = numberAsInteger(entry.value());
    if (!n) continue;
    const value* held = member(versions_, entry.key());
    if (!held || held->as_int64() < *n) versions_[entry.key()] = *n;
  }
}

const std::vector<std::shared_ptr<const SuperTabPersonalTask>>& SuperTabPersonalTasks::rows() const {
  if (!rows_) {
    std::vector<std::shared_ptr<const SuperTabPersonalTask>> rows;
    for (const auto& t : tasks_) rows.push_back(t.second);
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
      if (a->at() != b->at()) return a->at() > b->at();
      return compareUtf16(a->id(), b->id()) < 0;
    });
    rows_ = std::move(rows);
  }
  return *rows_;
}

object SuperTabPersonalTasks::toJson() const {
  object o;
  o["approvalMode"] = approvalMode_;
  o["reset"] = true;
  boost::json::array upserts;
  for (const auto& row : rows()) upserts.push_back(row->json());
  o["upserts"] = std::move(upserts);
  o["removed"] = boost::json::array();
  if (olderCursor_) o["olderCursor"] = *olderCursor_;
  return o;
}

}  // namespace corvane
