// Typed reads of daemon payload fields: a missing field or one of another
// type reads as absent.
//
//   std::optional<std::string> id = jsonText(payload, "agentId");
//   bool replay = jsonTrue(frame, "replay");
#pragma once

#include <boost/json/object.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/ws/ws_frame.h"

namespace corvane {

inline std::optional<std::string> jsonText(const boost::json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->get_string());
}

// A text that is not empty.
inline std::optional<std::string> jsonNonEmpty(const boost::json::object& o, std::string_view key) {
  auto s = jsonText(o, key);
  if (s && s->empty()) return std::nullopt;
  return s;
}

inline bool jsonTrue(const boost::json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v && v->is_bool() && v->get_bool();
}

inline std::optional<int64_t> jsonInteger(const boost::json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  if (!v) return std::nullopt;
  if (v->is_int64()) return v->get_int64();
  if (v->is_uint64() && v->get_uint64() <= static_cast<uint64_t>(INT64_MAX)) return static_cast<int64_t>(v->get_uint64());
  return std::nullopt;
}

// A refusal read as the reply it came in: its payload with `error` and `detail`.
inline boost::json::object refusalAsReply(const WsRequestFailure& refused) {
  boost::json::object reply = refused.payload();
  reply["error"] = refused.error();
  if (refused.detail()) reply["detail"] = *refused.detail();
  return reply;
}

}  // namespace corvane
