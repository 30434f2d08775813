#include "app/platform/folder_watcher.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/platform/file_system.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

std::size_t threadCount() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

struct FolderWatcherTest : ::testing::Test {
  std::string folder(const std::string& name) {
    const std::string path = dir / name;
    LocalFileSystem::instance().createDirectories(path);
    return path;
  }
  bool waitFor(const std::function<bool()>& done) { return loop.runUntil(done, std::chrono::seconds(10)); }

  FakeLoop loop;
  TempDir dir;
  InotifyFolderWatcher watcher;
  std::map<std::string, std::vector<std::string>> seen;  // folder -> created names
  std::vector<std::string> lost;

  std::unique_ptr<FolderWatch> watch(const std::string& path) {
    return watcher.watch(
        path,
        [this, path](const FolderEvent& e) {
          if (e.kind == FolderEvent::Kind::create) seen[path].push_back(baseName(e.path));
        },
        [this, path](std::string) { lost.push_back(path); });
  }
};

TEST_F(FolderWatcherTest, AllWatchesShareOneReader) {
  const std::size_t before = threadCount();
  std::vector<std::string> folders;
  std::vector<std::unique_ptr<FolderWatch>> watches;
  for (int i = 0; i < 5; ++i) {
    folders.push_back(folder("f" + std::to_string(i)));
    watches.push_back(watch(folders.back()));
  }
  EXPECT_LE(threadCount(), before + 1);
  for (const auto& f : folders) LocalFileSystem::instance().writeFile(joinPath(f, "new"), "x");
  ASSERT_TRUE(waitFor([&] { return seen.size() == folders.size(); }));
  for (const auto& f : folders) EXPECT_EQ(seen[f].front(), "new") << f;
}

TEST_F(FolderWatcherTest, AnEndedWatchLeavesTheOthersAndALostFolderReportsOnce) {
  const std::string a = folder("a");
  const std::string b = folder("b");
  const std::string c = folder("c");
  auto wa = watch(a);
  auto wb = watch(b);
  auto wc = watch(c);
  wa.reset();
  LocalFileSystem::instance().writeFile(joinPath(a, "ignored"), "x");
  std::filesystem::remove_all(c);
  LocalFileSystem::instance().writeFile(joinPath(b, "kept"), "x");
  ASSERT_TRUE(waitFor([&] { return seen.contains(b) && lost.size() == 1; }));
  loop.runUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_FALSE(seen.contains(a));
  EXPECT_EQ(lost, std::vector<std::string>{c});
  EXPECT_EQ(seen[b], std::vector<std::string>{"kept"});
}

TEST_F(FolderWatcherTest, AWatchOfAMissingFolderFails) {
  EXPECT_THROW(watch(dir / "missing"), FileSystemError);
  auto ok = watch(folder("present"));
  LocalFileSystem::instance().writeFile(dir / "present/file", "x");
  EXPECT_TRUE(waitFor([&] { return !seen.empty(); }));
}

}  // namespace
}  // namespace corvane
