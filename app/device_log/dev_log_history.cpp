#include "app/device_log/dev_log_history.h"

#include <boost/json/object.hpp>

namespace corvane {

namespace {

namespace json = boost::json;

const json::value* member(const json::object& o, const char* key) { return o.if_contains(key); }

bool readText(const json::object& o, const char* key, std::string& out) {
  const json::value* v = member(o, key);
  if (!v || !v->is_string()) return false;
  out = std::string(v->as_string());
  return true;
}

bool readInteger(const json::object& o, const char* key, int64_t& out) {
  const json::value* v = member(o, key);
  if (!v) return false;
  if (v->is_int64()) {
    out = v->as_int64();
    return true;
  }
  if (v->is_uint64() && v->as_uint64() <= static_cast<uint64_t>(INT64_MAX)) {
    out = static_cast<int64_t>(v->as_uint64());
    return true;
  }
  return false;
}

bool isTrue(const json::object& o, const char* key) {
  const json::value* v = member(o, key);
  return v && v->is_bool() && v->as_bool();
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
