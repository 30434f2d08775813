// Helpers shared by the Swarm record tests.
#pragma once

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/super_tabs/super_tab_read.h"

namespace corvane::super_tab_testing {

inline boost::json::object obj(std::string_view json) { return boost::json::parse(json).as_object(); }

// "" when `read` succeeds, "type" for a type error, else the format text.
inline std::string failureOf(const std::function<void()>& read) {
  try {
    read();
    return "";
  } catch (const SuperTabTypeError&) {
    return "type";
  } catch (const SuperTabFormatError& e) {
    return e.what();
  }
}

// `base` with `key` set to the JSON `value`, or removed when `value` is
// empty.
inline boost::json::object with(boost::json::object base, std::string_view key, std::string_view value) {
  if (value.empty()) {
    base.erase(key);
  } else {
    base[key] = boost::json::parse(value);
  }
  return base;
}

// One row of a reader table: `key` set to `value` (removed when empty)
// gives `failure` ("" for none, "type" for a type error).
struct FieldCase {
  const char* key;
  const char* value;
  std::string failure;
};

inline void expectFailures(std::string_view base, std::initializer_list<FieldCase> cases,
                           const std::function<void(const boost::json::object&)>& read) {
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    auto o = with(obj(base), c.key, c.value);
    EXPECT_EQ(failureOf([&] { read(o); }), c.failure);
  }
}

}  // namespace corvane::super_tab_testing
