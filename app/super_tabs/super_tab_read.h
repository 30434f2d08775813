// The reading rules shared by the Swarm record readers. Readers are strict
// about identity and order and lenient about decoration; they throw one of
// two failures and never keep a partial record.
//
//   using namespace corvane::super_tab_read;
//   std::string id = requiredText(object, "id");       // "Missing Swarm id."
//   auto thread = optionalText(object, "thread");      // type error on a number
#pragma once

#include <boost/json.hpp>

#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ui/foundation/clock.h"

namespace corvane {

// A value of the wrong shape, with one of the fixed sentences ("Missing
// Swarm id.", "Invalid Swarm list.", ...).
class SuperTabFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A key present with a value of the wrong JSON type.
class SuperTabTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace super_tab_read {

using boost::json::object;
using boost::json::value;

// The member under `key`, or null when absent.
const value* member(const object& o, std::string_view key);
bool isAbsentOrNull(const object& o, std::string_view key);

// A JSON number as an integer, its fraction cut off toward zero; none for
// anything that is not a number.
std::optional<int64_t> numberAsInteger(const value& v);

// The text under `key`; else "Missing Swarm <key>.".
std::string requiredText(const object& o, std::string_view key);
// Absent or null gives none; text gives it; another type is a type error.
std::optional<std::string> optionalText(const object& o, std::string_view key);
// The text under `key` when it is text, else none; never fails.
std::optional<std::string> textIfText(const object& o, std::string_view key);
// True only for the boolean true.
bool flag(const object& o, std::string_view key);
// A number under `key` (fraction cut off); anything else is a type error.
int64_t requiredNumber(const object& o, std::string_view key);
// Absent or null gives none; a number gives it cut to an integer; another
// type is a type error.
std::optional<int64_t> optionalNumber(const object& o, std::string_view key);
// A number taken only when it is one; never fails.
std::optional<int64_t> numberIfNumber(const object& o, std::string_view key);
// A whole number above zero; 3.0 gives 3; never fails.
std::optional<int64_t> positive(const value& v);
// An optional text parsed as an ISO 8601 time: non-text other than null is
// a type error; unparseable text gives none.
std::optional<WallTime> optionalTime(const object& o, std::string_view key);
// A text parsed as an ISO 8601 time; anything else gives none.
std::optional<WallTime> timeIfText(const value& v);
// Absent or null gives empty; a list gives its text entries in order;
// another type is a type error.
std::vector<std::string> textEntries(const object& o, std::string_view key);
// Absent or null gives empty; a list whose every element is text gives
// them; anything else (absent included when `required`) is a type error.
std::vector<std::string> allTexts(const object& o, std::string_view key);

// A string-keyed copy of an object; "Invalid Swarm response." otherwise.
object superTabMap(const value& v);
// An object held as a read-only copy: absent or null gives none, another
// non-object is "Invalid Swarm response.".
std::optional<object> optionalObject(const object& o, std::string_view key);

// `_list`: a list ("Invalid Swarm list." otherwise), each element through
// `superTabMap` and then `read`.
template <typename Read>
auto readList(const value& v, Read read) -> std::vector<decltype(read(std::declval<const object&>()))> {
  const boost::json::array* items = v.if_array();
  if (!items) throw SuperTabFormatError("Invalid Swarm list.");
  std::vector<decltype(read(std::declval<const object&>()))> out;
  out.reserve(items->size());
  for (const value& item : *items) {
    if (!item.is_object()) throw SuperTabFormatError("Invalid Swarm response.");
    out.push_back(read(item.get_object()));
  }
  return out;
}
// `_list` of raw objects, each a copy.
std::vector<object> objectList(const value& v);

// The segments of an absolute URI path after its leading "/" ("/a//b" gives
// a, "", b); none when the path does not begin with "/".
std::optional<std::vector<std::string_view>> pathSegments(std::string_view path);

// Compares two UTF-8 texts by their UTF-16 code units.
std::strong_ordering compareUtf16(std::string_view a, std::string_view b);

}  // namespace super_tab_read
}  // namespace corvane
