#include "app/state/models_menu_controller.h"

#include <gtest/gtest.h>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

class ModelsMenuTest : public ::testing::Test {
 protected:
  ModelsMenuTest() {}
  ~ModelsMenuTest() override {
    for (Completer<std::vector<MachineUsage>>& c : pending) {
      if (!c.isCompleted()) c.complete({});
    }
    loop.runUntilIdle();
    menu.dispose();
  }

  // Answers the oldest read still waiting.
  void answer(std::vector<MachineUsage> machines) {
    for (Completer<std::vector<MachineUsage>>& c : pending) {
      if (c.isCompleted()) continue;
      c.complete(std::move(machines));
      break;
    }
    loop.runUntilIdle();
  }
  int waiting() const {
    int n = 0;
    for (const auto& c : pending) n += c.isCompleted() ? 0 : 1;
    return n;
  }
  ProviderUsage reading(UsageProvider p, std::vector<UsageWindow> windows, std::optional<std::string> key = "k") {
    ProviderUsage u;
    u.provider = p;
    u.status = UsageStatus::ok;
    u.windows = std::move(windows);
    u.accountKey = std::move(key);
    u.account = "me@example.com";
    u.readAt = loop.clock().wallNow();
    return u;
  }
  std::vector<MachineUsage> here(ProviderUsage u) { return {{true, "This computer", {std::move(u)}}}; }

  FakeLoop loop;
  ValueNotifier<bool> seen{true};
  std::vector<Completer<std::vector<MachineUsage>>> pending;
  int reads = 0;
  ModelsMenuController menu{[this] {
                              ++reads;
                              pending.emplace_back();
                              return pending.back().future();
                            },
                            &seen};
};

TEST_F(ModelsMenuTest, OneReadPerMinuteAndCallersJoinIt) {
  Future<void> first = menu.refresh();
  loop.advance(10s);
  Future<void> second = menu.refresh();
  EXPECT_EQ(reads, 1);
  answer(here(reading(UsageProvider::claude, {{"Session", 20}})));
  EXPECT_TRUE(first.isComplete());
  EXPECT_TRUE(second.isComplete());
  EXPECT_TRUE(menu.refresh().isComplete());  // throttled
  EXPECT_EQ(reads, 1);
  loop.advance(51s);
  menu.refresh().ignore();
  EXPECT_EQ(reads, 2);
}

TEST_F(ModelsMenuTest, RowsWithFigures) {
  ProviderUsage u = reading(UsageProvider::codex, {{"5h", 37.9, loop.clock().wallNow() + 90min + 120s}, {"Weekly", 99.5}});
  menu.refresh().ignore();
  answer(here(u));
  loop.advance(2min);
  std::vector<SubscriptionRow> rows = menu.rows();
  ASSERT_EQ(rows.size(), 1u);
  SubscriptionRow want;
  want.title = "OpenAI";
  want.account = "me@example.com";
  want.accountKey = "k";
  want.local = true;
  want.status = "<1% remaining";
  want.remainingPercent = 0.5;
  want.details = {"Limiting window: Weekly", "Read 2 min ago", "5h — 62% remaining · resets in 1h 30m",
                  "Weekly — <1% remaining"};
  want.engine = "codex";
  EXPECT_EQ(rows[0], want);
  EXPECT_EQ(subscriptionSearchId(rows[0]), "model:subscription:codex:OpenAI:k");
  boost::json::object o = rows[0].toJson();
  EXPECT_EQ(o.begin()->key(), "title");
  EXPECT_TRUE(o.at("iconAsset").is_null());
}

