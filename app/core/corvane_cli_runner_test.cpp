#include "app/core/corvane_cli_runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/core/state_error.h"
#include "app/platform/fake_process_launcher.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

// Records the command lines and how each run ended.
class RecordingRunLogger final : public CliRunLogger {
 public:
  Future<ProcessResult> logProcessRun(std::string line, std::function<Future<ProcessResult>()> action) override {
    lines.push_back(line);
    return record(action());
  }
  Future<std::shared_ptr<ChildProcess>> logProcessStart(std::string line,
                                                        std::function<std::shared_ptr<ChildProcess>()> action) override {
    lines.push_back(line);
    return Future<std::shared_ptr<ChildProcess>>::ready(action());
  }
  Future<ProcessResult> record(Future<ProcessResult> f) {
    try {
      auto r = co_await f;
      ends.push_back("exit=" + std::to_string(r.exitCode));
      co_return r;
    } catch (const std::exception& e) {
      ends.push_back(std::string("error: ") + e.what());
      throw;
    }
  }
  std::vector<std::string> lines;
  std::vector<std::string> ends;
};

struct Home {
  TempDir dir;
  LocalFileSystem& fs = LocalFileSystem::instance();
  std::string root() const { return dir / ".corvane"; }
  std::string put(const std::string& rel, const std::string& text) {
    std::string p = joinPath(root(), rel);
    fs.createDirectories(parentPath(p));
    fs.writeFile(p, text);
    return p;
  }
  void managed() {
    std::string node = put("runtime/node", "");
    put("runtime/current-node", node + "\r\n");
    put("cli/current", "1.2.3\n");
    put("cli/1.2.3/cli.js", "");
  }
};

TEST(CorvaneCliRunner, ResolvesManagedThenLauncherThenPath) {
  struct Case {
    const char* name;
    bool managed;
    bool launcher;
    bool onPath;
    CorvaneCliSource source;
  } cases[] = {
      {"managed wins over the launcher", true, true, true, CorvaneCliSource::managed},
      {"launcher without managed copy", false, true, true, CorvaneCliSource::launcher},
      {"found along PATH", false, false, true, CorvaneCliSource::path},
      {"bare name when nothing is found", false, false, false, CorvaneCliSource::path},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Home home;
    TempDir bin;
    if (c.managed) home.managed();
    if (c.launcher) home.put("bin/corvane", "");
    if (c.onPath) home.fs.writeFile(bin / "corvane", "");
    FakeEnvironment env({{"HOME", home.dir.path()}, {"PATH", "relative/bin:" + bin.path()}});
    FakeProcessLauncher launcher;
    CorvaneCliRunner runner({.environment = &env, .launcher = &launcher});
    auto inv = runner.resolve({"auth", "status"});
    EXPECT_EQ(inv.source, c.source);
    std::vector<std::string> args{"auth", "status"};
    switch (c.source) {
      case CorvaneCliSource::managed:
        EXPECT_EQ(inv.executable, home.root() + "/runtime/node");
        args.insert(args.begin(), home.root() + "/cli/1.2.3/cli.js");
        break;
      case CorvaneCliSource::launcher:
        EXPECT_EQ(inv.executable, home.root() + "/bin/corvane");
        break;
      case CorvaneCliSource::path:
        EXPECT_EQ(inv.executable, c.onPath ? bin / "corvane" : "corvane");
        break;
    }
    EXPECT_EQ(inv.arguments, args);
    // The child's PATH starts with the launcher folder whether or not it exists.
    EXPECT_EQ(inv.environment.at("PATH"), home.root() + "/bin:relative/bin:" + bin.path());
  }
}

