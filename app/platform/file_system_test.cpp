#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/platform/file_system.h"

namespace corvane {
namespace {

unsigned modeOf(const std::string& p) {
  struct stat st{};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(LocalFileSystem, PrivateModesForFoldersAndFiles) {
  TempDir tmp;
  auto& fs = LocalFileSystem::instance();
  fs.createDirectories(tmp / "a/b");
  EXPECT_EQ(modeOf(tmp / "a"), 0700u);
  EXPECT_EQ(modeOf(tmp / "a/b"), 0700u);
  fs.replaceFile(tmp / "a/b/f", "x");
  fs.appendFile(tmp / "a/b/g", "y", false);
  EXPECT_EQ(modeOf(tmp / "a/b/f"), 0600u);
  EXPECT_EQ(modeOf(tmp / "a/b/g"), 0600u);
}

TEST(LocalFileSystem, ReplaceLeavesNoTemporaryFiles) {
  TempDir tmp;
  auto& fs = LocalFileSystem::instance();
  fs.replaceFile(tmp / "f", "one");
  fs.replaceFile(tmp / "f", "two");
  EXPECT_EQ(fs.readFile(tmp / "f"), "two");
  EXPECT_EQ(fs.list(tmp.path()), std::vector<std::string>{"f"});
}

TEST(LocalFileSystem, ReplaceFailureRemovesItsTemporaryFile) {
  TempDir tmp;
  auto& fs = LocalFileSystem::instance();
  fs.createDirectories(tmp / "target");  // rename over a folder fails
  EXPECT_THROW(fs.replaceFile(tmp / "target", "x"), FileSystemError);
  EXPECT_EQ(fs.list(tmp.path()), std::vector<std::string>{"target"});
}

TEST(LocalFileSystem, TypeOfDoesNotFollowLinks) {
  TempDir tmp;
  auto& fs = LocalFileSystem::instance();
  fs.writeFile(tmp / "f", "x");
  ASSERT_EQ(::symlink((tmp / "f").c_str(), (tmp / "l").c_str()), 0);
  EXPECT_EQ(fs.typeOf(tmp / "f"), EntryType::File);
  EXPECT_EQ(fs.typeOf(tmp / "l"), EntryType::Link);
  EXPECT_EQ(fs.typeOf(tmp / "missing"), EntryType::None);
  EXPECT_EQ(fs.typeOf(tmp.path()), EntryType::Directory);
}

TEST(LocalFileSystem, ReadLimitedRefusesLargerFiles) {
  TempDir tmp;
  auto& fs = LocalFileSystem::instance();
  fs.writeFile(tmp / "f", "12345");
  EXPECT_EQ(fs.readFileLimited(tmp / "f", 5), "12345");
  EXPECT_THROW(fs.readFileLimited(tmp / "f", 4), FileSystemError);
  EXPECT_EQ(fs.readFileLimited(tmp / "none", 4), std::nullopt);
}

TEST(LocalFileSystem, LockIsExclusivePerOpenFileAndAcrossProcesses) {
  TempDir tmp;
  auto& fs = LocalFileSystem::instance();
  auto first = fs.tryLock(tmp / "state.lock");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(fs.tryLock(tmp / "state.lock"), nullptr);  // second open file, same process
  pid_t child = ::fork();
  if (child == 0) {
    auto lock = LocalFileSystem::instance().tryLock(tmp / "state.lock");
    ::_exit(lock ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  first.reset();
  EXPECT_NE(fs.tryLock(tmp / "state.lock"), nullptr);
}

TEST(Paths, JoinParentBase) {
  EXPECT_EQ(joinPath("/a", "b"), "/a/b");
  EXPECT_EQ(joinPath("/a/", "/b"), "/a/b");
  EXPECT_EQ(parentPath("/a/b"), "/a");
  EXPECT_EQ(parentPath("/a"), "/");
  EXPECT_EQ(baseName("/a/b.log"), "b.log");
}

}  // namespace
}  // namespace corvane
