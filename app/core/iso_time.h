// Reading ISO 8601 date-times as they arrive in JSON.
//
//   std::optional<WallTime> t = parseIsoDateTime("2026-03-01T09:30:00.250Z");
#pragma once

#include <optional>
#include <string_view>

#include "ui/foundation/clock.h"

namespace corvane {

// Accepts a date (YYYY-MM-DD or YYYYMMDD), optionally followed by "T", "t"
// or a space and a time (HH, HH:MM or HH:MM:SS, colons optional, then an
// optional fraction after "." or "," kept to the nanosecond) and a zone
// ("Z", "z", ±HH, ±HHMM or ±HH:MM); a time without a zone is local time.
// Out-of-range fields (month 13, February 30, 24:00, second 60) give none.
std::optional<WallTime> parseIsoDateTime(std::string_view text);

}  // namespace corvane
