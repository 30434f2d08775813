#include "app/core/provider_usage.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

namespace json = boost::json;

std::vector<ProviderUsage> parsed(const std::string& providers) {
  return parseUsageReadResult(json::parse(R"({"providers":)" + providers + "}").as_object());
}

ProviderUsage failed(UsageProvider p, std::string message) {
  ProviderUsage u;
  u.provider = p;
  u.status = UsageStatus::failed;
  u.message = std::move(message);
  return u;
}

TEST(ProviderUsageTest, EntriesGiveReadingsByOutcomeAndStatus) {
  struct Case {
    const char* entry;
    std::optional<ProviderUsage> reading;  // none: no reading at all
  };
  ProviderUsage claudeOk;
  claudeOk.status = UsageStatus::ok;
  claudeOk.windows = {{"Session", 12.5}, {"Weekly", 100}};
  claudeOk.accountKey = " acct ";
  claudeOk.account = "dev@example.com";
  ProviderUsage signedOutCodex;
  signedOutCodex.provider = UsageProvider::codex;
  signedOutCodex.status = UsageStatus::signedOut;
  signedOutCodex.message = "Sign in to Codex to see usage";
  ProviderUsage ownMessage = signedOutCodex;
  ownMessage.message = "Run codex login";
  const Case cases[] = {
      {R"({"provider":"claude","outcome":"answered","httpStatus":200,"account":" acct ","email":" dev@example.com ",)"
       R"("body":{"five_hour":{"utilization":"12.5 "},"seven_day":{"utilization":null,"used_percentage":130}}})",
       claudeOk},
      {R"({"provider":"gemini","outcome":"answered"})", std::nullopt},
      {R"({"outcome":"answered"})", std::nullopt},
      {R"({"provider":"codex","outcome":"signedOut"})", signedOutCodex},
      {R"({"provider":"codex","outcome":"signedOut","message":""})", signedOutCodex},
      {R"({"provider":"codex","outcome":"signedOut","message":"Run codex login"})", ownMessage},
      {R"({"provider":"codex","outcome":"answered","httpStatus":403})", signedOutCodex},
      {R"({"provider":"claude","outcome":"timeout"})", failed(UsageProvider::claude, "Could not reach Claude")},
      {R"({"provider":"claude","outcome":"answered","httpStatus":"200","body":{}})",
       failed(UsageProvider::claude, "Could not reach Claude")},
      {R"({"provider":"claude","outcome":"answered","httpStatus":503})",
       failed(UsageProvider::claude, "Claude answered 503")},
      {R"({"provider":"codex","outcome":"answered","httpStatus":200,"body":[]})",
       failed(UsageProvider::codex, "Codex answered in a shape this build cannot read")},
      {R"({"provider":"codex","outcome":"answered","httpStatus":200,"body":{"rate_limit":{"primary_window":{}}}})",
       failed(UsageProvider::codex, "Codex reported no limits")},
  };
  for (const Case& c : cases) {
    std::vector<ProviderUsage> got = parsed(std::string("[1,") + c.entry + "]");
    if (!c.reading) {
      EXPECT_TRUE(got.empty()) << c.entry;
      continue;
    }
    ASSERT_EQ(got.size(), 1u) << c.entry;
    EXPECT_EQ(got[0], *c.reading) << c.entry;
  }
  EXPECT_TRUE(parseUsageReadResult(json::parse(R"({"providers":{}})").as_object()).empty());
  EXPECT_TRUE(parseUsageReadResult({}).empty());
}

TEST(ProviderUsageTest, WindowsOfEachProvider) {
  struct Case {
    const char* body;
    const char* provider;
    std::vector<UsageWindow> windows;
  };
  const Case cases[] = {
      {R"({"fable_weekly":null,"fable_seven_day":{"utilization":40}})", "claude", {{"Fable", 40}}},
      {R"({"fable_weekly":"x","fable_seven_day":{"utilization":40},"seven_day":{"utilization":1}})", "claude",
       {{"Weekly", 1}}},
      {R"({"five_hour":{"utilization":"abc","used_percentage":"7"},"seven_day_fable":{"utilization":-3}})", "claude",
       {{"Session", 7}, {"Fable", 0}}},
      {R"({"five_hour":{"utilization":[5]}})", "claude", {}},
      {R"({"rate_limit":{"primary_window":{"used_percent":10,"limit_window_seconds":18000},)"
       R"("secondary_window":{"used_percent":60,"limit_window_seconds":604800}}})",
       "codex",
       {{"5h", 10}, {"Weekly", 60}}},
      {R"({"rate_limit":{"primary_window":{"used_percent":1,"limit_window_seconds":1800},)"
       R"("secondary_window":{"used_percent":2,"limit_window_seconds":2592000}}})",
       "codex",
       {{"30m", 1}, {"30d", 2}}},
      {R"({"rate_limit":{"primary_window":{"used_percent":1,"limit_window_seconds":30},)"
       R"("secondary_window":{"used_percent":2,"limit_window_seconds":"3600"}}})",
       "codex",
       {{"0m", 1}, {"Limit", 2}}},
      {R"({"primary_window":{"used_percent":1}})", "codex", {}},
  };
  for (const Case& c : cases) {
    std::vector<ProviderUsage> got = parsed(std::string(R"([{"provider":")") + c.provider +
                                            R"(","outcome":"answered","httpStatus":200,"body":)" + c.body + "}]");
    ASSERT_EQ(got.size(), 1u) << c.body;
    EXPECT_EQ(got[0].windows, c.windows) << c.body;
    EXPECT_EQ(got[0].status, c.windows.empty() ? UsageStatus::failed : UsageStatus::ok) << c.body;
  }
}

