#include "app/update/update_archive.h"

#include <gtest/gtest.h>

#include "app/update/update_test_support.h"

namespace corvane {
namespace {

using namespace update_test;

std::vector<ZipEntry> withEntry(std::vector<ZipEntry> entries, ZipEntry extra) {
  entries.push_back(std::move(extra));
  return entries;
}

std::vector<ZipEntry> without(std::vector<ZipEntry> entries, const std::string& name) {
  std::erase_if(entries, [&](const ZipEntry& e) { return e.name == name; });
  return entries;
}

std::vector<ZipEntry> replacing(std::vector<ZipEntry> entries, const std::string& name, std::string data) {
  for (ZipEntry& e : entries) {
    if (e.name == name) e.data = std::move(data);
  }
  return entries;
}

TEST(UpdateArchive, RefusesEveryShapeButTheOneAllowed) {
  const std::string v = "1.4.13";
  const auto good = goodArchive(v);
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    std::string error;
  } cases[] = {
      {"backslash", withEntry(good, {"app\\1.4.13\\x.dll", "x"}),
       "the update has a noncanonical Windows path: app\\1.4.13\\x.dll"},
      {"dot-dot", withEntry(good, {"app/1.4.13/../../evil.dll", "x"}),
       "the update holds a file outside its folder or a link: app/1.4.13/../../evil.dll"},
      {"absolute", withEntry(good, {"/etc/evil", "x"}), "the update holds a file outside its folder or a link: /etc/evil"},
      {"device name", withEntry(good, {"app/1.4.13/aux.dll", "x"}),
       "the update holds a file outside its folder or a link: app/1.4.13/aux.dll"},
      {"drive letter", withEntry(good, {"app/1.4.13/C:evil", "x"}),
       "the update holds a file outside its folder or a link: app/1.4.13/C:evil"},
      {"empty segment", withEntry(good, {"app/1.4.13//x", "x"}),
       "the update holds a file outside its folder or a link: app/1.4.13//x"},
      {"link", withEntry(good, {"app/1.4.13/link.dll", "/etc/passwd", false, true}),
       "the update holds a file outside its folder or a link: app/1.4.13/link.dll"},
      {"started marker", withEntry(good, {"app/1.4.13/sub/.STARTED", "x"}),
       "the update contains an inherited .started marker"},
      {"other version", withEntry(good, {"app/1.4.12/x", "x"}), "the update holds a file outside its folder: app/1.4.12/x"},
      {"top-level file", withEntry(good, {"readme.txt", "x"}), "the update holds a file outside its folder: readme.txt"},
      {"app as a file", withEntry(without(good, "app/"), {"app", "x"}), "the update holds a file outside its folder: app"},
      {"case alias", withEntry(withEntry(good, {"app/1.4.13/Lib/", "", true}), {"app/1.4.13/lib/x.dll", "x"}),
       "the update has case-aliased paths: app/1.4.13/lib/x.dll"},
      {"file under a file", withEntry(good, {"app/1.4.13/data/app.so/x", "x"}),
       "the update has a file/directory collision"},
      {"current names another version", replacing(good, "current", "1.4.12\r\n"),
       "the update is for \"1.4.12\", not 1.4.13"},
      {"two current lines", replacing(good, "current", "1.4.13\r\n1.4.14\r\n"),
       "the update has more than one current line"},
      {"no current", without(good, "current"), "the update has no current"},
      {"no launcher", without(good, "Corvane.exe"), "the update has no Corvane.exe"},
      {"no icon", without(good, "Corvane.ico"), "the update has no Corvane.ico"},
      {"no desktop program", without(good, "app/1.4.13/corvane-desktop.exe"), "the update has no corvane-desktop.exe"},
      {"too large", withEntry(good, {"app/1.4.13/big.bin", std::string(5000, 'x')}),
       "the update holds an entry larger than allowed: app/1.4.13/big.bin"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    LocalFileSystem::instance().writeFile(dir / "u.zip", buildZip(c.entries));
    LocalFileSystem::instance().createDirectories(dir / "attempt");
    auto& fs = LocalInstallFileSystem::instance();
    EXPECT_EQ(extractUpdate(dir / "u.zip", dir / "attempt", v, fs, {.maxEntryBytes = 4096, .maxTotalBytes = 1 << 20}),
              c.error)
        << c.what;
    EXPECT_TRUE(fs.list(dir / "attempt").empty()) << c.what << ": something was written";
  }
}

TEST(UpdateArchive, RefusesARepeatedPath) {
  // libzip itself refuses two entries of one name; a file and a folder of
  // one path reach the check.
  TempDir dir;
  LocalFileSystem::instance().writeFile(
      dir / "u.zip", buildZip(withEntry(goodArchive("1.4.13"), {"app/1.4.13/data/app.so/", "", true})));
  LocalFileSystem::instance().createDirectories(dir / "attempt");
  EXPECT_EQ(extractUpdate(dir / "u.zip", dir / "attempt", "1.4.13", LocalInstallFileSystem::instance()),
            "the update repeats a path: app/1.4.13/data/app.so/");
}

TEST(UpdateArchive, UnpacksAGoodArchiveIntoTheAttempt) {
  TempDir dir;
  LocalFileSystem::instance().writeFile(dir / "u.zip", buildZip(goodArchive("1.4.13")));
  LocalFileSystem::instance().createDirectories(dir / "attempt");
  auto& fs = LocalInstallFileSystem::instance();
  ASSERT_EQ(extractUpdate(dir / "u.zip", dir / "attempt", "1.4.13", fs), std::nullopt);
  EXPECT_EQ(readText(dir / "attempt/Corvane.exe.new"), "launcher-1.4.13");
  EXPECT_EQ(readText(dir / "attempt/Corvane.ico.new"), "icon-1.4.13");
  EXPECT_EQ(readText(dir / "attempt/app/1.4.13.staging/corvane-desktop.exe"), "desktop-1.4.13");
  EXPECT_EQ(readText(dir / "attempt/app/1.4.13.staging/data/app.so"), "code");
  EXPECT_FALSE(fs.existsNoFollow(dir / "attempt/current"));

  // Nothing is overwritten: a second run into the same attempt stops.
  EXPECT_EQ(extractUpdate(dir / "u.zip", dir / "attempt", "1.4.13", fs),
            "the update output already exists: " + (dir / "attempt/Corvane.exe.new"));
}

TEST(UpdateArchive, DamagedArchivesAndMissingAttemptFolders) {
  TempDir dir;
  auto& fs = LocalInstallFileSystem::instance();
  LocalFileSystem::instance().writeFile(dir / "bad.zip", "not a zip at all");
  LocalFileSystem::instance().createDirectories(dir / "attempt");
  auto error = extractUpdate(dir / "bad.zip", dir / "attempt", "1.4.13", fs);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->rfind("the update is not a readable zip: ", 0), 0u) << *error;

  LocalFileSystem::instance().writeFile(dir / "u.zip", buildZip(goodArchive("1.4.13")));
  EXPECT_EQ(extractUpdate(dir / "u.zip", dir / "missing", "1.4.13", fs), "the staging root is not an ordinary directory");
}

}  // namespace
}  // namespace corvane
