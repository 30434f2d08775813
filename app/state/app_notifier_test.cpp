#include "app/state/app_notifier.h"

#include <gtest/gtest.h>

#include "app/logging/app_log.h"
#include "app/state/state_test_support.h"

namespace corvane {
namespace {

using namespace state_test;

TEST(AppNotifier, AFreshObjectShowsTheOpeningScreen) {
  StateFixture f;
  AppNotifier& app = f.make();
  EXPECT_EQ(app.status(), AppStatus::bootstrapping);
  ASSERT_EQ(app.workspaceFamily().tabs().size(), 1u);
  EXPECT_EQ(app.workspaceFamily().tabs()[0].id, "swarm-1");
  EXPECT_EQ(app.workspaceFamily().activeSwarmId(), "swarm-1");
  EXPECT_TRUE(app.machinesFamily().machines().empty());
  EXPECT_EQ(app.readiness().phase, EnvironmentSetupPhase::preflight);
  for (const auto& [step, status] : app.readiness().steps) EXPECT_EQ(status, EnvironmentStepStatus::pending);
  EXPECT_EQ(app.readiness().steps.size(), 3u);
  EXPECT_TRUE(app.inForeground());
  EXPECT_EQ(app.authWork(), 0);
}

TEST(AppNotifier, TheConstructorBuildsTheApiClientForTheRunsEnvironment) {
  // The configuration before loading says "stag"; every request of the run
  // still uses the one environment the bootstrap settles on.
  StateFixture f;
  f.document.values[kOmbrixEnvironmentKey] = "stag";
  f.configStore.load().ignore();
  f.loop.runUntilIdle();
  AppNotifier& app = f.make();
  ASSERT_EQ(f.apiConfigs.size(), 1u);
  EXPECT_EQ(f.apiConfigs[0].ombrixEnv, "prod");
  EXPECT_EQ(app.ombrixEnv(), "prod");
  app.bootstrap().ignore();
  f.loop.runUntilIdle();
  ASSERT_EQ(f.apiConfigs.size(), 2u);
  EXPECT_EQ(f.apiConfigs[1].ombrixEnv, "prod");
  EXPECT_EQ(app.ombrixEnv(), "prod");
}

TEST(AppNotifier, TheSignInClientsWaitingMessageNotifiesObservers) {
  StateFixture f;
  ValueNotifier<std::string> waiting;
  AppNotifierDeps deps;
  deps.signIn = f.signIn;
  deps.signInWaiting = &waiting;
  deps.machines = std::make_unique<RecordingMachines>(f.log);
  AppNotifier app(f.authSession, f.configStore, f.paneLayout, [] { return true; }, std::move(deps));
  int notified = 0;
  app.addListener([&] { ++notified; });
  waiting.setValue("Waiting for you to sign in…");
  EXPECT_EQ(notified, 1);
  app.dispose();
}

TEST(AppNotifier, WhenSignedInRunsQueuesOrDropsByStatus) {
  StateFixture f;
  AppNotifier& app = f.make();
  std::vector<std::string> ran;
  app.whenSignedIn([&] { ran.push_back("queued during start-up"); });
  EXPECT_TRUE(ran.empty());
  app.bootstrap().ignore();
  f.loop.runUntilIdle();
  ASSERT_EQ(app.status(), AppStatus::authenticated);
  EXPECT_EQ(ran, std::vector<std::string>{"queued during start-up"});
  app.whenSignedIn([&] { ran.push_back("now"); });
  EXPECT_EQ(ran.size(), 2u);
}

TEST(AppNotifier, TheLifecycleMovesForegroundVisibilityAndTheTimeAway) {
  using ui::AppLifecycleState;
  struct Step {
    std::optional<AppLifecycleState> state;
    bool foreground;
    bool visible;
    bool away;
    std::vector<std::string> calls;
  } steps[] = {
      {AppLifecycleState::inactive, false, true, true, {}},
      {AppLifecycleState::hidden, false, false, true, {"machines.pauseBackgroundRereads"}},
      {AppLifecycleState::resumed, true, true, false,
       {"machines.resumeBackgroundRereads", "machines.returnedToForeground"}},
      {AppLifecycleState::paused, false, false, true, {"machines.pauseBackgroundRereads"}},
      {std::nullopt, true, true, false, {"machines.resumeBackgroundRereads", "machines.returnedToForeground"}},
  };
  StateFixture f;
  AppNotifier& app = f.make();
  for (const auto& s : steps) {
    f.log.clear();
    app.appLifecycleChanged(s.state);
    EXPECT_EQ(app.inForeground(), s.foreground);
    EXPECT_EQ(app.visible().value(), s.visible);
    EXPECT_EQ(app.backgroundSince().has_value(), s.away);
    EXPECT_EQ(f.log, s.calls);
  }
}

TEST(AppNotifier, OnlyTheMatchingLandingIsEnded) {
  StateFixture f;
  AppNotifier& app = f.make();
  const auto first = app.markLanding("m1", "a1");
  const auto second = app.markLanding("m1", "a2");
  app.endLanding(first.seq);
  ASSERT_TRUE(app.landing());
  EXPECT_EQ(app.landing()->agentId, "a2");
  app.endLanding(second.seq);
  EXPECT_FALSE(app.landing());
}

TEST(AppNotifier, OpenedCorvanesKeepTheNewest4096UntilTheAccountChanges) {
  StateFixture f;
  AppNotifier& app = f.started();
  for (int i = 0; i <= 4096; ++i) app.rememberOpenedCorvane("m1", "a" + std::to_string(i));
  EXPECT_FALSE(app.hasOpenedCorvane("m1", "a0")) << "the oldest went";
  EXPECT_TRUE(app.hasOpenedCorvane("m1", "a1"));
  app.rememberOpenedCorvane("m1", "a1");  // now the newest
  app.rememberOpenedCorvane("m1", "b");
  EXPECT_TRUE(app.hasOpenedCorvane("m1", "a1"));
  EXPECT_FALSE(app.hasOpenedCorvane("m1", "a2"));
  app.rememberOpenedCorvane("m1", "");
  EXPECT_FALSE(app.hasOpenedCorvane("m1", ""));

  app.requestNewCorvane("swarm-1");
  EXPECT_EQ(app.takeNewCorvaneRequest(), "swarm-1");
  EXPECT_EQ(app.takeNewCorvaneRequest(), "");

  app.logout().ignore();
  f.loop.runUntilIdle();
  EXPECT_FALSE(app.hasOpenedCorvane("m1", "b"));
}

TEST(AppNotifier, OpenStoreShowsTheStoreTabAndLeavesItsRequestsOnce) {
  struct Case {
    const char* name;
    bool storeActive;
    std::optional<std::string> corvane;
    bool shows;
    int notifies;
  };
  const Case cases[] = {
      {"another tab, no entry", false, std::nullopt, true, 1},
      {"another tab, an entry", false, "entry-1", true, 1},
      {"the store, an entry", true, "entry-1", false, 1},
      {"the store, no entry", true, std::nullopt, false, 0},
  };
  for (const Case& c : cases) {
    StateFixture f;
    AppNotifier& app = f.started();
    f.workspace->storeActive = c.storeActive;
    f.log.clear();
    int notified = 0;
    ListenerSubscription counting(app, [&] { ++notified; });
    app.openStore(c.corvane);
    EXPECT_EQ(!f.log.empty() && f.log.back() == "workspace.showStoreTab", c.shows) << c.name;
    EXPECT_EQ(notified, c.notifies) << c.name;
    EXPECT_EQ(app.takeStoreOpened(), c.shows) << c.name;
    EXPECT_FALSE(app.takeStoreOpened()) << c.name;
    EXPECT_EQ(app.takePendingStoreCorvane(), c.corvane.value_or("")) << c.name;
    EXPECT_EQ(app.takePendingStoreCorvane(), "") << c.name;
  }
}

TEST(AppNotifierBootstrap, ASignedInComputerOpensTheWorkspaceWithStartupMarks) {
  StateFixture f;
  std::vector<std::string> marks;
  AppNotifier& app = f.started();
  EXPECT_EQ(app.status(), AppStatus::authenticated);
  EXPECT_TRUE(app.signedIn());
  EXPECT_EQ(app.signedInMachineId(), "machine-1");
  EXPECT_EQ(app.banner(), "");
  EXPECT_EQ(app.bootstrapProgress(), "");
  const std::string line = app.startupLogLine();
  for (const char* mark : {"tools after", "signed-in check after", "daemon after", "saved tabs after", "window after"}) {
    EXPECT_NE(line.find(mark), std::string::npos) << line;
  }
  EXPECT_FALSE(app.signInStepShowing());
}

TEST(AppNotifierBootstrap, AConfigurationSlowerThanFiveSecondsGivesTheDefaults) {
  StateFixture f;
  f.document.holdReads = true;
  AppNotifier& app = f.make();
  app.bootstrap().ignore();
  f.loop.advance(4900ms);
  EXPECT_EQ(f.apiConfigs.size(), 1u) << "still waiting for the configuration";
  f.document.holdReads = false;
  f.loop.advance(100ms);
  ASSERT_EQ(f.apiConfigs.size(), 2u);
  EXPECT_EQ(app.config(), AppConfig{});
  EXPECT_EQ(app.status(), AppStatus::authenticated);
}

TEST(AppNotifierBootstrap, ASignedOutDesktopIsAGuestWithTheSignInStep) {
  StateFixture f;
  f.signIn->status = {false, std::nullopt};
  AppNotifier& app = f.started();
  EXPECT_EQ(app.status(), AppStatus::authenticated);
  EXPECT_FALSE(app.signedIn());
  EXPECT_FALSE(app.currentUser());
  EXPECT_TRUE(app.signInStepShowing());
}

TEST(AppNotifierBootstrap, AStatusCheckThatCannotRunEndsOnTheSignInScreen) {
  StateFixture f;
  f.signIn->statuses = {Future<CliAuthStatus>::failed(StateError("no tool")),
                        Future<CliAuthStatus>::failed(StateError("no tool"))};
  AppNotifier& app = f.started();
  EXPECT_EQ(app.status(), AppStatus::unauthenticated);
  EXPECT_EQ(f.signIn->count("checkStatus"), 2) << "the early check failed, the continuation asks again";
}

TEST(AppNotifierBootstrap, ADaemonThatFailsOpensTheWorkspaceWithItsError) {
  StateFixture f;
  f.make();
  f.machines->daemonFailure = kDaemonDidNotStart;
  f.app->bootstrap().ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(f.app->status(), AppStatus::authenticated);
  EXPECT_EQ(f.app->banner(), kDaemonDidNotStart);
  EXPECT_TRUE(f.app->bannerIsError());
}

TEST(AppNotifierBootstrap, AFailedMachineListIsTheBannerAndTheStartGoesOn) {
  StateFixture f;
  f.make();
  f.machines->refreshFailure = "offline";
  f.app->bootstrap().ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(f.app->status(), AppStatus::authenticated);
  EXPECT_EQ(f.app->banner(), "Could not load machines: offline");
}

TEST(AppNotifierBootstrap, AnEnvironmentThatIsNotReadyShowsTheSetUpScreen) {
  StateFixture f;
  EnvironmentReadiness missing;
  missing.phase = EnvironmentSetupPhase::review;
  missing.mode = EnvironmentSetupMode::manual;
  missing.steps[EnvironmentStep::corvane] = EnvironmentStepStatus::failed;
  missing.plan = {EnvironmentStep::corvane};
  f.environment = {missing};
  AppNotifier& app = f.started();
  EXPECT_EQ(app.status(), AppStatus::preparingEnvironment);
  EXPECT_EQ(app.readiness(), missing);
  EXPECT_EQ(f.installs, std::vector<bool>{false}) << "manual mode is never installed without the user";
  EXPECT_EQ(f.signIn->count("checkStatus"), 1) << "only the early check ran";

  // The user continues once the environment is ready.
  app.retryEnvironmentSetup().ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(app.status(), AppStatus::authenticated);
}

TEST(AppNotifierBootstrap, AnInstallDuringBootstrapAsksForTheSignInStatusAgain) {
  StateFixture f;
  EnvironmentReadiness review;
  review.phase = EnvironmentSetupPhase::review;
  review.plan = {EnvironmentStep::corvane};
  f.environment = {review};  // then ready after the install
  AppNotifier& app = f.started();
  EXPECT_EQ(f.installs, (std::vector<bool>{false, true}));
  EXPECT_TRUE(app.environmentInstallStarted());
  EXPECT_EQ(app.status(), AppStatus::authenticated);
  EXPECT_EQ(f.signIn->count("checkStatus"), 2) << "the early answer predates the tool";
}

// Keeps the application log's lines while it lives.
class SetupLogCapture final : public AppLog {
 public:
  SetupLogCapture() : previous_(setAppLog(std::shared_ptr<AppLog>(this, [](AppLog*) {}))) {}
  ~SetupLogCapture() override { setAppLog(previous_); }
  void record(AppLogLevel level, std::string_view category, std::string_view message,
              const std::optional<std::string>&, const std::optional<std::string>&) override {
    if (category == "setup") lines.emplace_back(level, std::string(message));
  }
  std::vector<std::pair<AppLogLevel, std::string>> lines;

