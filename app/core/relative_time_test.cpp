#include "app/core/relative_time.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace corvane {
namespace {

TEST(RelativeTimeTest, WordsTimesRelativeToNow) {
  const WallTime now = WallTime{} + std::chrono::hours(24 * 20000);
  struct Case {
    Duration ago;
    const char* text;
  } cases[] = {
      {59s, "just now"},
      {61s, "1 minute ago"},
      {150s, "2 minutes ago"},
      {119min, "1 hour ago"},
      {5h, "5 hours ago"},
      {30h, "yesterday"},
      {13 * 24h, "13 days ago"},
      {20 * 24h, "2 weeks ago"},
      {59 * 24h, "8 weeks ago"},
      {60 * 24h, "2 months ago"},
      {364 * 24h, "12 months ago"},
      {365 * 24h, "over a year ago"},
      {-5min, "just now"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(relativeAgo(now - std::chrono::duration_cast<WallTime::duration>(c.ago), now), c.text) << c.text;
  }
}

TEST(RelativeTimeTest, ActivityPhrases) {
  const WallTime now = WallTime{} + std::chrono::hours(24 * 20000);
  const WallTime added = now - std::chrono::hours(3);
  EXPECT_EQ(activityPhrase(added, std::nullopt, now), "added 3 hours ago");
  EXPECT_EQ(activityPhrase(added, now - std::chrono::seconds(299), now), "active now");
  EXPECT_EQ(activityPhrase(added, now - std::chrono::seconds(300), now), "last active 5 minutes ago");
}

TEST(RelativeTimeTest, FullDateTimeInLocalTime) {
  setenv("TZ", "UTC", 1);
  tzset();
  // 2026-03-07 09:05 UTC.
  const WallTime moment = std::chrono::sys_days{std::chrono::year{2026} / 3 / 7} + 9h + 5min;
  EXPECT_EQ(fullDateTime(moment), "7 Mar 2026, 09:05");
}

}  // namespace
}  // namespace corvane
