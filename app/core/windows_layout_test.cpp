#include "app/core/windows_layout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/core/home_dir.h"

namespace corvane {
namespace {

TEST(WindowsLayout, PointerReadsTheFirstTrimmedLine) {
  TempDir dir;
  auto& fs = LocalFileSystem::instance();
  struct Case {
    const char* name;
    std::string content;
    std::optional<std::string> expected;
  } cases[] = {
      {"byte-order mark and CR LF", "\xEF\xBB\xBF 1.4.13\r\nmore\n", "1.4.13"},
      {"lone CR ends the line", "a\rb", "a"},
      {"only white space", " \t\r\n  \n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs.writeFile(dir / "p", c.content);
    EXPECT_EQ(windows_layout::readPointer(dir / "p", fs), c.expected);
  }
  EXPECT_EQ(windows_layout::readPointer(dir / "missing", fs), std::nullopt);
}

TEST(WindowsLayout, SingleSegment) {
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {{"1.2.3", true},  {"", false},    {".", false},   {"a..b", false},
               {"a/b", false},   {"a\\b", false}, {"c:", false},  {std::string("a\0b", 3), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(windows_layout::isSingleSegment(c.name), c.ok);
  }
}

TEST(HomeDir, VariablesInOrder) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    bool windows;
    std::optional<std::string> home;
  } cases[] = {
      {"USERPROFILE first", {{"USERPROFILE", "C:\\u"}, {"HOME", "/h"}}, true, "C:\\u"},
      {"drive and path", {{"USERPROFILE", ""}, {"HOMEDRIVE", "C:"}, {"HOMEPATH", "\\u"}}, true, "C:\\u"},
      {"drive without path falls to HOME", {{"HOMEDRIVE", "C:"}, {"HOME", "/h"}}, true, "/h"},
      {"posix ignores USERPROFILE", {{"USERPROFILE", "C:\\u"}, {"HOME", "/h"}}, false, "/h"},
      {"empty HOME", {{"HOME", ""}}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(maybeHomeDir(FakeEnvironment(c.env), c.windows), c.home);
  }
}

TEST(WindowsLayout, InstalledTerminalHost) {
  struct Case {
    const char* what;
    std::string pointer;
    bool linkOutside;
    std::optional<std::string> version;
  } cases[] = {
      {"installed", "0.3.1\r\n", false, "0.3.1"},
      {"not a dotted number", "0.3.1-beta", false, std::nullopt},
      {"names another folder", "..", false, std::nullopt},
      {"executable links outside", "0.3.1", true, std::nullopt},
      {"no pointer", "", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    auto& fs = LocalFileSystem::instance();
    fs.createDirectories(dir / "runtime/pty/0.3.1");
    if (!c.pointer.empty()) fs.writeFile(dir / "runtime/pty/current-pty", c.pointer);
    if (c.linkOutside) {
      fs.writeFile(dir / "elsewhere.exe", "x");
      ASSERT_EQ(::symlink((dir / "elsewhere.exe").c_str(), (dir / "runtime/pty/0.3.1/corvane-pty.exe").c_str()), 0);
    } else {
      fs.writeFile(dir / "runtime/pty/0.3.1/corvane-pty.exe", "x");
    }
    auto host = windows_layout::installedTerminalHost(dir.path(), fs);
    EXPECT_EQ(host ? std::optional<std::string>(host->version) : std::nullopt, c.version);
    if (host) {
      EXPECT_EQ(host->path, dir / "runtime/pty/0.3.1/corvane-pty.exe");
    }
  }
}

}  // namespace
}  // namespace corvane
