#include "app/core/json_rules.h"

#include <cmath>

#include "app/core/iso_time.h"
#include "app/core/text_units.h"
#include "app/core/uri_text.h"

namespace corvane::json_rules {

const value& nullValue() {
  static const value kNull;
  return kNull;
}

const value& field(const boost::json::object& object, std::string_view key) {
  const value* member = object.if_contains(key);
  return member ? *member : nullValue();
}

const value& field(const value& v, std::string_view key) {
  const boost::json::object* object = v.if_object();
  return object ? field(*object, key) : nullValue();
}

std::optional<std::string> anyString(const value& v) {
  const boost::json::string* s = v.if_string();
  if (!s) return std::nullopt;
  return std::string(s->data(), s->size());
}

std::optional<std::string> nonEmptyString(const value& v) {
  const boost::json::string* s = v.if_string();
  if (!s || s->empty()) return std::nullopt;
  return std::string(s->data(), s->size());
}

std::optional<std::string> cutText(const value& v, std::size_t maxUnits) {
  const boost::json::string* s = v.if_string();
  if (!s || s->empty()) return std::nullopt;
  return std::string(cutUtf16(std::string_view(s->data(), s->size()), maxUnits));
}

std::optional<std::string> plainText(const value& v, std::size_t maxUnits) {
  const boost::json::string* s = v.if_string();
  if (!s || s->empty()) return std::nullopt;
  std::string_view text(s->data(), s->size());
  if (hasControlChar(text) || utf16Length(text) > maxUnits) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> shownText(const value& v, std::size_t maxUnits) {
  const boost::json::string* s = v.if_string();
  if (!s) return std::nullopt;
  std::string spaced = replaceControlChars(std::string_view(s->data(), s->size()));
  std::string_view cut = cutUtf16(trimWhiteSpace(spaced), maxUnits);
  if (cut.empty()) return std::nullopt;
  return std::string(cut);
}

std::optional<std::string> matchingText(const value& v, const TextPattern& pattern, std::size_t minUnits,
                                        std::size_t maxUnits) {
  const boost::json::string* s = v.if_string();
  if (!s) return std::nullopt;
  std::string_view text(s->data(), s->size());
  std::size_t units = utf16Length(text);
  if (units < minUnits || units > maxUnits || !pattern.matches(text)) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> oneOf(const value& v, std::initializer_list<std::string_view> allowed) {
  const boost::json::string* s = v.if_string();
  if (!s) return std::nullopt;
  std::string_view text(s->data(), s->size());
  for (std::string_view candidate : allowed) {
    if (candidate == text) return std::string(text);
  }
  return std::nullopt;
}

std::optional<std::string> webAddress(const value& v, std::size_t maxUnits) {
  const boost::json::string* s = v.if_string();
  if (!s || s->empty()) return std::nullopt;
  std::string_view text(s->data(), s->size());
  if (utf16Length(text) > maxUnits) return std::nullopt;
  auto uri = parseAbsoluteUri(text);
  if (!uri) return std::nullopt;
  std::string scheme = toLowerAscii(uri->scheme);
  if (scheme != "https" && scheme != "http") return std::nullopt;
  return std::string(text);
}

std::optional<bool> flag(const value& v) {
  if (const bool* b = v.if_bool()) return *b;
  return std::nullopt;
}

bool isTrue(const value& v) { return v.is_bool() && v.get_bool(); }

std::optional<int64_t> integerIn(const value& v, int64_t min, int64_t max) {
  if (const int64_t* i = v.if_int64()) {
    if (*i >= min && *i <= max) return *i;
    return std::nullopt;
  }
  if (const uint64_t* u = v.if_uint64()) {
    // Only values above the int64 range are stored unsigned.
    if (max >= 0 && *u <= static_cast<uint64_t>(max) && static_cast<int64_t>(*u) >= min) {
      return static_cast<int64_t>(*u);
    }
  }
  return std::nullopt;
}

std::optional<double> finiteNumber(const value& v) {
  if (!v.is_number()) return std::nullopt;
  double d = v.is_double() ? v.get_double() : v.is_int64() ? static_cast<double>(v.get_int64())
                                                            : static_cast<double>(v.get_uint64());
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

int64_t clampedCount(const value& v, int64_t max) {
  if (const int64_t* i = v.if_int64()) return *i < 0 ? 0 : (*i > max ? max : *i);
  if (v.is_uint64()) return max;
  if (const double* d = v.if_double()) {
    if (std::isnan(*d) || *d < 0) return 0;
    if (*d > static_cast<double>(max)) return max;
    return static_cast<int64_t>(*d);
  }
  return 0;
}

std::optional<WallTime> dateTime(const value& v) {
  const boost::json::string* s = v.if_string();
  if (!s) return std::nullopt;
  return parseIsoDateTime(std::string_view(s->data(), s->size()));
}

}  // namespace corvane::json_rules
