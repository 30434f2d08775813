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

}  // namespace
}  // namespace corvane