TEST(CorvaneCliRunner, ManagedCopyPointingOutsideItsFolderIsNotUsed) {
  Home home;
  TempDir elsewhere;
  home.fs.writeFile(elsewhere / "node", "");
  home.put("cli/current", "1.2.3");
  home.put("cli/1.2.3/cli.js", "");
  home.fs.createDirectories(home.root() + "/runtime");
  ASSERT_EQ(::symlink((elsewhere / "node").c_str(), (home.root() + "/runtime/node").c_str()), 0);
  struct Case {
    const char* name;
    std::string pointer;
  } cases[] = {
      {"directly", elsewhere / "node"},
      {"through a link", home.root() + "/runtime/node"},
      {"relative", "runtime/node"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    home.put("runtime/current-node", c.pointer);
    FakeEnvironment env({{"HOME", home.dir.path()}});
    FakeProcessLauncher launcher;
    CorvaneCliRunner runner({.environment = &env, .launcher = &launcher});
    EXPECT_EQ(runner.resolve({}).source, CorvaneCliSource::path);
  }
}

TEST(CorvaneCliRunner, PathSearchUnderWindowsRules) {
  auto exists = [](const std::string& p) { return p == "C:\\Tools\\corvane.exe" || p == "corvane.exe"; };
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::optional<std::string> found;
  } cases[] = {
      {"key spelled Path, quoted entry", {{"Path", "relative;\" C:\\Tools \";D:\\x"}}, "C:\\Tools\\corvane.exe"},
      {"relative entries are skipped", {{"PATH", ".;Tools;"}}, std::nullopt},
      {"no PATH at all", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(findCliOnPath(c.env, CliPathRules::windows(), exists), c.found);
  }
}

TEST(CorvaneCliRunner, CommandEnvironmentPrefixesPathOnly) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    CliPathRules rules;
    std::map<std::string, std::string> expected;
  } cases[] = {
      {"empty PATH", {{"PATH", ""}, {"LANG", "x"}}, CliPathRules::posix(), {{"PATH", "/h/bin"}, {"LANG", "x"}}},
      {"no PATH", {}, CliPathRules::posix(), {{"PATH", "/h/bin"}}},
      {"Windows key kept", {{"Path", "C:\\a"}}, CliPathRules::windows(), {{"Path", "/h/bin;C:\\a"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cliCommandEnvironment(c.env, "/h/bin", c.rules), c.expected);
  }
}

TEST(CorvaneCliRunner, RunOutlivingTheTimeoutFailsAndStopsTheTool) {
  FakeLoop loop;
  Home home;
  home.managed();
  FakeEnvironment env({{"HOME", home.dir.path()}});
  FakeProcessLauncher launcher;
  launcher.script = [](const ProcessCommand&) { return FakeChild::running(false); };
  RecordingRunLogger logger;
  CorvaneCliRunner runner({.environment = &env, .launcher = &launcher, .runLogger = &logger});
  auto run = runner.run({"auth", "status", "--json"});
  loop.advance(30s);
  ASSERT_TRUE(run.hasError());
  try {
    std::rethrow_exception(run.error());
  } catch (const ProcessFailure& e) {
    EXPECT_STREQ(e.what(), "did not finish within 30s");
    EXPECT_EQ(e.executable(), "corvane");
    EXPECT_EQ(e.arguments(), (std::vector<std::string>{"auth", "status", "--json"}));
  }
  // The log shows what was asked for, not the resolved entry script.
  EXPECT_EQ(logger.lines, std::vector<std::string>{"corvane auth status --json"});
  EXPECT_EQ(logger.ends, std::vector<std::string>{"error: did not finish within 30s"});
  auto& child = *launcher.children[0];
  EXPECT_EQ(child.terminations, 1);
  loop.advance(1s);
  EXPECT_EQ(child.kills, 1);
}

TEST(CorvaneCliRunner, RunAndStartHandTheInvocationToTheLauncher) {
  FakeLoop loop;
  Home home;
  FakeEnvironment env({{"HOME", home.dir.path()}, {"PATH", "/usr/bin"}});
  FakeProcessLauncher launcher;
  launcher.script = [](const ProcessCommand&) { return FakeChild::finished(2, {"out"}, {"err"}); };
  CorvaneCliRunner runner({.environment = &env, .launcher = &launcher});
  auto run = runner.run({"logs"});
  loop.runUntilIdle();
  ASSERT_TRUE(run.isComplete());
  EXPECT_EQ(run.value().exitCode, 2);
  EXPECT_EQ(run.value().stdoutText, "out\n");
  EXPECT_EQ(run.value().stderrText, "err\n");
  auto started = runner.start({"start"});
  loop.runUntilIdle();
  ASSERT_TRUE(started.isComplete());
  ASSERT_EQ(launcher.started.size(), 2u);
  EXPECT_EQ(launcher.started[1].arguments, std::vector<std::string>{"start"});
  EXPECT_EQ(launcher.started[1].environment.at("PATH"), home.root() + "/bin:/usr/bin");
  EXPECT_FALSE(launcher.started[1].workingDirectory);
}

TEST(CorvaneCliRunner, RefusesTheRealToolUnderTheTestRunner) {
  FakeLoop loop;
  Home home;
  ::setenv("CORVANE_UNDER_TEST", "1", 1);
  FakeEnvironment env({{"HOME", home.dir.path()}});
  CorvaneCliRunner runner({.environment = &env});
  auto run = runner.run({"auth", "status"});
  auto started = runner.start({"login"});
  loop.runUntilIdle();
  EXPECT_TRUE(run.hasError());
  EXPECT_TRUE(started.hasError());
  EXPECT_THROW(std::rethrow_exception(run.error()), ProcessFailure);
  EXPECT_THROW(std::rethrow_exception(started.error()), ProcessFailure);
}

TEST(CorvaneCliRunner, NoHomeFolderIsAStateError) {
  FakeEnvironment env;
  try {
    CorvaneCliRunner runner({.environment = &env});
    FAIL();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "Could not resolve the current user home directory");
  }
}

}  // namespace
}  // namespace corvane
