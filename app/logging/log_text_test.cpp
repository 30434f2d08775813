#include "app/logging/log_text.h"

#include <gtest/gtest.h>

#include "app/logging/log_test_support.h"

namespace corvane {
namespace {

using testing::utcTime;

TEST(LogText, StampsAndNames) {
  testing::PinUtc utc;
  struct Case {
    WallTime t;
    std::string clock, stamp, name;
  };
  const Case cases[] = {
      {utcTime(2025, 3, 1, 9, 45, 12, 999), "09:45:12", "2025-03-01 09:45:12", "app-20250301.log"},
      {utcTime(2025, 12, 31, 23, 59, 59), "23:59:59", "2025-12-31 23:59:59", "app-20251231.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamp);
    EXPECT_EQ(logClock(c.t), c.clock);
    EXPECT_EQ(logStamp(c.t), c.stamp);
    EXPECT_EQ(dailyLogName("app", c.t), c.name);
  }
}

TEST(LogText, StampsFollowTheLocalZone) {
  ::setenv("TZ", "JST-9", 1);  // UTC+9
  ::tzset();
  EXPECT_EQ(logStamp(utcTime(2025, 3, 1, 20, 0, 0)), "2025-03-02 05:00:00");
  testing::PinUtc utc;
}

TEST(LogText, Durations) {
  struct Case {
    Duration d;
    std::string text;
  };
  const Case cases[] = {
      {0s, "0s"}, {1999ms, "1s"}, {59s, "59s"}, {60s, "1m0s"}, {125s, "2m5s"}, {75s, "1m15s"}, {3725s, "62m5s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(logDuration(c.d), c.text);
  }
}

TEST(LogText, CutsCountUtf16UnitsAndKeepCharactersWhole) {
  struct Case {
    std::string text;
    size_t units;
    std::string cut;
  };
  const Case cases[] = {
      {"abcdef", 6, "abcdef"},
      {"abcdef", 5, "abcde…"},
      {"héllo", 2, "hé…"},               // é is one unit, two bytes
      {"a\xF0\x9F\x98\x80z", 2, "a…"},   // the emoji needs two units: not split
      {"a\xF0\x9F\x98\x80z", 3, "a\xF0\x9F\x98\x80…"},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(internal::cutWithEllipsis(c.text, c.units), c.cut);
  }
  EXPECT_EQ(internal::utf16Length("a\xF0\x9F\x98\x80\xC3\xA9"), 4u);
}

}  // namespace
}  // namespace corvane
