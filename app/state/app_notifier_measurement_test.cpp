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

TEST(AppNotifierMeasurement, EnvironmentChecksBecomeSetUpFacts) {
  StateFixture f;
  EnvironmentReadiness missingTool;
  missingTool.steps = {{EnvironmentStep::clipboard, EnvironmentStepStatus::ready},
                       {EnvironmentStep::corvane, EnvironmentStepStatus::failed},
                       {EnvironmentStep::tmux, EnvironmentStepStatus::notApplicable}};
  missingTool.phase = EnvironmentSetupPhase::review;  // installed unattended next
  f.environment = {missingTool, ScriptedProvisioner::readyReadiness()};
  AppNotifier& app = f.make();
  app.bootstrap().ignore();  // checks the environment on its way
  f.loop.runUntilIdle();
  ASSERT_EQ(f.installs, (std::vector<bool>{false, true}));
  const ProductMeasurement& m = app.productMeasurement();
  std::map<std::string, int64_t> setup;
  for (const std::string& key : m.bucketKeys()) {
    if (key.rfind("setup:", 0) != 0) continue;
    for (const auto& [name, count] : m.bucket(key)) setup[name] += count;
  }
  // A failed step before the set-up has failed is a missing one.
  EXPECT_EQ(setup["setup_desktop_setup_started"], 1);
  EXPECT_EQ(setup["setup_desktop_setup_corvane_started"], 1);
  EXPECT_EQ(setup["setup_desktop_setup_corvane_missing"], 1);
  EXPECT_EQ(setup.count("setup_desktop_setup_clipboard_started"), 0u);
  // The unattended install made everything ready: every open step ends.
  EXPECT_EQ(setup["setup_desktop_setup_ok"], 1);
  EXPECT_EQ(setup["setup_desktop_setup_corvane_ok"], 1);
}

}  // namespace
}  // namespace corvane
