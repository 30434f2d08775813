#include <gtest/gtest.h>

#include "app/state/machines_test_support.h"

namespace corvane {
namespace {

using namespace machines_test;

json::object trustLocal() { return listedMachine("m-local", "online", "0123456789abcdef"); }

std::vector<Duration> dialGaps(const FakeMachinePool& pool, const std::string& machineId) {
  std::vector<MonoTime> times;
  for (const auto& [id, at] : pool.dialTimes) {
    if (id == machineId) times.push_back(at);
  }
  std::vector<Duration> gaps;
  for (size_t i = 1; i < times.size(); ++i) gaps.push_back(times[i] - times[i - 1]);
  return gaps;
}

// The signed-in account shares its usage, so connection attempts are measured.
void measureConnections(AppNotifier& app) {
  app.setCurrentUser(state_test::profile("u1"));
  app.notifyChanged();  // the measurement follows the account
  app.productMeasurement().setSignedOutSharing(true).ignore();
  app.productMeasurement().savedChoice(json::object{{"enabled", true}, {"revision", 1}});
}

int64_t healthCount(AppNotifier& app, const std::string& measure) {
  int64_t n = 0;
  for (const std::string& key : app.productMeasurement().bucketKeys()) {
    for (const auto& [name, count] : app.productMeasurement().bucket(key)) {
      if (name == "health_desktop_" + measure) n += count;
    }
  }
  return n;
}

TEST(MachineTrust, RefusalsAreHandledByReasonAndCloseCode) {
  struct Case {
    const char* name;
    int code;
    const char* reason;
    bool needsLink;
    bool disconnected;
    std::optional<std::string> refused;
    const char* measured;  // why the measured attempt failed
  };
  const Case cases[] = {
      {"not your machine", 4404, "NOT_YOUR_MACHINE", false, true, "NOT_YOUR_MACHINE", kConnectErrorOther},
      {"other environment", 4000, "MACHINE_ENV_MISMATCH", false, true, "MACHINE_ENV_MISMATCH", kConnectErrorOther},
      {"not linked", 4404, "E2E_DENIED", true, false, std::nullopt, kConnectErrorUnlinked},
      {"no peer link", 4404, "NO_PEER_LINK", true, false, std::nullopt, kConnectErrorUnlinked},
      {"authentication of another machine", 4403, "", false, false, std::nullopt, kConnectErrorAuth},
      {"authentication", 4401, "", false, false, std::nullopt, kConnectErrorAuth},
      {"another code", 1011, "", false, false, std::nullopt, kConnectErrorOther},
  };
  for (const Case& c : cases) {
    MachinesFixture f;
    f.service->list({trustLocal(), listedMachine("m1")});
    AppNotifier& app = f.started();
    measureConnections(app);
    std::optional<std::string> refused;
    f.machines->onSelectRefused = [&](const std::string&, const std::string& code) { refused = code; };
    f.pool->status("m1", ConnectionStatus::connecting);
    f.machines->onLocalFailure("m1", c.code, c.reason);
    f.loop.runUntilIdle();
    const MachineState& m1 = f.state("m1");
    EXPECT_EQ(m1.needsLink, c.needsLink) << c.name;
    EXPECT_EQ(m1.agentLoadStatus == AgentLoadStatus::needsLink, c.needsLink) << c.name;
    EXPECT_EQ(f.machines->linkRetryPending("m1"), c.needsLink) << c.name;
    EXPECT_EQ(m1.status == ConnectionStatus::disconnected, c.disconnected) << c.name;
    EXPECT_EQ(refused, c.refused) << c.name;
    f.pool->status("m1", ConnectionStatus::disconnected);
    EXPECT_EQ(healthCount(app, c.measured), 1) << c.name;
  }
  MachinesFixture f;
  f.service->list({trustLocal()});
  f.started();
  f.machines->onLocalFailure("m-unknown", 4404, "E2E_DENIED");  // ignored
  EXPECT_EQ(f.machines->stateOf("m-unknown"), nullptr);
}

TEST(MachineTrust, LinkRetriesBackOffFromFiveToThirtySecondsAndSkipWhileConnecting) {
  MachinesFixture f;
  std::vector<std::string> told;
  f.hooks.paneSessions = oneSessionOn("m1", &told);
  f.service->list({trustLocal(), listedMachine("m1")});
  f.started();
  f.pool->status("m1", ConnectionStatus::disconnected);
  told.clear();
  f.machines->onLocalFailure("m1", 4404, "E2E_DENIED");
  EXPECT_EQ(told, (std::vector<std::string>{kNoLongerLinked}));
  f.loop.advance(95s);  // retries at 5, 15, 35, 65, 95 s
  EXPECT_EQ(dialGaps(*f.pool, "m1"), (std::vector<Duration>{5s, 10s, 20s, 30s, 30s}));
  const int dials = f.pool->dialCount("m1");
  f.pool->status("m1", ConnectionStatus::connecting);
  f.loop.advance(30s);
  EXPECT_EQ(f.pool->dialCount("m1"), dials);  // skipped while connecting
  EXPECT_TRUE(f.machines->linkRetryPending("m1"));
  f.pool->status("m1", ConnectionStatus::disconnected);
  f.loop.advance(30s);
  EXPECT_EQ(f.pool->dialCount("m1"), dials + 1);
}

TEST(MachineTrust, AForcedRedialHappensAtMostOncePerThirtySeconds) {
  MachinesFixture f;
  f.service->list({trustLocal(), listedMachine("m1")});
  f.started();
  f.machines->forceRedial("m1").ignore();
  f.machines->forceRedial("m1").ignore();
  EXPECT_EQ(f.pool->conn("m1")->forcedReconnects, 1);
  f.loop.advance(29s);
  f.machines->forceRedial("m1").ignore();
  EXPECT_EQ(f.pool->conn("m1")->forcedReconnects, 1);
  f.loop.advance(1s);
  f.machines->forceRedial("m1").ignore();
  EXPECT_EQ(f.pool->conn("m1")->forcedReconnects, 2);
}

TEST(MachineTrust, ConnectTrustedJoinsAndAnswersByTheMachinesState) {
  MachinesFixture f;
  f.service->list({trustLocal(), listedMachine("m1"), listedMachine("m2"), listedMachine("m3")});
  AppNotifier& app = f.started();
  measureConnections(app);
  auto a = f.machines->connectTrusted("m1");
  auto b = f.machines->connectTrusted("m1");
  EXPECT_EQ(a.state(), b.state());
  f.loop.runUntilIdle();
  f.pool->connect("m1");
  f.loop.runUntilIdle();
  ASSERT_TRUE(a.isComplete());
  EXPECT_TRUE(a.value());

  auto silent = f.machines->connectTrusted("m2");
  f.loop.advance(11s);
  EXPECT_FALSE(silent.isComplete());
  f.loop.advance(1s);
  ASSERT_TRUE(silent.isComplete());
  EXPECT_FALSE(silent.value());
  EXPECT_EQ(healthCount(app, kConnectErrorTimeout), 1);

  // Seen connecting, then refused for want of a link.
  auto unlinked = f.machines->connectTrusted("m3");
  f.loop.runUntilIdle();
  f.pool->status("m3", ConnectionStatus::connecting);
  f.machines->onLocalFailure("m3", 4404, "E2E_DENIED");
  f.pool->status("m3", ConnectionStatus::disconnected);
  f.loop.runUntilIdle();
  ASSERT_TRUE(unlinked.isComplete());
  EXPECT_FALSE(unlinked.value());
  EXPECT_EQ(healthCount(app, kConnectErrorUnlinked), 1);

  auto unknown = f.machines->connectTrusted("m-unknown");
  ASSERT_TRUE(unknown.isComplete());
  EXPECT_FALSE(unknown.value());
}

TEST(MachineTrust, ThisComputersDaemonServingAnotherMachineIsFollowed) {
  struct Case {
    const char* served;
    bool adopted;
  };
  for (const Case& c : {Case{"m-new", true}, Case{"m-local", false}}) {
    MachinesFixture f;
    LogCapture logs;
    f.service->list({trustLocal()});
    f.started();
    f.daemon->endpoint.machineId = c.served;
    f.machines->onLocalFailure("m-local", 4403, "WRONG_MACHINE");
    f.loop.runUntilIdle();
    EXPECT_EQ(logs.log->count(std::string("daemon: refused machine_select for m-local (WRONG_MACHINE) — the daemon serves ") +
                              c.served),
              1)
        << c.served;
    EXPECT_EQ(f.machines->stateOf("m-new") != nullptr, c.adopted) << c.served;
    if (c.adopted) {
      EXPECT_NE(f.pool->conn("m-new"), nullptr);
    }
    EXPECT_TRUE(f.machines->localMismatches().count("m-local"));
    // Handled once.
    f.machines->onLocalFailure("m-local", 4403, "WRONG_MACHINE");
    f.loop.runUntilIdle();
    EXPECT_EQ(logs.log->count(std::string("daemon: refused machine_select for m-local (WRONG_MACHINE) — the daemon serves ") +
                              c.served),
              1)
        << c.served;
  }
}

TEST(MachineTrust, SelectionRefusalTexts) {
  struct Case {
    const char* code;
    const char* text;
  };
  const Case cases[] = {
      {"NOT_YOUR_MACHINE", "Box is no longer on your account."},
      {"MACHINE_ENV_MISMATCH", "Box belongs to another Ombrix environment. Sign in to that one to use it."},
      {"SOMETHING", "Could not connect to Box. Try again in a moment."},
  };
  for (const Case& c : cases) EXPECT_EQ(machineSelectErrorText(c.code, "Box"), c.text);
}

// ---- offline machines ----

TEST(MachineOffline, AnotherMachineIsPolledOnlyWhileOneOfItsSessionsWasOpen) {
  for (bool sessionOpen : {false, true}) {
    MachinesFixture f;
    if (sessionOpen) f.hooks.paneSessions = oneSessionOn("m1", nullptr);
    f.service->list({trustLocal(), listedMachine("m1", "offline")});
    f.started();
    f.pool->connect("m1");
    f.loop.runUntilIdle();
    f.service->seen.clear();
    f.service->times.clear();
    const MonoTime start = f.loop.clock().now();
    f.pool->status("m1", ConnectionStatus::reconnecting);
    f.loop.advance(96s);
    std::vector<Duration> reads;
    for (size_t i = 0; i < f.service->seen.size(); ++i) {
      if (f.service->seen[i] == "GET /api/machines") reads.push_back(f.service->times[i] - start);
    }
    if (!sessionOpen) {
      EXPECT_TRUE(reads.empty());
      EXPECT_FALSE(f.machines->offlineRetryPending("m1"));
    } else {
      EXPECT_EQ(reads, (std::vector<Duration>{5s, 15s, 35s, 65s, 95s}));
    }
  }
}

TEST(MachineOffline, AListingThatSaysOfflineDoesNotOverrideAReadyConnection) {
  MachinesFixture f;
  f.service->list({trustLocal(), listedMachine("m1", "online")});
  f.started();
  f.pool->connect("m1");
  f.loop.runUntilIdle();
  ASSERT_EQ(f.state("m1").nodeOnline, std::optional<bool>(true));
  f.service->list({trustLocal(), listedMachine("m1", "offline")});
  f.machines->refreshMachineList().ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(f.state("m1").nodeOnline, std::optional<bool>(true));
  f.pool->status("m1", ConnectionStatus::reconnecting);
  f.pool->status("m1", ConnectionStatus::connecting);
  f.state("m1").nodeOnline = true;  // as a node status event says
  f.machines->refreshMachineList().ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(f.state("m1").nodeOnline, std::optional<bool>(false));
}

TEST(MachineOffline, AForcedRereadDuringTheLoopMakesExactlyOneMorePass) {
  MachinesFixture f;
  f.service->list({trustLocal()});
  f.started();
  const int reads = f.service->count("GET /api/machines");
  f.service->holdPath = "/api/machines";
  f.machines->rereadMachinesInBackground(true).ignore();
  f.loop.runUntilIdle();
  f.machines->rereadMachinesInBackground(true).ignore();
  f.machines->rereadMachinesInBackground(true).ignore();
  f.service->releaseFirst();
  f.loop.runUntilIdle();
  f.service->holdPath.clear();
  f.service->release();
  f.loop.runUntilIdle();
  EXPECT_EQ(f.service->count("GET /api/machines"), reads + 2);
}

TEST(MachineOffline, TheSafetyNetRereadsEveryFiveMinutesAndPausesWhileHidden) {
  MachinesFixture f;
  f.service->list({trustLocal()});
  AppNotifier& app = f.started();
  EXPECT_TRUE(f.machines->safetyNetArmed());
  const int reads = f.service->count("GET /api/machines");
  f.loop.advance(300s);
  EXPECT_EQ(f.service->count("GET /api/machines"), reads + 1);
  app.appLifecycleChanged(ui::AppLifecycleState::hidden);
  EXPECT_FALSE(f.machines->safetyNetArmed());
  f.loop.advance(600s);
  EXPECT_EQ(f.service->count("GET /api/machines"), reads + 1);
  app.appLifecycleChanged(ui::AppLifecycleState::resumed);  // away 10 minutes: a tick at once
  f.loop.runUntilIdle();
  EXPECT_EQ(f.service->count("GET /api/machines"), reads + 2);
  EXPECT_TRUE(f.machines->safetyNetArmed());
}

// ---- this computer's daemon ----

TEST(MachineLocalDaemon, ReadinessFailsWithTheDaemonsSentence) {
  struct Case {
    LocalCliProbeState state;
    bool toolSignedIn;
    std::string text;
    bool signsOut;
  };
  const Case cases[] = {
      {LocalCliProbeState::notReady, true,
       "Corvane is running (v1.2) but is not ready yet — indexing. It usually finishes on its own; retry in a moment.",
       false},
      {LocalCliProbeState::down, true, kDaemonDidNotStart, false},
      {LocalCliProbeState::down, false, kDaemonDidNotStart, true},
  };
  for (const Case& c : cases) {
    MachinesFixture f;
    f.service->list({trustLocal()});
    AppNotifier& app = f.started();
    f.daemon->probeAnswer = LocalCliProbe{};
    f.daemon->probeAnswer.state = c.state;
    f.daemon->probeAnswer.detail = "indexing";
    f.daemon->probeAnswer.version = "1.2";
    f.signIn->status = CliAuthStatus{c.toolSignedIn, "machine-1"};
    auto ready = f.machines->ensureCliDaemonReady();
    f.loop.runUntilIdle();
    ASSERT_TRUE(ready.isComplete());
    ASSERT_TRUE(ready.hasError());
    EXPECT_EQ(userTextOf(ready.error()), c.text);
    EXPECT_EQ(app.sessionEnded(), c.signsOut);
    EXPECT_EQ(f.daemon->supervisions, 1);  // started once
  }
}

TEST(MachineLocalDaemon, TheProbeLineIsLoggedOncePerState) {
  MachinesFixture f;
  LogCapture logs;
  f.service->list({trustLocal()});
  f.started();
  f.machines->ensureCliDaemonReady().ignore();
  f.machines->ensureCliDaemonReady().ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(logs.log->count("daemon: ready · backend online"), 1);
}

TEST(MachineLocalDaemon, ThisComputerListedWithoutADaemonGoesOfflineAndIsRetried) {
  MachinesFixture f;
  LogCapture logs;
  f.daemon->discovered = false;
  f.service->list({trustLocal()});
  f.started();
  const MachineState& local = f.state("m-local");
  EXPECT_EQ(local.nodeOnline, std::optional<bool>(false));
  EXPECT_TRUE(f.machines->offlineRetryPending("m-local"));
  EXPECT_EQ(logs.log->count("machine: local m-local: offline (daemon probe found nothing)"), 1);
}

TEST(MachineLocalDaemon, AHealWithNothingToHealChangesNothing) {
  MachinesFixture f;
  f.service->list({trustLocal()});
  f.started();
  f.pool->connect("m-local");
  f.loop.runUntilIdle();
  MachineStateRef local = f.machines->stateOf("m-local");
  ASSERT_TRUE(local->localEndpoint && local->nodeOnline == std::optional<bool>(true));
  EXPECT_FALSE(f.machines->healLocalMachine(local, "frame from the daemon"));
  local->nodeOnline = false;
  EXPECT_TRUE(f.machines->healLocalMachine(local, "frame from the daemon"));
  EXPECT_EQ(local->nodeOnline, std::optional<bool>(true));
}

TEST(MachineLocalDaemon, TheSupervisionRetriesTheMachinesWhenTheDaemonIsUpAgain) {
  MachinesFixture f;
  f.service->list({trustLocal()});
  f.daemon->probeAnswer.state = LocalCliProbeState::notReady;
  f.started();
  ASSERT_TRUE(f.daemon->callbacks.onDaemonUp);
  const int reads = f.service->count("GET /api/machines");
  f.daemon->probeAnswer.state = LocalCliProbeState::ready;
  f.daemon->callbacks.onDaemonUp(f.daemon->endpoint);
  f.loop.runUntilIdle();
  EXPECT_GT(f.service->count("GET /api/machines"), reads);
  EXPECT_TRUE(f.machines->localEndpoint().has_value());
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

using namespace machines_test;

TEST(MachineOffline, ABackgroundRereadCutShortByASignOutDoesNotBlockTheNextOnes) {
  MachinesFixture f;
  f.service->list({trustLocal()});
  AppNotifier& app = f.started();
  f.service->holdPath = "/api/machines";
  f.machines->rereadMachinesInBackground(true).ignore();
  f.loop.runUntilIdle();
  app.logout().ignore();
  f.loop.runUntilIdle();
  f.service->holdPath.clear();
  f.service->release();
  f.loop.runUntilIdle();
  ASSERT_EQ(app.status(), AppStatus::authenticated);  // open again as a guest
  const int reads = f.service->count("GET /api/machines");
  f.machines->rereadMachinesInBackground(true).ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(f.service->count("GET /api/machines"), reads + 1);
}

TEST(MachineOffline, AWakingModelIsFollowedEveryFiveSecondsForAMinute) {
  MachinesFixture f;
  f.service->list({trustLocal()});
  f.started();
  bool waking = true;
  int refreshes = 0;
  f.machines->followWake("m-local", [&] { return waking; }, [&] { ++refreshes; });
  ASSERT_TRUE(f.machines->followingWake("m-local"));
  f.loop.advance(60s);
  EXPECT_EQ(refreshes, 12);
  f.loop.advance(5s);  // the 13th tick ends it, still waking
  EXPECT_EQ(refreshes, 12);
  EXPECT_FALSE(f.machines->followingWake("m-local"));

  // Nothing to follow once awake; no refresh while in the background.
  f.machines->followWake("m-local", [&] { return waking; }, [&] { ++refreshes; });
  f.app->appLifecycleChanged(ui::AppLifecycleState::hidden);
  f.loop.advance(10s);
  EXPECT_EQ(refreshes, 12);
  waking = false;
  f.loop.advance(5s);
  EXPECT_FALSE(f.machines->followingWake("m-local"));
  f.machines->followWake("m-local", [&] { return waking; }, [&] { ++refreshes; });
  EXPECT_FALSE(f.machines->followingWake("m-local"));

  // A sign-out stops the followers.
  waking = true;
  f.app->appLifecycleChanged(ui::AppLifecycleState::resumed);
  f.machines->followWake("m-local", [&] { return waking; }, [&] { ++refreshes; });
  f.app->logout().ignore();
  f.loop.runUntilIdle();
  EXPECT_FALSE(f.machines->followingWake("m-local"));
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(LocalProjectSnapshot, TheDaemonsFoldersGetTheirGitFactsHere) {
  TempDir dir;
  LocalFileSystem& fs = LocalFileSystem::instance();
  const std::string repo = dir / "shop";
  fs.createDirectories(repo + "/.git");
  fs.writeFile(repo + "/.git/HEAD", "ref: refs/heads/main\n");
  fs.writeFile(repo + "/.git/config", "[remote \"origin\"]\n\turl = git@github.com:ada/shop.git\n");
  MachinesFixture f;
  f.service->fail(500);  // this computer stands in, served by its daemon
  AppNotifier& app = f.started();
  int told = 0;
  app.addListener([&] { ++told; });
  LocalCliEndpoint report = f.daemon->endpoint;
  report.projects["a1"].name = "shop";
  report.projects["a1"].cwd = repo;
  report.projects["a2"].name = "plain";
  report.projects["a2"].cwd = dir.path();
  f.daemon->callbacks.onProjects(report);
  f.loop.runUntilIdle();
  const MachineState& local = f.state("m-local");
  ASSERT_TRUE(local.localProjects.contains("a1"));
  EXPECT_EQ(local.localProjects.at("a1").branch, "main");
  EXPECT_EQ(local.localProjects.at("a1").remote, "github.com/ada/shop");
  EXPECT_FALSE(local.localProjects.contains("a2"));  // no git there
  EXPECT_EQ(local.projectOf("a1")->root, repo);
  EXPECT_GT(told, 0);
  // The same report with the same git facts tells nobody.
  told = 0;
  f.daemon->callbacks.onProjects(report);
  f.loop.runUntilIdle();
  EXPECT_EQ(told, 0);
}

TEST(LocalProjectSnapshot, DiscoveryTurningReadyReloadsTheMachineOnce) {
  MachinesFixture f;
  f.service->fail(500);
  f.started();
  f.pool->conn("m-local")->becomeReady();
  f.loop.runUntilIdle();
  LocalCliEndpoint report = f.daemon->endpoint;
  report.discovering = true;
  f.daemon->callbacks.onProjects(report);
  f.loop.runUntilIdle();
  auto lists = [&] {
    std::size_t n = 0;
    for (const auto& r : f.pool->conn("m-local")->requests) n += r.type == "agents_list";
    return n;
  };
  const std::size_t before = lists();
  report.discovering = false;
  f.daemon->callbacks.onProjects(report);
  f.daemon->callbacks.onProjects(report);
  f.loop.runUntilIdle();
  EXPECT_EQ(lists(), before + 1);
}

}  // namespace
}  // namespace corvane
