#include "app/core/relative_time.h"

#include <ctime>

namespace corvane {

namespace {

std::string counted(int64_t n, const char* unit) {
  return std::to_string(n) + " " + unit + (n == 1 ? "" : "s") + " ago";
}

}  // namespace

std::string relativeAgo(WallTime past, WallTime now) {
  const int64_t s = std::chrono::duration_cast<std::chrono::seconds>(now - past).count();
  if (s < 60) return "just now";
  if (s < 3600) return counted(s / 60, "minute");
  if (s < 86400) return counted(s / 3600, "hour");
  if (s < 2 * 86400) return "yesterday";
  const int64_t days = s / 86400;
  if (days < 14) return std::to_string(days) + " days ago";
  if (days < 60) return std::to_string(days / 7) + " weeks ago";
  if (days > 364) return "over a year ago";
  return std::to_string(days / 30) + " months ago";
}

std::string activityPhrase(WallTime added, std::optional<WallTime> lastActive, WallTime now) {
  if (!lastActive) return "added " + relativeAgo(added, now);
  if (now - *lastActive < std::chrono::seconds(300)) return "active now";
  return "last active " + relativeAgo(*lastActive, now);
}

std::string fullDateTime(WallTime moment) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t t = std::chrono::system_clock::to_time_t(moment);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d %s %d, %02d:%02d", local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900,
                local.tm_hour, local.tm_min);
  return buf;
}

}  // namespace corvane
