// Reading the tool's JSON lines (internal to the sign-in and link clients).
#pragma once

#include <boost/json.hpp>
#include <optional>
#include <string>

namespace corvane::cli_json {

// The line, trimmed, as a JSON object; none when blank, not JSON or not an
// object.
std::optional<boost::json::object> objectOf(std::string_view line);
// The text under `key`; none when absent or null; CliAnswerTypeError when it
// holds another type.
std::optional<std::string> optText(const boost::json::object& o, std::string_view key);
// The text under `key`, or none for any other value (never fails).
std::optional<std::string> textOrNone(const boost::json::object& o, std::string_view key);
// Integer value under `key`, or none.
std::optional<int64_t> intOrNone(const boost::json::object& o, std::string_view key);
bool isTrue(const boost::json::object& o, std::string_view key);

}  // namespace corvane::cli_json
