#include "app/device_log/viewer_device_log.h"

#include <set>

#include "app/device_log/dev_log_json.h"

namespace corvane {

namespace {

// The machine ids of the state's active machines; none unless the state
// has the form of a replayed log.
std::optional<std::set<std::string>> activeMachineIds(const boost::json::value* state) {
  const boost::json::object* s = state ? state->if_object() : nullptr;
  if (!s) return std::nullopt;
  const boost::json::value* acct = s->if_contains("acct");
  const boost::json::value* head = s->if_contains("head");
  const boost::json::value* hashes = s->if_contains("hashes");
  const boost::json::value* removed = s->if_contains("removed");
  const boost::json::value* active = s->if_contains("active");
  if (!acct || !acct->is_string() || !head || !DevLogHead::fromJson(*head) || !hashes || !hashes->is_array() ||
      !removed || !removed->is_array() || !active || !active->is_object()) {
    return std::nullopt;
  }
  std::set<std::string> ids;
  for (const auto& member : active->get_object()) {
    const boost::json::object* m = member.value().if_object();
    std::string kind;
    std::string machineId;
    std::string text;
    if (!m || !dev_log_json::readText(*m, "pub", text) || !dev_log_json::readText(*m, "kind", kind) ||
        !dev_log_json::readText(*m, "machineId", machineId) || !dev_log_json::readText(*m, "label", text) ||
        !dev_log_json::integerOf(m->if_contains("addedAt")) || !dev_log_json::integerOf(m->if_contains("seq"))) {
      continue;
    }
    if (kind == "machine") ids.insert(machineId);
  }
  return ids;
}

void takeRemovals(const boost::json::object& document, const char* key, const std::set<std::string>& active,
                  std::map<std::string, int64_t>& out) {
  const boost::json::value* list = document.if_contains(key);
  if (!list || !list->is_array()) return;
  for (const boost::json::value& item : list->get_array()) {
    const boost::json::object* entry = item.if_object();
    std::string op;
    std::string kind;
    std::string machineId;
    if (!entry || !dev_log_json::readText(*entry, "op", op) || op != "remove" ||
        !dev_log_json::readText(*entry, "kind", kind) || kind != "machine" ||
        !dev_log_json::readText(*entry, "machineId", machineId) || machineId.empty() || active.contains(machineId)) {
      continue;
    }
    std::optional<int64_t> seq = dev_log_json::integerOf(entry->if_contains("seq"));
    if (!seq) continue;
    auto [it, added] = out.emplace(machineId, *seq);
    if (!added && *seq > it->second) it->second = *seq;
  }
}

}  // namespace

std::map<std::string, int64_t> removedMachinesOf(const std::optional<boost::json::value>& document) {
  std::map<std::string, int64_t> removed;
  const boost::json::object* doc = document ? document->if_object() : nullptr;
  if (!doc) return removed;
  std::optional<std::set<std::string>> active = activeMachineIds(doc->if_contains("state"));
  if (!active) return removed;
  takeRemovals(*doc, "recent", *active, removed);
  takeRemovals(*doc, "looseRemoved", *active, removed);
  return removed;
}

}  // namespace corvane
