// The daemon frame format and its small helpers: request ids, the request
// failures, the logging filter and JSON decoding.
//
//   {"type": "agents_list", "payload": {"requestId": "dsk_…", ...}}
//
//   std::string id = newRequestId();           // "dsk_" + 32 hex digits
//   if (worthLogging(type)) appLog().debug("ws", "→ " + type + " " + summariseForLog(payload));
#pragma once

#include "app/core/text_units.h"
#include "app/logging/log_redaction.h"
#include "app/platform/failure.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane {

namespace json = boost::json;

// A request that got no answer in time.
class WsRequestTimeout : public Failure {
 public:
  explicit WsRequestTimeout(std::string type)
      : Failure("WS request timed out: " + type), type_(std::move(type)) {}
  const std::string& type() const { return type_; }
  bool transient() const override { return true; }

 private:
  std::string type_;
};

// The daemon's refusal of a request.
class WsRequestFailure : public Failure {
 public:
  WsRequestFailure(std::string type, std::string error, std::optional<std::string> detail, json::object payload);
  const std::string& type() const { return type_; }
  const std::string& error() const { return error_; }
  const std::optional<std::string>& detail() const { return detail_; }
  const json::object& payload() const { return payload_; }

  // Fills the fields from a reply frame whose payload holds "error".
  static WsRequestFailure fromReply(const json::object& frame, const json::object& payload);

 private:
  std::string type_;
  std::string error_;
  std::optional<std::string> detail_;
  json::object payload_;
};

// A connection used in a state that does not allow it ("WS closed").
class WsStateError : public Failure {
 public:
  using Failure::Failure;
};

// "dsk_" followed by 16 bytes of the secure random source as lower-case hex.
std::string newRequestId();

// False for chatty or sensitive frame types that are never logged.
bool worthLogging(std::string_view type);

// True for refusals the daemon gives in normal use (logged at DEBUG).
bool expectedRefusal(std::exception_ptr error);

// The decoded JSON text, or none when it is not valid JSON.
std::optional<json::value> decodeOrNull(std::string_view text);

// A dropped frame's text for the log: JSON with its secrets redacted, cut
// to 1,200 UTF-16 units and "…"; of anything else only its size.
std::string redactForLog(std::string_view text);

}  // namespace corvane