TEST(ProviderUsageTest, TheTightestWindowIsTheEarlierOfEquals) {
  ProviderUsage u;
  u.status = UsageStatus::ok;
  EXPECT_EQ(u.tightest(), nullptr);
  u.windows = {{"Session", 20}, {"Weekly", 80}, {"Fable", 80}};
  ASSERT_NE(u.tightest(), nullptr);
  EXPECT_EQ(u.tightest()->label, "Weekly");
}

WallTime atMs(int64_t ms) { return WallTime(std::chrono::milliseconds(ms)); }

TEST(ProviderUsageTest, ResetTimesFromNumbersAndTexts) {
  struct Case {
    const char* raw;
    std::optional<WallTime> at;
  };
  const Case cases[] = {
      {"1700000000", atMs(1700000000000)},
      {"1700000000000", atMs(1700000000000)},
      {R"("1700000000")", atMs(1700000000000)},
      {R"(" 1700000000000 ")", atMs(1700000000000)},
      {R"("0x10")", atMs(16000)},
      {"1700000000.0004", atMs(1700000000000)},
      {R"("2026-03-01T09:30:00Z")", atMs(1772357400000)},
      {R"("   ")", std::nullopt},
      {R"("soon")", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
  };
  for (const Case& c : cases) {
    json::value v = json::parse(c.raw);
    EXPECT_EQ(parseResetTimestamp(&v), c.at) << c.raw;
  }
  json::value far = json::parse("9e20");
  EXPECT_THROW(parseResetTimestamp(&far), UsageReadError);
  EXPECT_THROW(parsed(R"([{"provider":"claude","outcome":"answered","httpStatus":200,)"
                      R"("body":{"five_hour":{"utilization":1,"resets_at":"9e20"}}}])"),
               UsageReadError);
}

TEST(ProviderUsageTest, OkReadingsCarryTheirReadTimeAndResets) {
  const WallTime now = atMs(1700000000000);
  std::vector<ProviderUsage> got = parseUsageReadResult(
      json::parse(R"({"providers":[{"provider":"codex","outcome":"answered","httpStatus":200,"body":{"rate_limit":)"
                  R"({"primary_window":{"used_percent":5,"reset_at":1700000600}}}},{"provider":"claude"}]})")
          .as_object(),
      now);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].readAt, now);
  EXPECT_EQ(got[0].windows.at(0).resetsAt, atMs(1700000600000));
  EXPECT_EQ(got[1].readAt, std::nullopt);  // failed readings have none
}

TEST(ProviderUsageTest, ResetsInLabels) {
  using namespace std::chrono_literals;
  const WallTime now = atMs(1700000000000);
  struct Case {
    std::optional<std::chrono::seconds> ahead;
    std::optional<std::string> label;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt}, {-60s, std::nullopt},  {30s, std::nullopt},    {60s, "1m"},
      {45min, "45m"},               {90min, "1h 30m"},     {49h, "2d 1h"},         {24h + 59s, "1d 0h"},
  };
  for (const Case& c : cases) {
    UsageWindow w{"Session", 1, c.ahead ? std::optional<WallTime>(now + *c.ahead) : std::nullopt};
    EXPECT_EQ(resetsInLabel(w, now), c.label) << (c.ahead ? c.ahead->count() : -1);
  }
}

ProviderUsage figures(UsageProvider p, std::optional<std::string> key) {
  ProviderUsage u;
  u.provider = p;
  u.status = UsageStatus::ok;
  u.windows = {{"Session", 10}};
  u.accountKey = std::move(key);
  return u;
}

TEST(ProviderUsageTest, AccountsGroupByKeyAcrossMachines) {
  const ProviderUsage own = figures(UsageProvider::claude, "k1");
  const ProviderUsage ownCodex = failed(UsageProvider::codex, "Could not reach Codex");
  const std::vector<MachineUsage> remote = {
      {false, "Desk", {figures(UsageProvider::claude, "k1"), figures(UsageProvider::codex, "c1")}},
      {false, "Lab", {figures(UsageProvider::claude, "k2"), figures(UsageProvider::codex, "c1")}},
      {false, "Box", {figures(UsageProvider::claude, "k2"), figures(UsageProvider::codex, std::nullopt)}},
      {false, "Old", {figures(UsageProvider::codex, std::nullopt)}},
      {false, "Down", {failed(UsageProvider::claude, "Could not reach Claude")}},
  };
  const std::vector<UsageAccount> want = {
      {own, true, {"Desk"}},
      {figures(UsageProvider::claude, "k2"), false, {"Lab", "Box"}},
      {ownCodex, true, {}},  // a failed local reading still has its account
      {figures(UsageProvider::codex, "c1"), false, {"Desk", "Lab"}},
      {figures(UsageProvider::codex, std::nullopt), false, {"Box"}},
      {figures(UsageProvider::codex, std::nullopt), false, {"Old"}},
  };
  EXPECT_EQ(groupUsageAccounts({ownCodex, own}, remote), want);
}

}  // namespace
}  // namespace corvane
