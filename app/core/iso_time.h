// Reading ISO 8601 date-times as they arrive in JSON.
//
//   std::optional<WallTime> t = parseIsoDateTime("2026-03-01T09:30:00.250Z");
//
// Accepted: a date (YYYY-MM-DD or YYYYMMDD), optionally followed by "T", "t"
// or a space and a time (HH, HH:MM, HH:MM:SS, with or without the colons),
// optional fraction after "." or "," (kept to the nanosecond), then "Z",
// "z", or an offset ±HH, ±HHMM, ±HH:MM. Without a zone the time is local.
// Out-of-range fields (month 13, February 30, 24:00, second 60) do not parse.
#pragma once

#include <optional>
#include <string_view>

#include "ui/foundation/clock.h"

namespace corvane {

std::optional<WallTime> parseIsoDateTime(std::string_view text);

}  // namespace corvane
