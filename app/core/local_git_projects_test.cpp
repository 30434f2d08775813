#include "app/core/local_git_projects.h"

#include <gtest/gtest.h>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

TEST(CanonicalGitRemote, Forms) {
  struct Case {
    const char* address;
    std::optional<std::string> canonical;
  } cases[] = {
      {"git@github.com:Owner/App.git", "github.com/owner/app"},
      {"https://user:secret@GitHub.com/Owner/App/", "github.com/owner/app"},
      {"\"ssh://git@gitlab.example.com:2222/Team/App.GIT\"", "gitlab.example.com:2222/Team/App"},
      {"ssh://git@host:22/a/b", "host/a/b"},
      {"http://host:80/x", "host/x"},
      {"https://host:8443/x", "host:8443/x"},
      {"git://host/x.git", "host/x"},
      {"file:///srv/x", std::nullopt},
      {"https://host/", std::nullopt},
      {"/local/path", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(canonicalGitRemote(c.address), c.canonical) << c.address;
}

class FakeWatcher final : public FolderWatcher {
 public:
  struct Watched {
    std::function<void(const FolderEvent&)> onEvent;
    std::function<void(std::string)> onLost;
    bool alive = true;
  };
  struct Handle final : FolderWatch {
    explicit Handle(std::shared_ptr<Watched> w) : w_(std::move(w)) {}
    ~Handle() override { w_->alive = false; }
    std::shared_ptr<Watched> w_;
  };
  std::unique_ptr<FolderWatch> watch(const std::string& folder, std::function<void(const FolderEvent&)> onEvent,
                                     std::function<void(std::string)> onLost) override {
    if (refused.contains(folder)) throw FileSystemError("refused", folder, 28);
    auto w = std::make_shared<Watched>(Watched{std::move(onEvent), std::move(onLost)});
    watched[folder] = w;
    return std::make_unique<Handle>(w);
  }
  std::map<std::string, std::shared_ptr<Watched>> watched;
  std::set<std::string> refused;
};

struct LocalGitProjectsTest : ::testing::Test {
  FakeLoop loop;
  TempDir dir;
  LocalFileSystem& fs = LocalFileSystem::instance();
  FakeWatcher watcher;
  int changes = 0;
  LocalGitProjects projects{[this] { ++changes; }, fs, &watcher};

  // A checkout at `repo` on `branch`, its origin `url`.
  std::string checkout(const std::string& name, const std::string& head, const std::string& config) {
    const std::string repo = dir / name;
    fs.createDirectories(repo + "/.git");
    fs.createDirectories(repo + "/src/app");
    fs.writeFile(repo + "/.git/HEAD", head);
    fs.writeFile(repo + "/.git/config", config);
    return repo;
  }
};

FolderEvent modified(const std::string& path) {
  FolderEvent e;
  e.path = path;
  return e;
}

const char* kConfig =
    "[core]\n\tbare = false\n[remote \"origin\"]\n\turl = git@github.com:Ada/Shop.git\n"
    "[branch \"wild-otter\"]\n\tcorvane = placeholder\n";

TEST_F(LocalGitProjectsTest, ASubfolderOfACheckoutReadsItsRepositoryAndBranch) {
  const std::string repo = checkout("shop", "ref: refs/heads/main\n", kConfig);
  const std::string folder = repo + "/src/app";
  projects.read(folder);
  auto p = projects.projectOf(folder);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->name, "shop");
  EXPECT_EQ(p->cwd, folder);
  EXPECT_EQ(p->root, repo);
  EXPECT_EQ(p->remote, "github.com/ada/shop");
  EXPECT_EQ(p->branch, "main");
  EXPECT_FALSE(p->worktree);
  EXPECT_FALSE(p->branchPending);
  EXPECT_EQ(changes, 1);
  // The checkout's top and its git folder are watched.
  EXPECT_TRUE(watcher.watched.contains(repo));
  EXPECT_TRUE(watcher.watched.contains(repo + "/.git"));
}

TEST_F(LocalGitProjectsTest, DetachedHeadsPlaceholdersAndLinkedWorktrees) {
  const std::string repo = checkout("shop", "0123456789abcdef0123456789abcdef01234567\n", kConfig);
  projects.read(repo);
  EXPECT_EQ(projects.projectOf(repo)->branch, "Detached 0123456");

  // A linked worktree names its main checkout and reads its config there.
  fs.createDirectories(repo + "/.git/worktrees/otter");
  fs.writeFile(repo + "/.git/worktrees/otter/HEAD", "ref: refs/heads/wild-otter\n");
  fs.writeFile(repo + "/.git/worktrees/otter/commondir", "../..\n");
  const std::string linked = dir / "otter";
  fs.createDirectories(linked);
  fs.writeFile(linked + "/.git", "gitdir: " + repo + "/.git/worktrees/otter\n");
  projects.read(linked);
  auto p = projects.projectOf(linked);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->name, "shop");
  EXPECT_EQ(p->root, linked);
  EXPECT_TRUE(p->worktree);
  EXPECT_EQ(p->branch, "wild-otter");
  EXPECT_TRUE(p->branchPending);
}