 private:
  std::shared_ptr<AppLog> previous_;
};

TEST(AppNotifierBootstrap, TheTakeOverComesBeforeUpdateChecksAndTheEnvironment) {
  using K = SelfInstallOutcome;
  struct Case {
    const char* what;
    SelfInstallOutcome outcome;
    bool checking;
    std::vector<int> exits;
    AppStatus status;
    std::vector<std::pair<AppLogLevel, std::string>> lines;
  } cases[] = {
      {"installed copy", {K::alreadyInstalled, ""}, true, {}, AppStatus::authenticated, {}},
      {"failed take-over runs from here without updates",
       {K::failed, "Corvane could not find where Windows keeps your programs, so it is running from this folder."},
       false,
       {},
       AppStatus::authenticated,
       {{AppLogLevel::Warn,
         "Corvane could not find where Windows keeps your programs, so it is running from this folder."}}},
      {"handing over ends the process",
       {K::relaunching, ""},
       false,
       {0},
       AppStatus::bootstrapping,
       {{AppLogLevel::Info, "handing over to Corvane.exe --install"}}},
  };
  for (const Case& c : cases) {
    SetupLogCapture log;
    StateFixture f;
    f.withUpdater = true;
    f.selfInstall = c.outcome;
    AppNotifier& app = f.started();
    EXPECT_EQ(static_cast<bool>(f.periodicUpdate), c.checking) << c.what;
    EXPECT_EQ(app.updateChecksEnabled(), c.outcome.kind != K::failed) << c.what;
    EXPECT_EQ(f.exits, c.exits) << c.what;
    EXPECT_EQ(app.status(), c.status) << c.what;
    EXPECT_EQ(f.installs.empty(), c.outcome.kind == K::relaunching) << c.what << ": no environment check";
    EXPECT_EQ(log.lines, c.lines) << c.what;
    if (c.outcome.kind == K::failed) {
      Future<ManualUpdateCheck> manual = app.checkForUpdates();
      ASSERT_TRUE(manual.isComplete());
      EXPECT_EQ(manual.value().check.status, DesktopUpdateCheckStatus::disabled);
      EXPECT_FALSE(app.installAvailableUpdate(UpdateInfo{"9.9.9"}).value());
    }
  }
}

TEST(AppNotifierBootstrap, TheGitSetUpStartsAfterTheFirstCheckAndIsNotAwaited) {
  StateFixture f;
  f.withGitSetup = true;
  EnvironmentReadiness review;
  review.phase = EnvironmentSetupPhase::review;
  review.plan = {EnvironmentStep::corvane};
  f.environment = {review};  // then ready after the install
  AppNotifier& app = f.started();
  EXPECT_EQ(f.gitSetups, std::vector<size_t>{1}) << "once, after the check and before the install";
  EXPECT_EQ(app.status(), AppStatus::authenticated) << "the workspace opens while git still installs";
  app.retryEnvironmentSetup().ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(f.gitSetups.size(), 1u) << "only the start-up check starts it";
}

TEST(AppNotifierBootstrap, AKeptSignInOpensAtOnceAndIsConfirmedBehindTheWindow) {
  struct Case {
    const char* name;
    CliAuthStatus confirmed;
    AppStatus afterConfirm;
    bool keptProfileShown;
    bool cacheKept;
  } cases[] = {
      {"same machine id keeps the workspace", {true, "machine-1"}, AppStatus::authenticated, true, true},
      {"another machine id clears it and continues", {true, "machine-2"}, AppStatus::authenticated, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StateFixture f;
    f.keep("machine-1", profile("u1"));
    Completer<CliAuthStatus> early;
    f.signIn->statuses = {early.future()};
    f.signIn->status = c.confirmed;
    AppNotifier& app = f.started();
    // Open before the tool has answered.
    EXPECT_EQ(app.status(), AppStatus::authenticated);
    ASSERT_TRUE(app.currentUser());
    EXPECT_EQ(app.currentUser()->id, "u1");
    const int64_t epochBefore = app.authWork();
    // A layout change while unconfirmed waits for the confirmation.
    f.log.clear();
    app.persistLayout();
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "workspace.saveLayout"), 0);

    early.complete(c.confirmed);
    f.loop.runUntilIdle();
    EXPECT_EQ(app.status(), c.afterConfirm);
    EXPECT_EQ(app.authWork() == epochBefore, c.keptProfileShown);
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "workspace.saveLayout"), c.keptProfileShown ? 1 : 0);
    EXPECT_EQ(app.currentUser().has_value(), c.keptProfileShown);
    EXPECT_EQ(f.document.values.count(kSignedInProfileKey) == 1, c.cacheKept);
    if (!c.keptProfileShown) {
      EXPECT_NE(std::find(f.log.begin(), f.log.end(), "workspace.startNewTab"), f.log.end()) << "workspace cleared";
      EXPECT_EQ(app.signedInMachineId(), "machine-2");
    }
  }
}

