// Field readers shared by the device log's JSON records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/object.hpp>

namespace corvane::dev_log_json {

// Copies a text field into `out`; false when it is missing or not a text.
inline bool readText(const boost::json::object& o, const char* key, std::string& out) {
  const boost::json::value* v = o.if_contains(key);
  if (!v || !v->is_string()) return false;
  out = std::string(v->as_string());
  return true;
}

// A JSON integer that fits in 64 signed bits, or none.
inline std::optional<int64_t> integerOf(const boost::json::value* v) {
  if (!v) return std::nullopt;
  if (v->is_int64()) return v->as_int64();
  if (v->is_uint64() && v->as_uint64() <= static_cast<uint64_t>(INT64_MAX)) return static_cast<int64_t>(v->as_uint64());
  return std::nullopt;
}

// True only for the JSON value true.
inline bool isTrue(const boost::json::object& o, const char* key) {
  const boost::json::value* v = o.if_contains(key);
  return v && v->is_bool() && v->as_bool();
}

}  // namespace corvane::dev_log_json