TEST_F(LocalGitProjectsTest, FoldersWithoutAProjectAndRelativePaths) {
  projects.read(dir / "missing");
  EXPECT_FALSE(projects.projectOf(dir / "missing"));
  fs.createDirectories(dir / "plain");
  projects.read(dir / "plain");
  EXPECT_FALSE(projects.projectOf(dir / "plain"));
  projects.read("relative/shop");
  EXPECT_EQ(projects.size(), 2u);
  // A git file too large to be git's gives nothing.
  const std::string repo = checkout("big", std::string(70000, 'a'), kConfig);
  projects.read(repo);
  ASSERT_TRUE(projects.projectOf(repo));
  EXPECT_EQ(projects.projectOf(repo)->branch, std::nullopt);
  EXPECT_EQ(changes, 1);
}

TEST_F(LocalGitProjectsTest, ABranchSwitchIsReadAfterThePauseAndReadsAreKeptForAMinute) {
  const std::string repo = checkout("shop", "ref: refs/heads/main\n", kConfig);
  projects.read(repo);
  fs.writeFile(repo + "/.git/HEAD", "ref: refs/heads/fix\n");
  projects.read(repo);  // read a moment ago: kept
  EXPECT_EQ(projects.projectOf(repo)->branch, "main");
  // An index change does not matter; HEAD does, once after a burst.
  watcher.watched.at(repo + "/.git")->onEvent(modified(repo + "/.git/index"));
  loop.advance(std::chrono::milliseconds(200));
  EXPECT_EQ(changes, 1);
  for (int i = 0; i < 3; ++i) watcher.watched.at(repo + "/.git")->onEvent(modified(repo + "/.git/HEAD"));
  loop.advance(std::chrono::milliseconds(99));
  EXPECT_EQ(projects.projectOf(repo)->branch, "main");
  loop.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(projects.projectOf(repo)->branch, "fix");
  EXPECT_EQ(changes, 2);
  // A minute on, a read reads again.
  fs.writeFile(repo + "/.git/HEAD", "ref: refs/heads/later\n");
  loop.advance(std::chrono::seconds(60));
  projects.read(repo);
  EXPECT_EQ(projects.projectOf(repo)->branch, "later");
}

TEST_F(LocalGitProjectsTest, ALostOrRefusedWatchIsTriedAgainAfterAMinute) {
  const std::string repo = checkout("shop", "ref: refs/heads/main\n", kConfig);
  watcher.refused.insert(repo + "/.git");
  projects.read(repo);
  EXPECT_FALSE(watcher.watched.contains(repo + "/.git"));
  watcher.refused.clear();
  watcher.watched.at(repo)->onLost("gone");
  loop.advance(std::chrono::milliseconds(100));  // read again; both folders wait for their minute
  EXPECT_FALSE(watcher.watched.at(repo)->alive);
  EXPECT_FALSE(watcher.watched.contains(repo + "/.git"));
  loop.advance(std::chrono::seconds(60));
  projects.read(repo);
  EXPECT_TRUE(watcher.watched.at(repo)->alive);
  EXPECT_TRUE(watcher.watched.contains(repo + "/.git"));
}

TEST_F(LocalGitProjectsTest, TheOldestFolderGivesWayAtTheCap) {
  const std::string repo = checkout("shop", "ref: refs/heads/main\n", kConfig);
  projects.read(repo);
  for (std::size_t i = 1; i < LocalGitProjects::kMostEntries; ++i) projects.read(dir / ("none" + std::to_string(i)));
  EXPECT_TRUE(projects.projectOf(repo));
  projects.read(dir / "one-more");
  EXPECT_EQ(projects.size(), LocalGitProjects::kMostEntries);
  EXPECT_FALSE(projects.projectOf(repo));
  EXPECT_FALSE(watcher.watched.at(repo)->alive);
}

}  // namespace
}  // namespace corvane
