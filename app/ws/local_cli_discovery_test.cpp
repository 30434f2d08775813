#include "app/ws/local_cli_discovery.h"

#include "app/http/tcp_http_transport.h"
#include "app/platform/file_system.h"
#include "app/ws/ws_test_support.h"

namespace corvane {
namespace {

using fake::FakeDaemon;
using namespace corvane::testing;

// Counts exchanges so tests can wait for real probes to finish.
class CountingTransport final : public HttpTransport {
 public:
  Future<HttpResponse> fetch(const HttpRequest& request) override {
    ++started;
    auto f = inner->fetch(request);
    f.onComplete([this] { ++finished; });
    return f;
  }
  std::shared_ptr<HttpTransport> inner = std::make_shared<TcpHttpTransport>();
  int started = 0;
  int finished = 0;
};

class FakeRunner final : public CliToolRunner {
 public:
  Future<ProcessResult> run(std::vector<std::string> arguments) override {
    calls.push_back(arguments);
    if (onRun) onRun();
    return Future<ProcessResult>::ready(result);
  }
  std::vector<std::vector<std::string>> calls;
  ProcessResult result;
  std::function<void()> onRun;
};

class DiscoveryTest : public ::testing::Test {
 protected:
  explicit DiscoveryTest(WallTime wallStart = FakeClock::defaultWallStart()) : loop(wallStart) {
    env.set("HOME", home.path());
    env.set("ADAPTER_COMPUTER_ID", daemon.options().computerId);
  }
  std::shared_ptr<LocalCliDiscovery> make() {
    LocalCliDiscoveryDeps deps;
    deps.identity = std::make_shared<LocalMachineIdentity>(env);
    deps.transport = std::make_shared<LocalDaemonTransport>(nullptr, [this] { return recordedPort; });
    deps.http = http;
    deps.spawn = [this] { return runCorvaneStart(runner); };
    deps.debugConsole = [this](const std::string& line) { console.push_back(line); };
    return std::make_shared<LocalCliDiscovery>(std::move(deps));
  }
  template <class T>
  T await(Future<T> f) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!f.isComplete() && std::chrono::steady_clock::now() < deadline) {
      loop.runUntil([&] { return f.isComplete(); }, std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(f.isComplete());
    return f.value();
  }
  // Waits until every probe started so far has its answer.
  // A probe may start the next one (a spawn, then a probe) until idle.
  void settleProbes() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    loop.runUntilIdle();
    while (http->finished < http->started && std::chrono::steady_clock::now() < deadline) {
      loop.runUntil([&] { return http->finished == http->started; }, std::chrono::milliseconds(2));
      loop.runUntilIdle();
    }
  }

  FakeLoop loop;
  TempDir home;
  FakeEnvironment env;
  FakeDaemon daemon;
  std::optional<int> recordedPort = daemon.port();
  std::shared_ptr<CountingTransport> http = std::make_shared<CountingTransport>();
  FakeRunner runner;
  std::vector<std::string> console;
};

TEST_F(DiscoveryTest, StatusDocumentChecks) {
  struct Case {
    const char* name;
    std::function<void(json::object&)> edit;
    LocalCliProbeState state;
    std::optional<std::string> detail;
  };
  const Case cases[] = {
      {"accepted", [](json::object&) {}, LocalCliProbeState::ready, std::nullopt},
      {"other computer", [](json::object& d) { d["computerId"] = "ffffffffffffffff"; }, LocalCliProbeState::notReady,
       "a daemon for a different computer"},
      {"no localWs", [](json::object& d) { d.erase("localWs"); }, LocalCliProbeState::notReady, "not a corvane status"},
      {"e2ee missing", [](json::object& d) { d["localWs"].as_object().erase("e2ee"); }, LocalCliProbeState::notReady,
       "protocol mismatch"},
      {"protocol 2", [](json::object& d) { d["localWs"].as_object()["protocolVersion"] = 2; },
       LocalCliProbeState::notReady, "protocol mismatch"},
      {"terminal protocol 2", [](json::object& d) { d["localWs"].as_object()["terminalProtocolVersion"] = 2; },
       LocalCliProbeState::notReady, "protocol mismatch"},
      {"relative path", [](json::object& d) { d["localWs"].as_object()["path"] = "ws"; }, LocalCliProbeState::notReady,
       "protocol mismatch"},
  };
  auto discovery = make();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = daemon.defaultStatus();
    c.edit(doc);
    daemon.setStatus(doc);
    auto p = await(discovery->probe());
    EXPECT_EQ(p.state, c.state);
    EXPECT_EQ(p.detail, c.detail);
    EXPECT_EQ(p.pid, 4321);
    EXPECT_EQ(p.version, "1.4.0");
  }
}

