#include <gtest/gtest.h>

#include "app/state/app_notifier.h"
#include "app/state/state_test_support.h"

namespace corvane {
namespace {

using namespace state_test;
void openFlows(AppNotifier& app) {
  app.agentFlows()["create:m1"] = [](ProductOutcome) {};
  app.connectionFlows()["m1"] = [](ProductOutcome) {};
}

bool flowsOpen(AppNotifier& app) { return !app.agentFlows().empty() && !app.connectionFlows().empty(); }

TEST(AppNotifierMeasurement, OpenFlowsLastOnlyWhileAnAccountIsMeasured) {
  struct Case {
    const char* name;
    AppStatus status;
    bool signedIn;
    bool signingIn;
    const char* userId;  // null: the profile has none
    bool kept;
  } cases[] = {
      {"signed in with a user id", AppStatus::authenticated, true, false, "u1", true},
      {"signed in, the profile has no id", AppStatus::authenticated, true, false, nullptr, false},
      {"a guest", AppStatus::authenticated, false, false, "u1", false},
      {"signing in again", AppStatus::authenticated, true, true, "u1", false},
      {"signed out", AppStatus::unauthenticated, true, false, "u1", false},
      {"still starting", AppStatus::bootstrapping, true, false, "u1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StateFixture f;
    AppNotifier& app = f.make();
    // Measured first, so the flows belong to a measured account.
    app.setCurrentUser(profile("u1"));
    AppNotifierTestAccess::show(app, {.status = AppStatus::authenticated});
    openFlows(app);
    app.setCurrentUser(c.userId ? profile(c.userId) : CurrentUserProfile{.email = "ada@example.test"});
    AppNotifierTestAccess::show(app, {.status = c.status, .signingIn = c.signingIn, .signedIn = c.signedIn});
    EXPECT_EQ(flowsOpen(app), c.kept);
  }
}

TEST(AppNotifierMeasurement, AWithdrawnChoiceClosesTheOpenFlows) {
  StateFixture f;
  AppNotifier& app = f.make();
  app.setCurrentUser(profile("u1"));
  AppNotifierTestAccess::show(app, {.status = AppStatus::authenticated});
  openFlows(app);
  app.productMeasurement().savedChoice(boost::json::object{{"enabled", false}, {"revision", 1}});
  EXPECT_FALSE(flowsOpen(app));
}

TEST(AppNotifierMeasurement, TheUsageContextFollowsTheRunEnvironment) {
  StateFixture f;
  AppNotifier& app = f.make();
  ASSERT_TRUE(app.productMeasurement().context().has_value());
  EXPECT_EQ(app.productMeasurement().context()->production, app.ombrixEnv() == "prod");
  EXPECT_EQ(app.productMeasurement().context()->release, "unknown");
  // Tests give no measurement folder: no health record, nothing on disk.
  EXPECT_EQ(app.runtimeHealth(), nullptr);
}

TEST(AppNotifierMeasurement, TheClockCountsFromTheObjectsMaking) {
  StateFixture f;
  AppNotifier& app = f.make();
  f.loop.advance(std::chrono::milliseconds(1500));
  EXPECT_EQ(app.sinceMade(), std::chrono::milliseconds(1500));
}

}  // namespace
}  // namespace corvane