TEST(AppNotifierBootstrap, AKeptSignInThatIsSignedOutBecomesAGuestWithTheText) {
  StateFixture f;
  f.keep("machine-1", profile("u1"));
  Completer<CliAuthStatus> early;
  f.signIn->statuses = {early.future()};
  AppNotifier& app = f.started();
  ASSERT_EQ(app.status(), AppStatus::authenticated);
  early.complete(CliAuthStatus{false, std::nullopt});
  f.loop.runUntilIdle();
  EXPECT_EQ(app.status(), AppStatus::authenticated);
  EXPECT_FALSE(app.signedIn());
  EXPECT_FALSE(app.currentUser());
  EXPECT_EQ(app.banner(), kSignedOutHere);
  EXPECT_TRUE(app.sessionEnded());
  EXPECT_EQ(f.document.values.count(kSignedInProfileKey), 0u);
}

TEST(AppNotifierBootstrap, WithoutTheToolsSessionFileTheKeptProfileIsNotUsed) {
  StateFixture f;
  f.keep("machine-1", profile("u1"));
  f.keptFile = false;
  Completer<CliAuthStatus> early;
  f.signIn->statuses = {early.future()};
  AppNotifier& app = f.started();
  EXPECT_EQ(app.status(), AppStatus::checkingEnvironment) << "waits for the tool";
  early.complete(CliAuthStatus{true, "machine-1"});
  f.loop.runUntilIdle();
  EXPECT_EQ(app.status(), AppStatus::authenticated);
  ASSERT_TRUE(app.currentUser()) << "the kept profile of the same machine id is shown";
  EXPECT_EQ(app.currentUser()->id, "u1");
}

