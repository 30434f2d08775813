#include "app/core/git_worktree.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "app/core/git_test_support.h"

namespace corvane {
namespace {

// A real repository with one commit, and worktrees made beside it.
struct DiscardWorktreeTest : testing::GitFixture {
  void SetUp() override { makeRepo(); }
  std::string worktree(const std::string& name, bool marked) {
    const std::string folder = dir / name;
    EXPECT_EQ(git(repo, {"worktree", "add", "-q", "-b", name, "--", folder, "main"}).code, 0);
    if (marked) git(repo, {"config", "branch." + name + ".corvane", "created"});
    return folder;
  }
  bool branchExists(const std::string& name) {
    return git(repo, {"show-ref", "--verify", "--quiet", "refs/heads/" + name}).code == 0;
  }
};

TEST_F(DiscardWorktreeTest, AnUntouchedWorktreeGoesWithItsMarkedBranch) {
  const std::string folder = worktree("fix", true);
  EXPECT_TRUE(wait(discardPreparedWorktree(setup, folder, false)));
  EXPECT_FALSE(fs.exists(folder));
  EXPECT_FALSE(branchExists("fix"));
  EXPECT_NE(git(repo, {"config", "--get", "branch.fix.corvane"}).code, 0);
}

TEST_F(DiscardWorktreeTest, AnOpenedOrUnmarkedBranchStays) {
  const std::string opened = worktree("opened", true);
  EXPECT_TRUE(wait(discardPreparedWorktree(setup, opened, true)));
  EXPECT_FALSE(fs.exists(opened));
  EXPECT_TRUE(branchExists("opened"));

  const std::string unmarked = worktree("theirs", false);
  EXPECT_TRUE(wait(discardPreparedWorktree(setup, unmarked, false)));
  EXPECT_TRUE(branchExists("theirs"));
}

TEST_F(DiscardWorktreeTest, WorkDoneThereKeepsEverything) {
  const std::string committed = worktree("busy", true);
  fs.writeFile(committed + "/work.txt", "done\n");
  git(committed, {"add", "work.txt"});
  ASSERT_EQ(git(committed, {"commit", "-q", "-m", "work"}).code, 0);
  EXPECT_FALSE(wait(discardPreparedWorktree(setup, committed, false)));
  EXPECT_TRUE(fs.exists(committed + "/work.txt"));
  EXPECT_TRUE(branchExists("busy"));

  // Changed files make git refuse the removal.
  const std::string changed = worktree("dirty", false);
  fs.writeFile(changed + "/README", "changed\n");
  EXPECT_FALSE(wait(discardPreparedWorktree(setup, changed, false)));
  EXPECT_EQ(fs.readFile(changed + "/README"), "changed\n");
}

TEST_F(DiscardWorktreeTest, AMainCheckoutOrAMissingFolderIsNeverRemoved) {
  EXPECT_FALSE(wait(discardPreparedWorktree(setup, repo, false)));
  EXPECT_TRUE(fs.exists(repo + "/README"));
  EXPECT_FALSE(wait(discardPreparedWorktree(setup, dir / "nowhere", false)));
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(PlaceholderBranch, FreeNamesAfterSixteenTakenDraws) {
  // Every draw gives "amber-badger", which is taken: the 17th gets a number.
  auto first = [](std::size_t) { return std::size_t{0}; };
  EXPECT_EQ(placeholderBranch({}, first), "amber-badger");
  EXPECT_EQ(placeholderBranch({"refs/heads/amber-badger", "amber-badger-2"}, first), "amber-badger-3");
  const std::string drawn = placeholderBranch({});
  EXPECT_NE(drawn.find('-'), std::string::npos);
}

TEST(GitNames, PathsRefsAndBranchNames) {
  EXPECT_TRUE(validGitPath("/src/app"));
  EXPECT_FALSE(validGitPath("src/app"));
  EXPECT_FALSE(validGitPath("/src/a\tb"));
  EXPECT_FALSE(validGitPath("/" + std::string(4096, 'a')));
  EXPECT_TRUE(validGitRef("refs/remotes/origin/main"));
  EXPECT_FALSE(validGitRef("refs/tags/release"));
  EXPECT_FALSE(validGitRef("refs/heads/a b"));
  for (const char* pattern : {"refs/remotes/origin/a*", "refs/remotes/origin/main~3", "refs/heads/main@{1}",
                              "refs/heads/a..b", "refs/heads/a:b", "refs/heads/[x]"})
    EXPECT_FALSE(validGitRef(pattern)) << pattern;
  EXPECT_TRUE(plausibleBranchName("feature/x"));
  EXPECT_TRUE(plausibleBranchName(std::string(255, 'b')));
  for (const char* bad : {"-x", "", "a b", "a~b", "what?"}) EXPECT_FALSE(plausibleBranchName(bad)) << bad;
  EXPECT_FALSE(plausibleBranchName(std::string(256, 'b')));
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

struct PrepareGitProjectTest : DiscardWorktreeTest {
  std::string base = dir / "home/corvanes";
  std::string prepared(GitProjectChoice c) {
    c.gitFolder = c.gitFolder.empty() ? repo : c.gitFolder;
    c.baseFolder = base;
    return wait(prepareGitProject(setup, c));
  }
  std::string refusal(GitProjectChoice c) {
    c.gitFolder = c.gitFolder.empty() ? repo : c.gitFolder;
    c.baseFolder = base;
    auto f = prepareGitProject(setup, c);
    EXPECT_TRUE(loop.runUntil([&] { return f.isComplete(); }));
    try {
      f.value();
    } catch (const RepositoryCloneException& e) {
      return e.what();
    }
    return "prepared";
  }
};

TEST_F(PrepareGitProjectTest, ADefaultWorktreeGetsAMarkedPlaceholderBranchAndGoesAgainOnDiscard) {
  const std::string folder = prepared({.placeholder = true, .worktree = true});
  EXPECT_TRUE(folder.starts_with(base + "/worktrees/repo/")) << folder;
  EXPECT_TRUE(fs.exists(folder + "/README"));
  const std::string branch = git(folder, {"symbolic-ref", "--short", "HEAD"}).output;
  EXPECT_EQ(git(repo, {"config", "--get", "branch." + branch + ".corvane"}).output, "placeholder");
  EXPECT_TRUE(wait(discardPreparedWorktree(setup, folder, false)));
  EXPECT_FALSE(branchExists(branch));
}

TEST_F(PrepareGitProjectTest, NamedBranchesAndTheirFolders) {
  const std::string login = prepared({.branchName = "feature/login", .worktree = true});
  EXPECT_EQ(login, base + "/worktrees/repo/login");
  EXPECT_EQ(git(repo, {"config", "--get", "branch.feature/login.corvane"}).output, "created");
  fs.createDirectories(base + "/worktrees/repo/other");
  EXPECT_EQ(prepared({.branchName = "x/other", .worktree = true}), base + "/worktrees/repo/other-2");
  EXPECT_EQ(refusal({.branchName = "feature/login", .worktree = true}),
            "A branch named feature/login already exists. Choose another name.");
  EXPECT_EQ(refusal({.branchName = "feature/login", .existingBranch = true, .worktree = true}),
            "feature/login is checked out in another worktree. Turn Worktree off to open it there.");
  EXPECT_EQ(refusal({.branchName = "gone", .branchRef = "refs/heads/gone", .existingBranch = true, .worktree = true}),
            "That branch is no longer available. Choose another branch.");
  EXPECT_EQ(refusal({.branchName = "-bad", .worktree = true}), "Choose a Git project and branch.");
  EXPECT_EQ(worktreeFolderName("a/" + std::string(70, 'z')), std::string(64, 'z'));
  EXPECT_EQ(worktreeFolderName("x/..."), "worktree");
}

TEST_F(PrepareGitProjectTest, IncludedUntrackedFilesComeAlong) {
  fs.writeFile(repo + "/.gitignore", ".env\nsecrets/\nbuild/\n");
  fs.writeFile(repo + "/.worktreeinclude", ".env\nsecrets/\n");
  git(repo, {"add", ".gitignore", ".worktreeinclude"});
  git(repo, {"commit", "-q", "-m", "ignores"});
  fs.writeFile(repo + "/.env", "KEY=1\n");
  fs.createDirectories(repo + "/secrets");
  fs.writeFile(repo + "/secrets/token", "t\n");
  fs.createDirectories(repo + "/build");
  fs.writeFile(repo + "/build/out", "o\n");
  const std::string folder = prepared({.branchName = "copies", .worktree = true});
  EXPECT_EQ(fs.readFile(folder + "/.env"), "KEY=1\n");
  EXPECT_EQ(fs.readFile(folder + "/secrets/token"), "t\n");
  EXPECT_FALSE(fs.exists(folder + "/build"));
}

// A branch whose checkout puts a link where an included folder stands gets
// no copy through that link.
TEST_F(PrepareGitProjectTest, IncludedFilesNeverFollowALinkOfTheCheckout) {
  const std::string outside = dir / "outside";
  fs.createDirectories(outside);
  fs.writeFile(repo + "/.gitignore", "cfg/.env\n");
  fs.writeFile(repo + "/.worktreeinclude", "cfg/.env\n");
  git(repo, {"add", ".gitignore", ".worktreeinclude"});
  git(repo, {"commit", "-q", "-m", "ignores"});
  git(repo, {"checkout", "-q", "-b", "linked"});
  fs.writeFile(repo + "/.gitignore", "");
  std::filesystem::create_symlink(outside, repo + "/cfg");
  git(repo, {"add", ".gitignore", "cfg"});
  git(repo, {"commit", "-q", "-m", "link"});
  git(repo, {"checkout", "-q", "main"});
  fs.createDirectories(repo + "/cfg");
  fs.writeFile(repo + "/cfg/.env", "KEY=1\n");
  prepared({.branchName = "linked", .branchRef = "refs/heads/linked", .existingBranch = true, .worktree = true});
  EXPECT_FALSE(fs.exists(outside + "/.env"));
}

TEST_F(PrepareGitProjectTest, InPlaceBranchesAndTheirRefusals) {
  EXPECT_EQ(prepared({.branchName = "here"}), repo);
  EXPECT_EQ(git(repo, {"symbolic-ref", "--short", "HEAD"}).output, "here");
  EXPECT_EQ(refusal({.branchName = "here"}), "A branch named here already exists. Choose it instead.");
  // Already on it: kept even with changes.
  fs.writeFile(repo + "/README", "changed\n");
  EXPECT_EQ(prepared({.branchRef = "refs/heads/here"}), repo);
  EXPECT_EQ(refusal({.branchRef = "refs/heads/main"}),
            "This folder has uncommitted changes. Commit or stash them before switching branches, or turn Worktree on.");
  EXPECT_EQ(refusal({.branchRef = "refs/remotes/origin/main"}),
            "That branch is no longer available. Choose another branch.");
  EXPECT_EQ(refusal({.gitFolder = dir.path()}), "Choose a Git working folder.");
}

}  // namespace
}  // namespace corvane
