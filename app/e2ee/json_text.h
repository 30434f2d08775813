// The compact JSON text of a value, byte for byte what boost::json::serialize
// writes, sized first and then written once into a buffer the caller owns.
// Strings without characters to escape are copied whole.
//
//   const size_t n = jsonTextSize(value);        // throws for NaN or infinity
//   auto buffer = std::make_unique_for_overwrite<char[]>(n);
//   writeJsonText(value, buffer.get());          // writes exactly n bytes
#pragma once

#include <boost/json/value.hpp>
#include <cstddef>
#include <string_view>

namespace corvane {

// Throws std::invalid_argument for a number JSON cannot write (infinite or
// NaN): the serialiser would write text no peer can parse.
size_t jsonTextSize(const boost::json::value& value);
// Writes the text jsonTextSize measured; returns the end.
char* writeJsonText(const boost::json::value& value, char* out);
// The same for one string (a key), quotes included.
size_t jsonStringTextSize(std::string_view text);
char* writeJsonString(std::string_view text, char* out);

}  // namespace corvane
