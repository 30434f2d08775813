#include "app/update/windows_install_layout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/update/update_test_support.h"

namespace corvane {
namespace {

using namespace update_test;

TEST(WindowsInstallLayout, VersionFolderNames) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {
      {"1.4.13", true},        {"1.4.13-beta.2", true}, {"", false},         {".", false},
      {"a..b", false},         {"1.4.13.", false},      {"1.4.13 ", false},  {"LPT\xC2\xB9", false},
      {"COM1.txt", false},     {"nul", false},          {"CON.1", false},    {"conout$", false},
      {"a:b", false},          {"a/b", false},          {"a\\b", false},     {"a*b", false},
      {"tab\there", false},    {"c1\xC2\x85", false},   {"COM10", true},     {"console", true},
  };
  for (const Case& c : cases) EXPECT_EQ(validVersionFolder(c.name), c.valid) << c.name;
}

TEST(WindowsInstallLayout, PackageVersionsAndComparison) {
  struct Case {
    const char* version;
    bool package;
  } versions[] = {{"1.4.13", true}, {"1.4.13-beta.2", true}, {"1.4.13+432", false}, {"v1.4.13", false},
                  {"1.4", false},   {"1.4.13-", false},      {"1.4.13-a..b", false}};
  for (const Case& c : versions) EXPECT_EQ(windowsPackageVersion(c.version), c.package) << c.version;

  struct Order {
    const char* a;
    const char* b;
    bool greater;
  } orders[] = {{"1.4.14", "1.4.13", true},
                {"1.4.13", "1.4.13", false},
                {"1.4.13-beta.1", "1.4.12", true},
                {"1.4.13-beta.1", "1.4.13", false},
                {"1.10.0", "1.9.99", true},
                {"99999999999999999999999.0.0", "99999999999999999999998.0.0", true},
                {"1.4", "1.3.0", false},
                {"2.0.0", "x", false}};
  for (const Order& o : orders) EXPECT_EQ(windowsVersionGt(o.a, o.b), o.greater) << o.a << " > " << o.b;
}

TEST(WindowsInstallLayout, PointerReading) {
  TempDir dir;
  auto& fs = LocalInstallFileSystem::instance();
  struct Case {
    const char* bytes;
    std::optional<std::string> read;
  } cases[] = {
      {"\xEF\xBB\xBF 1.4.13 \r\nsecond\r\n", "1.4.13"},
      {"1.4.13", "1.4.13"},
      {"..\\x\r\n", std::nullopt},
      {"CON.1\r\n", std::nullopt},
      {"   \r\n", std::nullopt},
      {"1.4.\xFF\r\n", std::nullopt},
  };
  for (const Case& c : cases) {
    writeText(dir / "current", c.bytes);
    EXPECT_EQ(readInstallPointer(dir / "current", fs), c.read) << c.bytes;
  }
  ASSERT_EQ(::symlink((dir / "current").c_str(), (dir / "linked").c_str()), 0);
  writeText(dir / "current", "1.4.13\r\n");
  EXPECT_EQ(readInstallPointer(dir / "linked", fs), std::nullopt);
  EXPECT_EQ(readInstallPointer(dir / "missing", fs), std::nullopt);
}

TEST(WindowsInstallLayout, PointerWritesAreAtomicAndLeaveNoTemporaryFile) {
  TempDir dir;
  HookedInstallFileSystem fs;
  writePointer(dir / "current", "1.4.13", fs);
  EXPECT_EQ(readText(dir / "current"), "1.4.13\r\n");
  EXPECT_EQ(fs.list(dir.path()), std::vector<std::string>{"current"});

  EXPECT_THROW(writePointer(dir / "current", "..\\x", fs), FileSystemError);
  fs.before = [](const std::string& op, const std::string& path) {
    if (op == "rename") throw injected(path);
  };
  EXPECT_THROW(writePointer(dir / "current", "1.4.14", fs), FileSystemError);
  EXPECT_EQ(readText(dir / "current"), "1.4.13\r\n");
  EXPECT_EQ(fs.list(dir.path()), std::vector<std::string>{"current"});

  // Every temporary name taken: the write gives up after eight.
  fs.before = [](const std::string& op, const std::string& path) {
    if (op == "createExclusive") {
      writeText(path, "someone else");
      throw FileSystemError("exists", path, EEXIST);
    }
  };
  try {
    writePointer(dir / "previous", "1.4.13", fs);
    FAIL() << "no failure";
  } catch (const FileSystemError& e) {
    EXPECT_STREQ(e.what(), "could not reserve a pointer temporary file");
  }
  EXPECT_EQ(fs.list(dir.path()).size(), 9u);
}

TEST(WindowsInstallLayout, InstallRootOfAnExecutable) {
  TempDir dir;
  auto& fs = LocalInstallFileSystem::instance();
  const std::string root = dir / "Corvane";
  makeInstall(root, "1.4.13");
  const std::string exe = root + "/app/1.4.13/corvane-desktop.exe";
  EXPECT_EQ(windowsInstallRootOf(exe, fs), root);
  EXPECT_EQ(windowsInstallRootOf(root + "/APP/1.4.13/Corvane-Desktop.EXE", fs), std::nullopt);  // no such folder here

  LocalFileSystem::instance().createDirectories(dir / "Other/App/1.4.13");
  writeText(dir / "Other/Corvane.exe", "x");
  EXPECT_EQ(windowsInstallRootOf(dir / "Other/App/1.4.13/CORVANE-DESKTOP.exe", fs), dir / "Other");
  EXPECT_EQ(windowsInstallRootOf(root + "/app/1.4.13/corvane.exe", fs), std::nullopt);
  EXPECT_EQ(windowsInstallRootOf(root + "/app/CON/corvane-desktop.exe", fs), std::nullopt);

  // app as a junction (a link here) elsewhere.
  LocalFileSystem::instance().createDirectories(dir / "Linked");
  writeText(dir / "Linked/Corvane.exe", "x");
  ASSERT_EQ(::symlink((root + "/app").c_str(), (dir / "Linked/app").c_str()), 0);
  EXPECT_EQ(windowsInstallRootOf(dir / "Linked/app/1.4.13/corvane-desktop.exe", fs), std::nullopt);

  fs.removeFile(root + "/Corvane.exe");
  EXPECT_EQ(windowsInstallRootOf(exe, fs), std::nullopt);
}

TEST(WindowsInstallLayout, DeletingATreeLeavesLinkTargetsAlone) {
  TempDir dir;
  auto& fs = LocalInstallFileSystem::instance();
  LocalFileSystem::instance().createDirectories(dir / "tree/sub");
  LocalFileSystem::instance().createDirectories(dir / "elsewhere");
  writeText(dir / "tree/sub/a", "a");
  writeText(dir / "elsewhere/keep", "keep");
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "tree/sub/junction").c_str()), 0);
  deleteTreeNoFollow(dir / "tree", fs);
  EXPECT_FALSE(fs.existsNoFollow(dir / "tree"));
  EXPECT_EQ(readText(dir / "elsewhere/keep"), "keep");
  deleteTreeNoFollow(dir / "tree", fs);  // missing: nothing to do
}

}  // namespace
}  // namespace corvane
