// Acceptance rules for readers of daemon JSON. Each rule takes any JSON
// value and gives the accepted value or none (or a default), never throws;
// a missing member reads as null through `field`, so nested reads chain.
//
//   using namespace corvane::json_rules;
//   auto label = cutText(field(json, "title"), 80);
//   auto tokens = integerIn(field(field(json, "tokenUsage"), "totalTokens"), 0, kMaxSafeInteger - 1);
//
// Lengths are UTF-16 code units; cuts never split a surrogate pair.
#pragma once

#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/text_pattern.h"
#include "ui/foundation/clock.h"

namespace corvane::json_rules {

using boost::json::value;

// 2^53: integers below it survive a trip through a double.
inline constexpr int64_t kMaxSafeInteger = int64_t{1} << 53;

// The member `key` of `v` when `v` is an object that has it, else null.
const value& field(const value& v, std::string_view key);
const value& field(const boost::json::object& object, std::string_view key);
// A shared null value for "absent".
const value& nullValue();

// Any string, the empty one included.
std::optional<std::string> anyString(const value& v);
// A string that is not empty.
std::optional<std::string> nonEmptyString(const value& v);
// A non-empty string cut to its first `maxUnits` (not trimmed).
std::optional<std::string> cutText(const value& v, std::size_t maxUnits);
// A non-empty string of at most `maxUnits` without control characters;
// anything else is none (nothing is cut).
std::optional<std::string> plainText(const value& v, std::size_t maxUnits);
// A text shown to the user: control characters become spaces, then it is
// trimmed, then cut to `maxUnits`; none when nothing is left.
std::optional<std::string> shownText(const value& v, std::size_t maxUnits);
// A string of `minUnits` to `maxUnits` that `pattern` matches whole.
std::optional<std::string> matchingText(const value& v, const TextPattern& pattern, std::size_t minUnits,
                                        std::size_t maxUnits);
// A string equal to one of `allowed`.
std::optional<std::string> oneOf(const value& v, std::initializer_list<std::string_view> allowed);
// A string of 1 to `maxUnits` that parses as an absolute URI with the
// scheme http or https (in any case).
std::optional<std::string> webAddress(const value& v, std::size_t maxUnits);

// A JSON boolean; anything else is none.
std::optional<bool> flag(const value& v);
// True only for the JSON value true.
bool isTrue(const value& v);

// A JSON integer (not a number with a fraction or exponent, which JSON
// reads as a double) from `min` to `max` inclusive.
std::optional<int64_t> integerIn(const value& v, int64_t min, int64_t max);
// Any JSON number, integer or double, that is finite.
std::optional<double> finiteNumber(const value& v);
// A count: 0 for a non-number, NaN or a negative number, `max` above
// `max`, else the number truncated to an integer.
int64_t clampedCount(const value& v, int64_t max);

// A string that parses as an ISO 8601 date-time (see iso_time.h).
std::optional<WallTime> dateTime(const value& v);

// The first `maxElements` elements of `v` when it is an array, each passed
// through `read`; those that give none are dropped. Not an array: empty.
template <typename Read>
auto listOf(const value& v, std::size_t maxElements, Read read)
    -> std::vector<typename decltype(read(std::declval<const value&>()))::value_type> {
  std::vector<typename decltype(read(std::declval<const value&>()))::value_type> out;
  const boost::json::array* items = v.if_array();
  if (!items) return out;
  std::size_t taken = 0;
  for (const value& item : *items) {
    if (taken++ == maxElements) break;
    if (auto element = read(item)) out.push_back(std::move(*element));
  }
  return out;
}

}  // namespace corvane::json_rules
