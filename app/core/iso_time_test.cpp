#include "app/core/iso_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>

namespace corvane {
namespace {

using namespace std::chrono;

constexpr int64_t kNoParse = -1;

TEST(IsoTimeTest, ZonedTextsGiveTheirInstant) {
  // 2026-03-01T09:30:00Z is 1772357400 s after the epoch.
  struct Case {
    std::string text;
    int64_t epochMs;
  } cases[] = {
      {"2026-03-01T09:30:00Z", 1772357400000},
      {"2026-03-01t09:30:00z", 1772357400000},
      {"2026-03-01 09:30:00Z", 1772357400000},
      {"20260301T093000Z", 1772357400000},
      {"2026-03-01T09:30Z", 1772357400000},
      {"2026-03-01T09Z", 1772355600000},
      {"2026-03-01T09:30:00.250Z", 1772357400250},
      {"2026-03-01T09:30:00,5Z", 1772357400500},
      {"2026-03-01T09:30:00.123456789123Z", 1772357400123},
      {"2026-03-01T11:30:00+02:00", 1772357400000},
      {"2026-03-01T11:30:00+0200", 1772357400000},
      {"2026-03-01T04:00:00-05:30", 1772357400000},
      {"2026-03-01T11:30:00+02", 1772357400000},
      {"2024-02-29T00:00:00Z", 1709164800000},
      {"", kNoParse},
      {"yesterday", kNoParse},
      {"2026-3-1T09:30:00Z", kNoParse},
      {"2026-02-30T00:00:00Z", kNoParse},
      {"2025-02-29T00:00:00Z", kNoParse},
      {"2026-13-01T00:00:00Z", kNoParse},
      {"2026-03-01T24:00:00Z", kNoParse},
      {"2026-03-01T09:60:00Z", kNoParse},
      {"2026-03-01T09:30:60Z", kNoParse},
      {"2026-03-01T09:30:00.Z", kNoParse},
      {"2026-03-01T", kNoParse},
      {"2026-03-01T09:30:00Zjunk", kNoParse},
      {"2026-03-01T09:30:00+2400", kNoParse},
      {"2026-03-01Z", kNoParse},
      {"2026-0301", kNoParse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parseIsoDateTime(c.text);
    if (c.epochMs == kNoParse) {
      EXPECT_FALSE(parsed);
    } else {
      ASSERT_TRUE(parsed);
      EXPECT_EQ(duration_cast<milliseconds>(parsed->time_since_epoch()).count(), c.epochMs);
    }
  }
}

// The grammar takes years 0000 to 9999; the clock holds about 1677 to 2262.
// What it cannot hold gives none, never a wrapped date.
TEST(IsoTimeTest, InstantsOutsideTheClockRangeGiveNone) {
  struct Case {
    std::string text;
    bool parses;
  } cases[] = {
      {"9999-12-31T23:59:59Z", false},
      {"0000-01-01T00:00:00Z", false},
      {"2263-01-01T00:00:00Z", false},
      {"1677-01-01T00:00:00Z", false},
      {"9999-12-31T00:00:00", false},
      {"9999-12-31", false},
      {"2262-04-11T23:47:16.854775808Z", false},
      {"2262-04-11T23:47:16.854775807Z", true},
      {"1677-09-21T00:12:44Z", true},
      {"1677-09-21T00:12:43Z", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parseIsoDateTime(c.text);
    EXPECT_EQ(parsed.has_value(), c.parses);
  }
  EXPECT_EQ(parseIsoDateTime("2262-04-11T23:47:16.854775807Z"), WallTime::max());
}

TEST(IsoTimeTest, TextWithoutZoneIsLocalTime) {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 1;
  local.tm_hour = 9;
  local.tm_min = 30;
  local.tm_isdst = -1;
  WallTime expected = system_clock::from_time_t(std::mktime(&local));
  EXPECT_EQ(parseIsoDateTime("2026-03-01T09:30:00"), expected);
  EXPECT_EQ(parseIsoDateTime("2026-03-01T09:30:00.5"), expected + milliseconds(500));
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_isdst = -1;
  EXPECT_EQ(parseIsoDateTime("2026-03-01"), system_clock::from_time_t(std::mktime(&local)));
}

}  // namespace
}  // namespace corvane
