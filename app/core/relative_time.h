// Times worded relative to now ("5 minutes ago", "last active 2 hours
// ago") and full local date-times ("7 Mar 2026, 09:05").
#pragma once

#include <optional>
#include <string>

#include "ui/foundation/clock.h"

namespace corvane {

// "just now" under a minute (and for moments ahead), then minutes, hours,
// "yesterday", days, weeks, months and "over a year ago".
std::string relativeAgo(WallTime past, WallTime now);
// "added …" without a last activity, "active now" within 5 minutes, else
// "last active …".
std::string activityPhrase(WallTime added, std::optional<WallTime> lastActive, WallTime now);
// Day, English month abbreviation, year, ", ", 24-hour "HH:MM", local time.
std::string fullDateTime(WallTime moment);

}  // namespace corvane
