// A real git on a fake loop for tests: a private temporary home, no system
// configuration, a fixed author, and a repository folder `repo` in it.
#pragma once

#include <gtest/gtest.h>

#include "app/core/git_runner.h"
#include "ui/foundation/fake_loop.h"

namespace corvane::testing {

struct GitFixture : ::testing::Test {
  FakeLoop loop;
  TempDir dir;
  LocalFileSystem& fs = LocalFileSystem::instance();
  FakeEnvironment environment{{{"PATH", "/usr/bin:/bin"},
                               {"HOME", dir.path()},
                               {"GIT_CONFIG_NOSYSTEM", "1"},
                               {"GIT_AUTHOR_NAME", "T"},
                               {"GIT_AUTHOR_EMAIL", "t@example.com"},
                               {"GIT_COMMITTER_NAME", "T"},
                               {"GIT_COMMITTER_EMAIL", "t@example.com"}}};
  GitSetup setup{&ProcessLauncher::system(), &environment};
  std::string repo = dir / "repo";

  template <class T>
  T wait(Future<T> f) {
    EXPECT_TRUE(loop.runUntil([&] { return f.isComplete(); }));
    return f.value();
  }
  GitResult git(const std::string& in, std::vector<std::string> args) {
    return wait(runGit(setup, in, std::move(args), std::chrono::seconds(60)));
  }
  // `repo` on branch main with one commit of `file`.
  void makeRepo(const std::string& file = "README") {
    fs.createDirectories(parentPath(repo + "/" + file));
    ASSERT_EQ(git(repo, {"init", "-q", "-b", "main"}).code, 0);
    fs.writeFile(repo + "/" + file, "hello\n");
    git(repo, {"add", "."});
    ASSERT_EQ(git(repo, {"commit", "-q", "-m", "first"}).code, 0);
  }
};

}  // namespace corvane::testing
