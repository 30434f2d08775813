#include "app/device_log/dev_log_history.h"

#include "app/device_log/dev_log_json.h"

namespace corvane {

namespace {

namespace json = boost::json;
using dev_log_json::isTrue;
using dev_log_json::readText;

const json::value* member(const json::object& o, const char* key) { return o.if_contains(key); }

bool readInteger(const json::object& o, const char* key, int64_t& out) {
  std::optional<int64_t> n = dev_log_json::integerOf(member(o, key));
  if (n) out = *n;
  return n.has_value();
}

}  // namespace

std::optional<DevLogHistoryBy> DevLogHistoryBy::fromJson(const json::value& v) {
  const json::object* o = v.if_object();
  if (!o) return std::nullopt;
  std::string pub;
  std::string label;
  std::string fingerprint;
  if (!readText(*o, "pub", pub) || !readText(*o, "label", label) || !readText(*o, "fingerprint", fingerprint)) {
    return std::nullopt;
  }
  return DevLogHistoryBy{std::move(label)};
}

std::optional<DevLogHistoryRow> DevLogHistoryRow::fromJson(const json::value& v) {
  const json::object* o = v.if_object();
  if (!o) return std::nullopt;
  DevLogHistoryRow row;
  if (!readInteger(*o, "seq", row.seq) || !readInteger(*o, "at", row.at) || !readText(*o, "op", row.op) ||
      !readText(*o, "pub", row.pub) || !readText(*o, "kind", row.kind) ||
      !readText(*o, "machineId", row.machineId) || !readText(*o, "label", row.label) ||
      !readText(*o, "fingerprint", row.fingerprint)) {
    return std::nullopt;
  }
  std::string previous;
  if (readText(*o, "previousLabel", previous)) row.previousLabel = std::move(previous);
  if (const json::value* by = member(*o, "by")) row.by = DevLogHistoryBy::fromJson(*by);
  row.thisDevice = isTrue(*o, "thisDevice");
  row.pending = isTrue(*o, "pending");
  row.active = isTrue(*o, "active");
  row.whileFrozen = isTrue(*o, "whileFrozen");
  return row;
}

std::optional<DeviceLogHistory> DeviceLogHistory::fromJson(const json::value& v) {
  const json::object* o = v.if_object();
  if (!o) return std::nullopt;
  const json::value* rows = member(*o, "rows");
  if (!rows || !rows->is_array()) return std::nullopt;
  DeviceLogHistory history;
  for (const json::value& item : rows->as_array()) {
    if (auto row = DevLogHistoryRow::fromJson(item)) history.rows.push_back(std::move(*row));
  }
  history.complete = isTrue(*o, "complete");
  return history;
}

}  // namespace corvane