TEST_F(DiscoveryTest, EndpointFields) {
  auto doc = daemon.defaultStatus();
  doc.erase("connected");
  doc["signedIn"] = "yes";
  doc["discoveryReady"] = false;
  doc["machineId"] = "";
  doc["sessions"] = json::parse(R"([{"id":"a1","cwd":"/srv/app/"},{"id":"a2","cwd":"relative"}])");
  daemon.setStatus(doc);
  auto ep = await(make()->discover());
  ASSERT_TRUE(ep);
  EXPECT_EQ(ep->wsUri, "ws://127.0.0.1:" + std::to_string(daemon.port()) + "/ws");
  EXPECT_EQ(ep->computerId, daemon.options().computerId);
  EXPECT_TRUE(ep->connected);
  EXPECT_FALSE(ep->signedIn);
  EXPECT_TRUE(ep->discovering);
  EXPECT_FALSE(ep->machineId);
  ASSERT_EQ(ep->projects.size(), 1u);
  EXPECT_EQ(ep->projects.at("a1").cwd, "/srv/app");
  EXPECT_EQ(ep->projects.at("a1").name, "app");
}

TEST_F(DiscoveryTest, DownAndNotReadyAnswers) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::optional<std::string> expected;
    LocalCliProbeState state;
    std::string detail;
  };
  const Case cases[] = {
      {"no identity", [&] { env.unset("ADAPTER_COMPUTER_ID"); }, std::nullopt, LocalCliProbeState::down,
       "this computer has no Corvane identity yet"},
      {"expected another computer", [] {}, "ffffffffffffffff", LocalCliProbeState::down, "computer id mismatch"},
      {"no recorded port", [&] { recordedPort.reset(); }, std::nullopt, LocalCliProbeState::down,
       "the daemon has not recorded its port yet"},
      {"nothing listening", [&] { recordedPort = unusedLoopbackPort(); }, std::nullopt, LocalCliProbeState::down,
       "connection refused"},
      {"server error", [&] { daemon.setStatusHttpCode(500); }, std::nullopt, LocalCliProbeState::notReady,
       "http 500 from the control port"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env.set("ADAPTER_COMPUTER_ID", daemon.options().computerId);
    recordedPort = daemon.port();
    daemon.setStatusHttpCode(200);
    c.arrange();
    auto p = await(make()->probe(c.expected));
    EXPECT_EQ(p.state, c.state);
    EXPECT_EQ(p.detail, c.detail);
    EXPECT_EQ(p.toString(), std::string("LocalCliProbe(") + toString(c.state) + ": " + c.detail + ")");
  }
}

TEST(LocalAgentProjects, FolderRules) {
  FakeEnvironment env(std::map<std::string, std::string>{{"USERPROFILE", R"(C:\Users\ann)"}});
  struct Case {
    const char* cwd;
    std::optional<std::string> folder;
    std::string name;
  };
  const Case cases[] = {
      {R"(~\work\app)", R"(C:\Users\ann\work\app)", "app"},
      {"~", R"(C:\Users\ann)", "ann"},
      {R"(C:\)", R"(C:\)", R"(C:\)"},
      {R"(D:\code\proj\)", R"(D:\code\proj)", "proj"},
      {"D:/code/./x/../proj", R"(D:\code\proj)", "proj"},
      {R"(\\server\share\team)", R"(\\server\share\team)", "team"},
      {"relative\\folder", std::nullopt, ""},
      {"C:relative", std::nullopt, ""},
      {R"(C:\bad|name)", std::nullopt, ""},
      {"/home/ann/src/", "/home/ann/src", "src"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cwd);
    json::array sessions;
    sessions.push_back(json::object{{"id", "a"}, {"cwd", c.cwd}});
    auto projects = localAgentProjects(sessions, env);
    if (!c.folder) {
      EXPECT_TRUE(projects.empty());
      continue;
    }
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects.at("a").cwd, *c.folder);
    EXPECT_EQ(projects.at("a").name, c.name);
  }
  json::array odd = json::parse(R"([{"id":"","cwd":"C:\\x"},{"id":"b","cwd":"C:\\x\u0001"},7,{"id":"c","cwd":"C:\\one"},{"id":"c","cwd":"C:\\two"}])").as_array();
  auto projects = localAgentProjects(odd, env);
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_EQ(projects.at("c").cwd, R"(C:\two)");
  EXPECT_TRUE(localAgentProjects(json::value("nope"), env).empty());
  EXPECT_TRUE(localAgentProjects(json::array{json::object{{"id", "t"}, {"cwd", "~/x"}}}, FakeEnvironment()).empty());
}

TEST(SpawnSlot, SecondsTenToNineteen) {
  WallTime minute = FakeClock::defaultWallStart();
  for (int s = 0; s < 60; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(inSpawnSlot(minute + seconds(s)), s >= 10 && s < 20);
  }
  EXPECT_TRUE(inSpawnSlot(minute + 30s, 30, 4));
  EXPECT_FALSE(inSpawnSlot(minute + 32s, 30, 4));
}

