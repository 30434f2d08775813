#include "app/auth/cli_json.h"

#include "app/auth/sign_in_errors.h"
#include "app/platform/ascii_text.h"

namespace corvane::cli_json {

std::optional<boost::json::object> objectOf(std::string_view line) {
  std::string_view t = trimAscii(line);
  if (t.empty()) return std::nullopt;
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(t, ec);
  if (ec || !v.is_object()) return std::nullopt;
  return std::move(v.as_object());
}

std::optional<std::string> optText(const boost::json::object& o, std::string_view key) {
  const boost::json::value* v = o.if_contains(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) throw CliAnswerTypeError(std::string(key));
  return std::string(v->as_string());
}

std::optional<std::string> textOrNone(const boost::json::object& o, std::string_view key) {
  const boost::json::value* v = o.if_contains(key);
  if (v && v->is_string()) return std::string(v->as_string());
  return std::nullopt;
}

std::optional<int64_t> intOrNone(const boost::json::object& o, std::string_view key) {
  const boost::json::value* v = o.if_contains(key);
  if (v && v->is_int64()) return v->as_int64();
  if (v && v->is_uint64() && v->as_uint64() <= static_cast<uint64_t>(INT64_MAX)) return static_cast<int64_t>(v->as_uint64());
  return std::nullopt;
}

bool isTrue(const boost::json::object& o, std::string_view key) {
  const boost::json::value* v = o.if_contains(key);
  return v && v->is_bool() && v->as_bool();
}

}  // namespace corvane::cli_json