TEST(AppNotifierUpdates, APeriodicCheckOffersAnUpdateUnlessItIsTheSkippedVersion) {
  StateFixture f;
  f.withUpdater = true;
  AppNotifier& app = f.started();
  ASSERT_TRUE(f.periodicUpdate) << "bootstrap started the checks";
  f.periodicUpdate({DesktopUpdateCheckStatus::available, UpdateInfo{"1.2.0"}});
  ASSERT_TRUE(app.availableUpdate());
  EXPECT_EQ(app.availableUpdate()->version, "1.2.0");

  struct Case {
    const char* name;
    DesktopUpdateCheck check;
    std::optional<std::string> offered;
  } cases[] = {
      {"a failed check keeps the offer", {DesktopUpdateCheckStatus::failed, std::nullopt}, "1.2.0"},
      {"a disabled check keeps the offer", {DesktopUpdateCheckStatus::disabled, std::nullopt}, "1.2.0"},
      {"up to date withdraws it", {DesktopUpdateCheckStatus::upToDate, std::nullopt}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f.periodicUpdate(c.check);
    EXPECT_EQ(app.availableUpdate() ? std::optional<std::string>(app.availableUpdate()->version) : std::nullopt,
              c.offered);
  }

  app.skipAvailableUpdate(UpdateInfo{"1.3.0"}).ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(f.document.values[kSkippedDesktopUpdateVersionKey], "1.3.0");
  f.periodicUpdate({DesktopUpdateCheckStatus::available, UpdateInfo{"1.3.0"}});
  EXPECT_FALSE(app.availableUpdate()) << "a periodic check does not offer the skipped version";
  f.updateChecks = {{DesktopUpdateCheckStatus::available, UpdateInfo{"1.3.0"}}};
  Future<ManualUpdateCheck> manual = app.checkForUpdates();
  Future<ManualUpdateCheck> again = app.checkForUpdates();
  EXPECT_EQ(manual.state(), again.state()) << "one manual check at a time";
  f.loop.runUntilIdle();
  ASSERT_TRUE(manual.isComplete());
  EXPECT_TRUE(manual.value().skipped);
  ASSERT_TRUE(app.availableUpdate()) << "a manual check offers even the skipped version";
  EXPECT_EQ(app.availableUpdate()->version, "1.3.0");
  EXPECT_FALSE(app.checkingForUpdates());
}

TEST(AppNotifierUpdates, InstallingShowsDownloadProgressAndAppliesTheUpdate) {
  StateFixture f;
  f.withUpdater = true;
  AppNotifier& app = f.started();
  f.updateChecks = {{DesktopUpdateCheckStatus::available, UpdateInfo{"1.3.0"}}};
  int notified = 0;
  app.addListener([&] { ++notified; });
  Future<bool> installing = app.installAvailableUpdate(UpdateInfo{"1.2.0"});
  f.loop.runUntilIdle();
  EXPECT_TRUE(app.installingUpdate());
  EXPECT_EQ(f.updates.downloaded, std::vector<std::string>{"1.3.0"}) << "the fresher update is installed";
  Future<bool> second = app.installAvailableUpdate(UpdateInfo{"1.2.0"});
  f.loop.runUntilIdle();
  EXPECT_FALSE(second.value());
  EXPECT_EQ(f.updates.downloaded.size(), 1u) << "one install at a time";
  struct Step {
    int64_t received, total;
    std::optional<int> percent;
    bool notifies;
  } steps[] = {{512, 1024, 50, true}, {513, 1024, 50, false}, {10, 0, 50, false}, {1024, 1024, std::nullopt, true}};
  for (const auto& s : steps) {
    const int before = notified;
    f.updates.progress(s.received, s.total);
    EXPECT_EQ(app.updateDownloadPercent(), s.percent) << s.received;
    EXPECT_EQ(notified > before, s.notifies) << s.received;
  }
  f.updates.staged.complete(StagedUpdate{UpdateInfo{"1.3.0"}, "/tmp/staged"});
  f.loop.runUntilIdle();
  EXPECT_EQ(f.exits, std::vector<int>{0});
  EXPECT_FALSE(installing.value());
}

TEST(AppNotifierUpdates, InstallFailuresBecomeOneSentence) {
  struct Case {
    const char* name;
    std::optional<StagedUpdate> staged;
    bool applies;
    std::exception_ptr failure;
    std::string error;
    bool partial;
  } cases[] = {
      {"download failed", std::nullopt, true, nullptr, "Could not download and verify Corvane 1.2.0.", false},
      {"cannot apply", StagedUpdate{}, false, nullptr, "This copy of Corvane cannot install updates automatically.",
       false},
      {"program needs repair", StagedUpdate{}, true,
       std::make_exception_ptr(WindowsPartialUpdateException("swap", true, true)),
       "Corvane changed update files but could not finish. Close Corvane, rename Corvane.exe.old to Corvane.exe in "
       "the install folder, then open Corvane again.",
       true},
      {"files changed", StagedUpdate{}, true, std::make_exception_ptr(WindowsPartialUpdateException("swap", false, true)),
       "Corvane changed update files but could not finish. Close Corvane and open it again. The update may not be "
       "installed.",
       true},
      {"could not open", StagedUpdate{}, true,
       std::make_exception_ptr(WindowsPartialUpdateException("swap", false, false)),
       "Corvane installed update files but could not open. Close Corvane and open it again.", true},
      {"other failure", StagedUpdate{}, true, std::make_exception_ptr(std::runtime_error("disk full")),
       "Could not install Corvane 1.2.0: disk full", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StateFixture f;
    f.withUpdater = true;
    AppNotifier& app = f.started();
    f.updateChecks = {{DesktopUpdateCheckStatus::available, UpdateInfo{"1.2.0"}}};
    f.updates.applies = c.applies;
    f.updates.applyFailure = c.failure;
    app.installAvailableUpdate(UpdateInfo{"1.2.0"}).ignore();
    f.loop.runUntilIdle();
    f.updates.staged.complete(c.staged);
    f.loop.runUntilIdle();
    EXPECT_EQ(app.updateError(), c.error);
    EXPECT_FALSE(app.installingUpdate());
    EXPECT_EQ(app.updateLeftPartial(), c.partial);
    EXPECT_TRUE(f.exits.empty());
    if (c.partial) {
      app.dismissUpdateError();
      EXPECT_FALSE(app.availableUpdate()) << "the offer is withdrawn";
      f.updates.downloaded.clear();
      app.installAvailableUpdate(UpdateInfo{"1.2.0"}).ignore();
      f.loop.runUntilIdle();
      EXPECT_TRUE(f.updates.downloaded.empty()) << "no further installs until restart";
    }
  }
}

TEST(AppNotifierUpdates, WithoutAnUpdaterManualChecksAnswerDisabled) {
  StateFixture f;
  AppNotifier& app = f.started();
  Future<ManualUpdateCheck> manual = app.checkForUpdates();
  ASSERT_TRUE(manual.isComplete());
  EXPECT_EQ(manual.value().check.status, DesktopUpdateCheckStatus::disabled);
}

TEST(AppNotifierEnvironment, QuietRechecksKeepTheShownPhaseUntilReady) {
  StateFixture f;
  EnvironmentReadiness review;
  review.phase = EnvironmentSetupPhase::review;
  review.plan = {EnvironmentStep::tmux};
  EnvironmentReadiness waiting = review;
  waiting.phase = EnvironmentSetupPhase::waitingForTerminal;
  waiting.mode = EnvironmentSetupMode::automatic;
  waiting.steps[EnvironmentStep::tmux] = EnvironmentStepStatus::needsTerminal;
  EnvironmentReadiness stillWaiting = waiting;
  stillWaiting.output = {"installing tmux"};
  stillWaiting.phase = EnvironmentSetupPhase::verifying;
  f.environment = {review, waiting, stillWaiting};
  AppNotifier& app = f.started();
  EXPECT_EQ(app.status(), AppStatus::preparingEnvironment);
  EXPECT_EQ(app.readiness().phase, EnvironmentSetupPhase::waitingForTerminal);

  f.loop.advance(5s);  // the recheck: still not ready
  EXPECT_EQ(app.readiness().phase, EnvironmentSetupPhase::waitingForTerminal);
  EXPECT_EQ(app.readiness().output, std::vector<std::string>{"installing tmux"});
  f.loop.advance(5s);  // the next one finds it ready
  EXPECT_EQ(app.status(), AppStatus::authenticated);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

using namespace state_test;

// The command-line tool was never installed here and the check plans it;
// the unattended install makes the environment ready.
void firstRunNeedingTheTool(StateFixture& f) {
  f.cliInstalledBefore = false;
  EnvironmentReadiness review;
  review.phase = EnvironmentSetupPhase::review;
  review.plan = {EnvironmentStep::corvane};
  f.environment = {review};
}

TEST(AppNotifierFirstArrival, AFirstRunBeginsItAndTheSignedInTourRunsItUntilThisComputerIsMissedFor30s) {
  StateFixture f;
  firstRunNeedingTheTool(f);
  AppNotifier& app = f.started();
  EXPECT_EQ(app.status(), AppStatus::authenticated);
  EXPECT_TRUE(app.setupTourShowing());
  // Begun without downloads, and run at once behind the tour.
  EXPECT_EQ(f.document.values[kFirstArrivalKey], "agents");
  EXPECT_TRUE(app.firstArrival().opening());
  f.loop.advance(30s);
  EXPECT_FALSE(app.firstArrival().opening());
  EXPECT_EQ(app.firstArrival().state(), "retry:agents");
  EXPECT_EQ(f.document.values[kFirstArrivalKey], "retry:agents");
  EXPECT_EQ(app.firstArrival().error(), "This computer has not connected yet. Try again when it is connected.");
  // A failed run does not start again by itself.
  app.notifyChanged();
  EXPECT_FALSE(app.firstArrival().opening());
}

TEST(AppNotifierFirstArrival, ARunLaterThanItsSignOutEndsTheFlow) {
  StateFixture f;
  firstRunNeedingTheTool(f);
  AppNotifier& app = f.started();
  ASSERT_TRUE(app.firstArrival().opening());
  app.logout().ignore();
  f.loop.runUntilIdle();
  f.loop.advance(1s);
  EXPECT_FALSE(app.firstArrival().opening());
  EXPECT_EQ(app.firstArrival().state(), "done");
}

}  // namespace
}  // namespace corvane
