// Time stamps, durations and file names of the log lines, all on local time,
// plus the UTF-16 counting and cutting the log limits are measured in.
//
//   logStamp(clock.wallNow())      // "2025-03-01 09:45:12"
//   logDuration(125s)              // "2m5s"
#pragma once

#include <string>
#include <string_view>

#include "ui/foundation/clock.h"

namespace corvane {

// Local calendar time of a wall time (through the process time zone).
struct LocalTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};
LocalTime localTimeOf(WallTime t);

// "09:45:12".
std::string logClock(WallTime t);
// "2025-03-01 09:45:12" (the year is not padded).
std::string logStamp(WallTime t);
// Whole seconds below a minute ("59s"), otherwise minutes and seconds ("2m5s").
std::string logDuration(Duration d);
// The eight-digit local date, "20250301".
std::string logYmd(WallTime t);
// "app-20250301.log" for prefix "app".
std::string dailyLogName(std::string_view prefix, WallTime t);

namespace internal {
// Length in UTF-16 code units of UTF-8 text.
size_t utf16Length(std::string_view s);
// The longest prefix of at most `units` UTF-16 code units that does not cut
// a character (a surrogate pair stays whole or goes whole).
std::string_view utf16Prefix(std::string_view s, size_t units);
// `s` when it has at most `units` code units, otherwise its prefix and "…".
std::string cutWithEllipsis(std::string_view s, size_t units);
}  // namespace internal

}  // namespace corvane
