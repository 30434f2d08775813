#include "app/logging/log_text.h"

#include <time.h>

#include <cstdio>

namespace corvane {

namespace {
std::string pad2(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}
}  // namespace

LocalTime localTimeOf(WallTime t) {
  auto secs = std::chrono::floor<std::chrono::seconds>(t);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - secs).count();
  time_t tt = static_cast<time_t>(secs.time_since_epoch().count());
  struct tm tm{};
  localtime_r(&tt, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                   static_cast<int>(ms)};
}

std::string logClock(WallTime t) {
  LocalTime l = localTimeOf(t);
  return pad2(l.hour) + ":" + pad2(l.minute) + ":" + pad2(l.second);
}

std::string logStamp(WallTime t) {
  LocalTime l = localTimeOf(t);
  return std::to_string(l.year) + "-" + pad2(l.month) + "-" + pad2(l.day) + " " + pad2(l.hour) + ":" +
         pad2(l.minute) + ":" + pad2(l.second);
}

std::string logDuration(Duration d) {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  if (secs < 60) return std::to_string(secs) + "s";
  return std::to_string(secs / 60) + "m" + std::to_string(secs % 60) + "s";
}

std::string logYmd(WallTime t) {
  LocalTime l = localTimeOf(t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", l.year, l.month, l.day);
  return buf;
}

std::string dailyLogName(std::string_view prefix, WallTime t) {
  return std::string(prefix) + "-" + logYmd(t) + ".log";
}

namespace internal {

namespace {
// UTF-16 units of the character a byte starts; 0 for a continuation byte.
size_t unitsOfLead(unsigned char b) {
  if ((b & 0xC0) == 0x80) return 0;
  return b >= 0xF0 ? 2 : 1;
}
}  // namespace

size_t utf16Length(std::string_view s) {
  size_t n = 0;
  for (char c : s) n += unitsOfLead(static_cast<unsigned char>(c));
  return n;
}

std::string_view utf16Prefix(std::string_view s, size_t units) {
  size_t used = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    size_t u = unitsOfLead(static_cast<unsigned char>(s[i]));
    if (u == 0) continue;
    if (used + u > units) return s.substr(0, i);
    used += u;
  }
  return s;
}

std::string cutWithEllipsis(std::string_view s, size_t units) {
  std::string_view head = utf16Prefix(s, units);
  if (head.size() == s.size()) return std::string(s);
  return std::string(head) + "…";
}

}  // namespace internal

}  // namespace corvane
