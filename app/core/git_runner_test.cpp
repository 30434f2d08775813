#include "app/core/git_runner.h"

#include <gtest/gtest.h>

#include "app/platform/fake_process_launcher.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

struct GitRunnerTest : ::testing::Test {
  FakeLoop loop;
  FakeProcessLauncher launcher;
  FakeEnvironment environment{{{"PATH", "/usr/bin"}, {"GIT_DIR", "/elsewhere/.git"}, {"GIT_PREFIX", "x"}}};
  GitSetup setup{&launcher, &environment};

  Future<GitResult> git(std::vector<std::string> args) { return runGit(setup, "/repo", std::move(args)); }
  std::string failureOf(Future<GitResult> f) {
    loop.runUntilIdle();
    EXPECT_TRUE(f.isComplete());
    try {
      f.value();
    } catch (const RepositoryCloneException& e) {
      return e.what();
    }
    return "no failure";
  }
};

TEST_F(GitRunnerTest, GitRunsWithoutPromptsOrLocksAndWithoutTheUsersGitFolder) {
  launcher.script = [](const ProcessCommand&) { return FakeChild::finished(0, {"main", ""}, {"warning"}); };
  auto run = git({"status"});
  loop.runUntilIdle();
  const GitResult r = run.value();
  // Only one of the two line ends goes.
  EXPECT_EQ(r.output, "main\n");
  EXPECT_EQ(r.errorOutput, "warning\n");
  const ProcessCommand& c = launcher.started.at(0);
  EXPECT_EQ(c.executable, "git");
  EXPECT_EQ(c.arguments, (std::vector<std::string>{"--no-optional-locks", "-C", "/repo", "status"}));
  EXPECT_FALSE(c.inheritEnvironment);
  EXPECT_FALSE(c.environment.contains("GIT_DIR"));
  EXPECT_FALSE(c.environment.contains("GIT_PREFIX"));
  EXPECT_EQ(c.environment.at("PATH"), "/usr/bin");
  EXPECT_EQ(c.environment.at("GIT_TERMINAL_PROMPT"), "0");
  EXPECT_EQ(c.environment.at("GCM_INTERACTIVE"), "Never");
  EXPECT_EQ(c.environment.at("GIT_OPTIONAL_LOCKS"), "0");
}

TEST_F(GitRunnerTest, ANonZeroExitIsAResult) {
  launcher.script = [](const ProcessCommand&) { return FakeChild::finished(128, {}, {"fatal: not a git repository"}); };
  auto run = git({"rev-parse"});
  loop.runUntilIdle();
  EXPECT_EQ(run.value().code, 128);
  EXPECT_EQ(run.value().output, "");
}

TEST_F(GitRunnerTest, FailuresCarryTheirSentences) {
  launcher.script = [](const ProcessCommand& c) -> std::shared_ptr<FakeChild> {
    throw ProcessFailure(c.executable, c.arguments, "not found");
  };
  EXPECT_EQ(failureOf(git({"status"})), "Git could not start. Install Git, then retry.");

  launcher.script = [](const ProcessCommand&) { return FakeChild::finished(0, {std::string(kGitOutputLimit, 'r')}); };
  EXPECT_EQ(failureOf(git({"branch"})), "This repository has too many branches to read.");

  std::shared_ptr<FakeChild> slow = FakeChild::running();
  launcher.script = [&](const ProcessCommand&) { return slow; };
  auto run = git({"fetch"});
  loop.advance(std::chrono::milliseconds(3999));
  EXPECT_FALSE(run.isComplete());
  loop.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(failureOf(run), "Git took too long. Check this machine, then retry.");
  EXPECT_EQ(slow->kills, 1);
}

TEST_F(GitRunnerTest, TheErrorOutputKeepsItsLastPart) {
  launcher.script = [](const ProcessCommand&) {
    return FakeChild::finished(1, {}, {std::string(9000, 'a'), "the end"});
  };
  auto run = git({"push"});
  loop.runUntilIdle();
  const std::string& err = run.value().errorOutput;
  EXPECT_EQ(err.size(), kGitErrorTail);
  EXPECT_TRUE(err.ends_with("the end\n"));
}

TEST(ReserveDirectory, MakesANewFolderAndNeverReusesAnEntry) {
  LocalFileSystem& fs = LocalFileSystem::instance();
  TempDir dir;
  const std::string fresh = dir / "project";
  FolderCommandResult made = reserveDirectory(fs, fresh);
  EXPECT_EQ(made.exitCode, 0);
  EXPECT_TRUE(fs.isDirectory(fresh));
  EXPECT_EQ(fs.list(dir.path()), std::vector<std::string>{"project"});  // no temporary left

  FolderCommandResult again = reserveDirectory(fs, fresh);
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(again.stderrText, "File exists: " + fresh);

  const std::string file = dir / "notes";
  fs.writeFile(file, "keep");
  EXPECT_EQ(reserveDirectory(fs, file).stderrText, "File exists: " + file);
  EXPECT_EQ(fs.readFile(file), "keep");

  FolderCommandResult orphan = reserveDirectory(fs, dir / "missing/child");
  EXPECT_EQ(orphan.exitCode, 1);
  EXPECT_TRUE(orphan.stderrText.ends_with(": " + (dir / "missing/child"))) << orphan.stderrText;
}

}  // namespace
}  // namespace corvane
