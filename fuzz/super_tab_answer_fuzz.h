// What the fuzz targets of single Swarm answers share: the input as JSON,
// given to a reader whose only allowed failures are the two reading ones.
//
//   return fuzz::readSwarmAnswer(data, size, [](const json::value& doc) { ... });
#pragma once

#include <boost/json.hpp>

#include "app/super_tabs/super_tab_read.h"
#include "fuzz/fuzz_check.h"

namespace corvane::fuzz {

template <class Read>
int readSwarmAnswer(const uint8_t* data, size_t size, Read read) {
  boost::json::error_code ec;
  boost::json::value doc = boost::json::parse(textOf(data, size), ec);
  if (ec) return 0;
  try {
    read(doc);
  } catch (const SuperTabFormatError&) {
  } catch (const SuperTabTypeError&) {
  }
  return 0;
}

}  // namespace corvane::fuzz