TEST_F(ModelsMenuTest, StatusTexts) {
  struct Case {
    const char* name;
    std::vector<UsageWindow> windows;
    std::chrono::minutes age;
    bool readRunning;
    std::string status;
    std::vector<std::string> details;
  };
  const std::vector<Case> cases = {
      {"fresh", {{"Session", 100}}, 1min, false, "0% remaining", {"Limiting window: Session", "Session — 0% remaining"}},
      {"59 min", {{"Session", 10}}, 59min, false, "90% remaining",
       {"Limiting window: Session", "Read 59 min ago", "Session — 90% remaining"}},
      {"61 min", {{"Session", 10}}, 61min, false, "Usage unavailable",
       {"The last reading has expired. Reopen Models to refresh."}},
      {"61 min, reading", {{"Session", 10}}, 61min, true, "Checking usage…", {"Reading the latest usage…"}},
      {"past its reset", {{"Session", 10, FakeClock::defaultWallStart() + 1min}}, 2min, false, "Usage unavailable",
       {"The last reading has expired. Reopen Models to refresh."}},
  };
  for (const Case& c : cases) {
    FakeLoop caseLoop;
    std::vector<Completer<std::vector<MachineUsage>>> calls;
    ModelsMenuController m([&] {
      calls.emplace_back();
      return calls.back().future();
    });
    m.refresh().ignore();
    ProviderUsage u;
    u.status = UsageStatus::ok;
    u.windows = c.windows;
    u.readAt = caseLoop.clock().wallNow();
    calls.back().complete({{true, "here", {u}}});
    caseLoop.runUntilIdle();
    caseLoop.advance(c.age);
    if (c.readRunning) m.refresh().ignore();
    std::vector<SubscriptionRow> rows = m.rows();
    ASSERT_EQ(rows.size(), 1u) << c.name;
    EXPECT_EQ(rows[0].status, c.status) << c.name;
    EXPECT_EQ(rows[0].details, c.details) << c.name;
    EXPECT_EQ(rows[0].remainingPercent.has_value(), c.status.ends_with("remaining")) << c.name;
    for (auto& call : calls) {
      if (!call.isCompleted()) call.complete({});
    }
    caseLoop.runUntilIdle();
    m.dispose();
  }
}

TEST_F(ModelsMenuTest, ReadingsWithoutFiguresShowTheirMessage) {
  ProviderUsage out;
  out.provider = UsageProvider::claude;
  out.status = UsageStatus::signedOut;
  out.message = "Sign in to Claude to see usage";
  ProviderUsage down;
  down.provider = UsageProvider::codex;
  down.status = UsageStatus::failed;
  menu.refresh().ignore();
  answer({{true, "here", {out, down}}});
  std::vector<SubscriptionRow> rows = menu.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].status, "Not signed in");
  EXPECT_EQ(rows[0].details, std::vector<std::string>{"Sign in to Claude to see usage"});
  EXPECT_EQ(rows[1].status, "Usage unavailable");
  EXPECT_EQ(rows[1].details, std::vector<std::string>{"Usage unavailable"});
  EXPECT_EQ(subscriptionSearchId(rows[1]), "model:subscription:codex:OpenAI:");
}

TEST_F(ModelsMenuTest, UnseenTicksGiveOneReadWhenSeenAgain) {
  menu.start();
  answer(here(reading(UsageProvider::claude, {{"Session", 1}})));
  menu.start();  // once
  EXPECT_EQ(reads, 1);
  seen.setValue(false);
  loop.advance(20min);
  EXPECT_EQ(reads, 1);
  seen.setValue(true);
  EXPECT_EQ(reads, 2);
  answer({});
  loop.advance(5min);
  EXPECT_EQ(reads, 3);
}

TEST_F(ModelsMenuTest, ResetForgetsAndDropsTheRunningRead) {
  menu.refresh().ignore();
  answer(here(reading(UsageProvider::claude, {{"Session", 1}})));
  ASSERT_EQ(menu.rows().size(), 1u);
  menu.refresh().ignore();  // throttled
  EXPECT_EQ(reads, 1);
  loop.advance(61s);
  menu.refresh().ignore();
  menu.reset();
  EXPECT_TRUE(menu.rows().empty());
  EXPECT_FALSE(menu.refreshing());
  answer(here(reading(UsageProvider::claude, {{"Session", 1}})));  // overtaken
  EXPECT_TRUE(menu.rows().empty());
  menu.refresh().ignore();  // at once after a reset
  EXPECT_EQ(reads, 3);
}

TEST_F(ModelsMenuTest, SubscriptionForMatchesTheMachine) {
  menu.refresh().ignore();
  answer({{true, "here", {reading(UsageProvider::codex, {{"5h", 1}}, "mine")}},
          {false, "Desk", {reading(UsageProvider::codex, {{"5h", 1}}, "other")}}});
  EXPECT_EQ(menu.subscriptionFor("codex", true, "")->accountKey, "mine");
  EXPECT_EQ(menu.subscriptionFor("codex", false, "Desk")->accountKey, "other");
  EXPECT_EQ(menu.subscriptionFor("codex", false, "Lab"), std::nullopt);
  EXPECT_EQ(menu.subscriptionFor("claude", true, ""), std::nullopt);
}

}  // namespace
}  // namespace corvane
