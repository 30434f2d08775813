#include "app/bootstrap/setup_progress_tracker.h"

#include <gtest/gtest.h>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using S = EnvironmentStepStatus;

struct TrackerFixture {
  FakeLoop loop;
  ChangeNotifier app;
  EnvironmentReadiness readiness;
  bool past = false;
  SetupDownloadState downloads;

  TrackerFixture() {
    readiness.steps = {{EnvironmentStep::clipboard, S::notApplicable},
                       {EnvironmentStep::corvane, S::running},
                       {EnvironmentStep::tmux, S::running}};
  }
  std::unique_ptr<SetupProgressTracker> tracker() {
    return std::make_unique<SetupProgressTracker>(SetupProgressInputs{
        .readiness = [this] { return readiness; },
        .downloads = [this] { return downloads; },
        .pastSetup = [this] { return past; },
        .observed = &app,
    });
  }
  void change(std::function<void(EnvironmentReadiness&)> f) {
    f(readiness);
    app.notifyListeners();
  }
};

TEST(SetupProgressTracker, EstimatesFromExpectedStepDurations) {
  TrackerFixture f;
  auto t = f.tracker();
  f.loop.advance(10s);
  ASSERT_TRUE(t->value().left);
  EXPECT_EQ(*t->value().left, 43s);  // 35 + 12 + 6 - 10
  EXPECT_NEAR(t->value().fraction, 10000 * 0.9 / (10000 + 43000), 1e-9);
}

TEST(SetupProgressTracker, NeverMovesBackAndFinishesOnlyWhenEverythingIsDone) {
  TrackerFixture f;
  auto t = f.tracker();
  double last = 0;
  int notifications = 0;
  t->addListener([&] {
    ++notifications;
    EXPECT_GE(t->value().fraction, last);
    last = t->value().fraction;
  });
  f.loop.advance(20s);
  f.change([](EnvironmentReadiness& r) { r.steps[EnvironmentStep::tmux] = S::ready; });
  f.loop.advance(5s);
  // A failure freezes the bar and shows its title.
  const double before = t->value().fraction;
  f.change([](EnvironmentReadiness& r) {
    r.phase = EnvironmentSetupPhase::failed;
    r.failure = "Setup could not finish";
  });
  EXPECT_TRUE(t->value().failed);
  EXPECT_EQ(t->value().message, "Setup could not finish");
  EXPECT_EQ(t->value().fraction, before);
  // The retry restarts the timing but keeps the fraction.
  f.change([](EnvironmentReadiness& r) {
    r.phase = EnvironmentSetupPhase::installing;
    r.failure.reset();
  });
  EXPECT_GE(t->value().fraction, before);
  f.loop.advance(200s);
  EXPECT_LE(t->value().fraction, 0.99);
  EXPECT_GT(t->value().fraction, 0.9);

  // Ready, past set-up, downloads pending: still below 1.
  f.downloads = {false, 30s};
  f.past = true;
  f.change([](EnvironmentReadiness& r) {
    r.steps[EnvironmentStep::corvane] = S::ready;
    r.phase = EnvironmentSetupPhase::ready;
  });
  EXPECT_FALSE(t->value().done);
  EXPECT_LE(t->value().fraction, 0.99);
  f.downloads = {true, std::nullopt};
  f.loop.advance(1s);
  EXPECT_TRUE(t->value().done);
  EXPECT_EQ(t->value().fraction, 1.0);
  EXPECT_GT(notifications, 0);
}

TEST(SetupProgressTracker, AReadyStartRecordsNoStep) {
  TrackerFixture f;
  f.readiness.steps = {{EnvironmentStep::clipboard, S::notApplicable},
                       {EnvironmentStep::corvane, S::ready},
                       {EnvironmentStep::tmux, S::ready}};
  f.readiness.phase = EnvironmentSetupPhase::ready;
  auto t = f.tracker();
  f.loop.advance(2s);
  ASSERT_TRUE(t->value().left);
  EXPECT_EQ(*t->value().left, 4s);  // only the hand-over's 6 s
}

}  // namespace
}  // namespace corvane
