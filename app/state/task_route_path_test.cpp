#include "app/state/task_route_path.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(TaskRoutePath, FoldersAreJudgedAndNormalised) {
  struct Case {
    std::string path;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"/home/me/app", "/home/me/app"},
      {"/home/me//app/", "/home/me/app"},
      {"/home/me/./x/../app", "/home/me/app"},
      {"/", "/"},
      {"/..", "/"},
      {"C:\\work\\x", "C:\\work\\x"},
      {"C:/work/x", "C:\\work\\x"},
      {"C:/work\\x\\", "C:\\work\\x"},
      {"C:\\", "C:\\"},
      {"\\\\server\\share\\app", "\\\\server\\share\\app"},
      {"//server/share/app", "\\\\server\\share\\app"},
      {"work/x", std::nullopt},
      {"", std::nullopt},
      {"C:work", std::nullopt},
      {"\\work\\x", std::nullopt},  // root-relative under Windows rules, relative under POSIX
      {"~/app", std::nullopt},
      {"/home/me/corvanes/worktrees/app-1", std::nullopt},
      {"C:\\Users\\me\\corvanes\\worktrees\\app-1", std::nullopt},
      {"/home/me/app/.corvane/handoff", std::nullopt},
      {"/home/me/app/.corvane", std::nullopt},
      {"/home/me/app/x/../.corvane", std::nullopt},
      {"C:\\app\\.corvane\\x", std::nullopt},
      {"/home/me/.corvane-old/app", "/home/me/.corvane-old/app"},
      {"/home/me/session-monitor-2026-03-01", std::nullopt},
      {"C:\\tmp\\session-monitor-2026-03-01-2", std::nullopt},
      {"/" + std::string(4095, 'a'), "/" + std::string(4095, 'a')},
      {"/" + std::string(4096, 'a'), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(taskRouteFolder(c.path), c.expected) << c.path.substr(0, 60);
}

TEST(TaskRoutePath, Normalisers) {
  EXPECT_EQ(normalizePosixPath("a/./b/../c"), "a/c");
  EXPECT_EQ(normalizePosixPath(""), ".");
  EXPECT_EQ(normalizeWindowsPath("C:\\a\\..\\..\\b"), "C:\\b");
  EXPECT_TRUE(isWindowsAbsolutePath("d:/x"));
  EXPECT_FALSE(isWindowsAbsolutePath("/x"));
  EXPECT_FALSE(isWindowsAbsolutePath("\\\\\\x"));
}

}  // namespace
}  // namespace corvane
