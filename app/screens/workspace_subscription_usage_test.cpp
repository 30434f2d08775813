#include "app/screens/workspace_subscription_usage.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <limits>

namespace corvane {
namespace {

namespace json = boost::json;

json::array rowsOf(const char* text) { return json::parse(text).as_array(); }

TEST(WorkspaceSubscriptionUsage, RemainingFiguresLinesAndTones) {
  using T = WorkspaceUsageTone;
  struct Case {
    json::value remaining;
    const char* text;
    const char* line;
    T tone;
  };
  const std::vector<Case> cases = {
      {0.4, "<1%", "<1% remaining · Nearly at limit", T::exhausted},
      {0, "0%", "0% remaining · Limit reached", T::exhausted},
      {5.9, "5%", "5% remaining · Nearly at limit", T::exhausted},
      {6, "6%", "6% remaining · Running low", T::low},
      {20.7, "20%", "20% remaining · Running low", T::low},
      {21, "21%", "21% remaining", T::normal},
      {150, "100%", "100% remaining", T::normal},
      {"40", "—", "Usage unavailable", T::normal},
      {nullptr, "—", "Usage unavailable", T::normal},
      {std::numeric_limits<double>::infinity(), "—", "Usage unavailable", T::normal},
  };
  for (const Case& c : cases) {
    json::object row{{"engine", "claude"}, {"account", "me@example.com"}, {"remainingPercent", c.remaining}};
    WorkspaceSubscriptionUsage u = WorkspaceSubscriptionUsage::fromRows(json::array{row});
    ASSERT_EQ(u.accounts.size(), 1u);
    const WorkspaceSubscriptionAccount& a = u.accounts[0];
    EXPECT_EQ(a.text, c.text) << json::serialize(c.remaining);
    EXPECT_EQ(a.detail, std::string("Claude Code\nAccount: me@example.com\n") + c.line + "\nView subscription details.");
    EXPECT_EQ(a.tone, c.tone) << json::serialize(c.remaining);
  }
}

TEST(WorkspaceSubscriptionUsage, AccountsIdsPlacesAndSummary) {
  const WorkspaceSubscriptionUsage u = WorkspaceSubscriptionUsage::fromRows(rowsOf(R"([
    {"status":"Not signed in","engine":"codex"},
    {"engine":"codex","account":"a@x","remainingPercent":50,"local":true,"machines":["Studio",3,"Laptop"],
     "details":["Resets at 14:00",false]},
    {"engine":"codex","account":"a@x","status":"Checking…"},
    {"engine":"other","title":"Pilot","accountKey":"k","remainingPercent":80},
    {"engine":"x"}
  ])"));
  ASSERT_EQ(u.accounts.size(), 4u);
  EXPECT_EQ(u.accounts[0].id, "codex:a@x:0");
  EXPECT_EQ(u.accounts[1].id, "codex:a@x:1");
  EXPECT_EQ(u.accounts[2].id, "other:k:0");
  EXPECT_EQ(u.accounts[2].field, "model:subscription:other:Pilot:k");
  EXPECT_EQ(u.accounts[3].title, "Subscription");
  EXPECT_EQ(u.accounts[0].detail,
            "Codex\nAccount: a@x\nOn: This computer, Studio, Laptop\n50% remaining\nResets at 14:00\nView subscription details.");
  EXPECT_EQ(u.accounts[1].detail, "Codex\nAccount: a@x\nChecking…\nView subscription details.");
  EXPECT_EQ(u.text(), "Codex 50%   Codex —   Pilot 80%   Subscription —");
  EXPECT_EQ(u.detail().find(u.accounts[0].detail + "\n\n" + u.accounts[1].detail), 0u);

  const WorkspaceSubscriptionUsage none = WorkspaceSubscriptionUsage::fromRows(rowsOf(R"([{"status":"Not signed in"}])"));
  EXPECT_TRUE(none.accounts.empty());
  EXPECT_EQ(none.text(), "Subscriptions");
  EXPECT_EQ(none.detail(), "View subscription allowance and reset times");
}

TEST(WorkspaceSubscriptionUsage, NativeFieldCarriesTheInkedSegment) {
  const WorkspaceSubscriptionUsage u =
      WorkspaceSubscriptionUsage::fromRows(rowsOf(R"([{"engine":"claude","account":"a","remainingPercent":3}])"));
  const ui::Color white(0xFFFFFFFF), ground(0xFF101010);
  const json::object n = u.accounts[0].native(white, ground, true);
  EXPECT_EQ(n.at("text"), "3%");
  EXPECT_EQ(n.at("field"), "model:subscription:claude::a");
  EXPECT_EQ(n.at("paneId"), 0);
  EXPECT_TRUE(n.contains("iconColor"));
  EXPECT_EQ(n.at("interactive"), true);
  const json::object& segment = n.at("segments").as_array().at(0).as_object();
  EXPECT_EQ(segment.at("foreground").to_number<uint64_t>(), u.accounts[0].ink(white, ground).argb);
  EXPECT_NE(u.accounts[0].ink(white, ground), white);  // exhausted: the critical colour
}

}  // namespace
}  // namespace corvane
