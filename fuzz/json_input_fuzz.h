// What the fuzz targets of single JSON answers share: the input parsed as
// JSON (anything else is skipped) and given to a reader, for which only
// the listed failure types are allowed outcomes.
//
//   return fuzz::readJsonInput<FormatError>(data, size, [](const json::value& doc) { ... });
#pragma once

#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"

namespace corvane::fuzz {

template <class Read>
void readAllowing(Read& read, const boost::json::value& doc) {
  read(doc);
}

template <class First, class... Rest, class Read>
void readAllowing(Read& read, const boost::json::value& doc) {
  try {
    readAllowing<Rest...>(read, doc);
  } catch (const First&) {
  }
}

template <class... Allowed, class Read>
int readJsonInput(const uint8_t* data, size_t size, Read read) {
  boost::json::error_code ec;
  boost::json::value doc = boost::json::parse(textOf(data, size), ec);
  if (ec) return 0;
  readAllowing<Allowed...>(read, doc);
  return 0;
}

}  // namespace corvane::fuzz
