#include <gtest/gtest.h>

#include "app/state/app_notifier.h"
#include "app/state/state_test_support.h"

namespace corvane {
namespace {

using namespace state_test;

std::vector<std::string> from(const CallLog& log, const std::string& first) {
  auto it = std::find(log.begin(), log.end(), first);
  return {it, log.end()};
}

TEST(AppNotifierSignOut, TheEpochMovesOnAfterItsCleanUpSteps) {
  StateFixture f;
  AppNotifier& app = f.started();
  f.log.clear();
  const int64_t before = app.authWork();
  app.signedOutAtRuntime("gone");
  EXPECT_EQ(app.authWork(), before + 1);
  ASSERT_GE(f.log.size(), 5u);
  const std::vector<std::string> epochSteps(f.log.begin(), f.log.begin() + 5);
  EXPECT_EQ(epochSteps, (std::vector<std::string>{"agents.closeAttachmentSessions", "agents.closeOwnerMemories",
                                                  "machines.stopRecovery", "machines.resetForNewEpoch",
                                                  "agents.clearPendingOperations"}));
}

TEST(AppNotifierSignOut, TheAccountClearRunsItsStepsInOrder) {
  StateFixture f;
  AppNotifier& app = f.started();
  f.log.clear();
  app.signedOutAtRuntime("gone");
  const std::vector<std::string> clear = from(f.log, "machines.clearDeviceNotices");
  const std::vector<std::string> expected = {
      "machines.clearDeviceNotices",        // 1
      "workspace.unbindFeatureSwitches",    // 2
      "workspace.forgetSwarmPictures",      // 3
      "workspace.resetSharedTabControllers",  // 4
      "workspace.dropSharedWork",           // 5
      "machines.stopRetries",               // 6
      "agents.stopSyncTimers",
      "machines.stopTimersAndWatches",      // 7
      "agents.clearTurnActivity",           // 8
      "workspace.closeAllPanes",            // 9
      "machines.takePoolAndForgetMachines",  // 10
      "agents.clearSessionStores",          // 11
      "machines.stopWakeFollowers",         // 12
      "machines.forgetSelections",          // 13
      "workspace.clearClosedWork",
      "workspace.forgetDrafts",
      "agents.disposeOrchestrators",        // 14
      "workspace.startNewTab",              // 15
  };
  ASSERT_GE(clear.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(clear.begin(), clear.begin() + expected.size()), expected);
  EXPECT_EQ(app.workspaceFamily().activeSwarmId(), "swarm-2");
  ASSERT_EQ(app.workspaceFamily().tabs().size(), 1u);
}

TEST(AppNotifierSignOut, GuestSetUpWaitsForTheCleanUpOfPanesAndConnections) {
  StateFixture f;
  AppNotifier& app = f.started();
  f.workspace->panesClosed = Completer<void>();
  f.machines->poolClosed = Completer<void>();
  app.signedOutAtRuntime(kSignedOutHere);
  f.loop.runUntilIdle();
  f.log.clear();
  f.loop.runUntilIdle();
  EXPECT_TRUE(app.guest());
  EXPECT_TRUE(f.log.empty()) << "nothing seats before the panes have closed";
  f.workspace->panesClosed.complete();
  f.loop.runUntilIdle();
  EXPECT_TRUE(f.log.empty()) << "and before the pool has closed";
  f.machines->poolClosed.complete();
  f.loop.runUntilIdle();
  EXPECT_NE(std::find(f.log.begin(), f.log.end(), "machines.ensurePool"), f.log.end());
  EXPECT_NE(std::find(f.log.begin(), f.log.end(), "workspace.reseatDesk machine-1->machine-1"), f.log.end());
  EXPECT_FALSE(app.guest()) << "seated on the local machine";
  EXPECT_EQ(app.status(), AppStatus::authenticated);
  EXPECT_EQ(app.banner(), kSignedOutHere);
  EXPECT_EQ(f.document.values[kLocalMachineIdKey], "machine-1");
}

TEST(AppNotifierSignOut, LogoutTurnsTheDesktopIntoAGuestWorkspace) {
  StateFixture f;
  AppNotifier& app = f.started();
  Future<void> first = app.logout();
  Future<void> second = app.logout();
  EXPECT_EQ(first.state(), second.state()) << "concurrent callers share one run";
  f.loop.runUntilIdle();
  EXPECT_TRUE(first.isComplete());
  EXPECT_EQ(f.signIn->count("logout"), 1);
  EXPECT_FALSE(app.signingOut());
  EXPECT_EQ(app.signOutError(), "");
  EXPECT_FALSE(app.signedIn());
  EXPECT_EQ(app.status(), AppStatus::authenticated);
  EXPECT_TRUE(app.signInStepShowing());
  EXPECT_EQ(app.workspaceFamily().activeSwarmId().rfind("swarm-", 0), 0u);
}

TEST(AppNotifierSignOut, AFailedToolSignOutKeepsTheAccountAndBlocksSignIn) {
  StateFixture f;
  AppNotifier& app = f.started();
  f.signIn->logoutFails = true;
  app.logout().ignore();
  f.loop.runUntilIdle();
  EXPECT_FALSE(app.signingOut());
  EXPECT_EQ(app.signOutError(), kSignOutNotCleared);
  EXPECT_TRUE(app.signedIn());
  EXPECT_FALSE(app.guest());
  app.login().ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(f.signIn->count("login"), 0) << "no sign-in while the sign-out failed";
  f.signIn->logoutFails = false;
  app.logout().ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(app.signOutError(), "");
}

TEST(AppNotifierSignOut, ASignOutNoticedWhileAlreadyAGuestDoesNothing) {
  StateFixture f;
  f.signIn->status = {false, std::nullopt};
  AppNotifier& app = f.started();
  const int64_t before = app.authWork();
  app.signedOutAtRuntime("gone");
  EXPECT_EQ(app.authWork(), before);
  EXPECT_FALSE(app.sessionEnded());
}

TEST(AppNotifierSignOut, WorkStartedBeforeASignOutChangesNothingWhenItCompletes) {
  // The machine list of the old account arrives after the sign-out.
  StateFixture f;
  f.make();
  f.machines->holdDaemon = true;
  f.app->bootstrap().ignore();
  f.loop.runUntilIdle();
  ASSERT_EQ(f.app->status(), AppStatus::bootstrapping);
  f.machines->holdDaemon = false;
  f.app->signedOutAtRuntime("gone");
  f.loop.runUntilIdle();
  const std::string bannerBefore = f.app->banner();
  f.machines->daemon.fail(StateError("stale failure"));
  f.loop.runUntilIdle();
  EXPECT_EQ(f.app->banner(), bannerBefore) << "the stale daemon failure is dropped";
}

TEST(AppNotifierSignOut, ADaemonReportingSignedInIsFollowedAtMostOncePer30Seconds) {
  StateFixture f;
  f.signIn->status = {false, std::nullopt};
  AppNotifier& app = f.started();
  ASSERT_FALSE(app.signedIn());
  f.signIn->status = {true, "machine-1"};
  app.daemonReportsSignedIn(true);
  f.loop.runUntilIdle();
  EXPECT_TRUE(app.signedIn());
  EXPECT_EQ(app.status(), AppStatus::authenticated);
  EXPECT_FALSE(app.guest());

  // Signed out elsewhere right after: not followed within 30 s.
  f.signIn->status = {false, std::nullopt};
  app.daemonReportsSignedIn(false);
  f.loop.runUntilIdle();
  EXPECT_TRUE(app.signedIn());
  f.loop.advance(30s);
  app.daemonReportsSignedIn(false);
  f.loop.runUntilIdle();
  EXPECT_FALSE(app.signedIn());
  EXPECT_EQ(app.banner(), kSignedOutHere);
}

TEST(AppNotifierSignOut, SettingTheSameAccountKeepsThePerUserStores) {
  StateFixture f;
  AppNotifier& app = f.started();
  app.setCurrentUser(profile("u1"));
  f.log.clear();
  app.setCurrentUser(profile("u1", "new@example.test"));
  EXPECT_TRUE(f.log.empty());
  EXPECT_EQ(app.currentUser()->email, "new@example.test");
  app.setCurrentUser(profile("u2"));
  EXPECT_EQ(f.log.front(), "workspace.forgetAccountNames");
}

}  // namespace
}  // namespace corvane
