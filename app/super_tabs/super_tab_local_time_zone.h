// The computer's IANA time-zone id, from ICU's default calendar zone.
//
//   if (auto zone = superTabLocalTimeZone()) ...   // "Europe/Berlin"
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace corvane {

// ICU's ucal_getDefaultTimeZone: fills `buffer` (capacity code units),
// sets `status` (> 0 is a failure) and returns the id's length.
using SuperTabZoneLookup = std::function<int32_t(char16_t* buffer, int32_t capacity, int32_t* status)>;

// The zone `lookup` gives in a 128-unit buffer: none on a failure status
// or a length outside 1..128; white space trimmed, empty gives none.
std::optional<std::string> superTabTimeZoneFrom(const SuperTabZoneLookup& lookup);

std::optional<std::string> superTabLocalTimeZone();

}  // namespace corvane