TEST(RunCorvaneStart, ExitCodesAndMessages) {
  FakeLoop loop;
  struct Case {
    ProcessResult result;
    std::string failure;
  };
  const Case cases[] = {{{0, "", ""}, ""}, {{3, "out", "  boom \n"}, "boom"}, {{1, " said no ", "  \n"}, "said no"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    FakeRunner runner;
    runner.result = c.result;
    auto f = runCorvaneStart(runner);
    loop.runUntilIdle();
    ASSERT_EQ(runner.calls, (std::vector<std::vector<std::string>>{{"start"}}));
    if (c.failure.empty()) {
      EXPECT_FALSE(f.hasError());
      continue;
    }
    try {
      f.value();
      ADD_FAILURE();
    } catch (const ProcessFailure& e) {
      EXPECT_EQ(e.what(), c.failure);
      EXPECT_EQ(e.executable(), "corvane");
      EXPECT_EQ(e.exitCode(), std::optional<int>(c.result.exitCode));
    }
  }
}

TEST_F(DiscoveryTest, EnsureRunningStartsADownDaemonAndWaits) {
  int live = daemon.port();
  recordedPort = unusedLoopbackPort();
  runner.onRun = [&] { recordedPort = live; };
  auto f = make()->ensureRunning();
  settleProbes();
  ASSERT_EQ(runner.calls.size(), 1u);
  loop.advance(500ms);
  settleProbes();
  ASSERT_TRUE(f.isComplete());
  EXPECT_EQ(f.value().state, LocalCliProbeState::ready);
}

class SupervisionTest : public DiscoveryTest {
 protected:
  // Seconds 12 of a minute at the start: the first ticks fall outside the
  // spawn slot (seconds 10 to 19).
  SupervisionTest() : DiscoveryTest(FakeClock::defaultWallStart() + 12s) {}
  // Moves to the next tick exactly: going further would run the probes'
  // 400 ms time-outs while their real I/O is still under way.
  void tick() {
    Duration sinceStart = loop.now() - start_;
    loop.advance(5s - sinceStart % 5s);
    settleProbes();
  }
  MonoTime start_ = loop.now();
};

TEST_F(SupervisionTest, RestartsAfterTwoDownProbesInsideTheSpawnSlot) {
  int live = daemon.port();
  recordedPort = unusedLoopbackPort();
  runner.onRun = [&] { recordedPort = live; };
  int up = 0, projects = 0, signedOut = 0;
  std::vector<bool> online;
  auto discovery = make();
  Timer supervision = discovery->startSupervising({
      .onBackendOnline = [&](bool c) { online.push_back(c); },
      .onDaemonUp = [&](const LocalCliEndpoint&) { ++up; },
      .onSignedOut = [&] { ++signedOut; },
      .onProjects = [&](const LocalCliEndpoint&) { ++projects; },
      .checkSignedIn = [] { return Future<bool>::ready(false); },
  });
  // Ticks at seconds 17 (first down), 22 ... 07: down, but outside the slot.
  for (int t = 5; t < 60; t += 5) {
    SCOPED_TRACE(t);
    tick();
    EXPECT_TRUE(runner.calls.empty());
  }
  tick();  // seconds 12 of the next minute
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(signedOut, 1);
  loop.advance(500ms);
  settleProbes();
  EXPECT_EQ(up, 1);
  EXPECT_EQ(projects, 1);
  EXPECT_EQ(online, std::vector<bool>{true});
  tick();
  EXPECT_EQ(up, 1);  // told once per coming up
  EXPECT_EQ(projects, 2);
  EXPECT_EQ(online.size(), 1u);
  supervision.cancel();
}

TEST_F(SupervisionTest, SingleDownProbeAndOtherComputersNeverSpawn) {
  auto doc = daemon.defaultStatus();
  doc["computerId"] = "ffffffffffffffff";
  daemon.setStatus(doc);
  auto discovery = make();
  Timer supervision = discovery->startSupervising({});
  for (int i = 0; i < 24; ++i) tick();  // two minutes of not-ready answers
  EXPECT_TRUE(runner.calls.empty());
  recordedPort = unusedLoopbackPort();
  tick();  // one down probe, at seconds 17
  doc["computerId"] = daemon.options().computerId;
  daemon.setStatus(doc);
  recordedPort = daemon.port();
  tick();
  EXPECT_TRUE(runner.calls.empty());
}

TEST_F(SupervisionTest, FailedSpawnWaitsForItsBackoff) {
  recordedPort = unusedLoopbackPort();
  runner.result = {1, "", "cannot start"};
  auto discovery = make();
  Timer supervision = discovery->startSupervising({});
  for (int t = 5; t <= 60; t += 5) tick();  // spawn at seconds 12 fails: next spawn 2 s later
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(console.back(), "LocalCliDiscovery.startSupervising: spawn failed: cannot start");
  tick();  // seconds 17, past the 2 s wait and still in the slot
  EXPECT_EQ(runner.calls.size(), 2u);
  tick();  // seconds 22, outside the slot
  EXPECT_EQ(runner.calls.size(), 2u);
}

}  // namespace
}  // namespace corvane
