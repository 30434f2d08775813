#include "app/update/windows_update_swap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/update/update_test_support.h"
#include "app/update/windows_install_layout.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace update_test;

template <class T>
T await(FakeLoop& loop, Future<T> f) {
  EXPECT_TRUE(loop.runUntil([&] { return f.isComplete(); }));
  return f.value();
}

void awaitVoid(FakeLoop& loop, Future<void> f) {
  EXPECT_TRUE(loop.runUntil([&] { return f.isComplete(); }));
  f.value();
}

struct SwapFixture {
  FakeLoop loop;
  TempDir dir;
  std::string root = dir / "Corvane";
  std::string zip = dir / "u.zip";
  HookedInstallFileSystem fs;
  std::vector<std::vector<std::string>> started;

  explicit SwapFixture(const std::string& running = "1.4.12") {
    makeInstall(root, running);
    LocalFileSystem::instance().writeFile(zip, buildZip(goodArchive("1.4.13")));
  }
  std::unique_ptr<WindowsUpdateSwap> swap(WindowsUpdateSwap::Operations ops = {}) {
    if (!ops.startDetached) {
      ops.startDetached = [this](const std::string& program, const std::vector<std::string>& args) {
        std::vector<std::string> call{program};
        call.insert(call.end(), args.begin(), args.end());
        started.push_back(call);
      };
    }
    return std::make_unique<WindowsUpdateSwap>(root, fs, std::move(ops));
  }
  std::optional<std::string> stage(WindowsUpdateSwap& s, const std::string& version = "1.4.13") {
    return await(loop, s.stage(version, zip));
  }
  std::vector<std::string> appEntries() {
    auto names = fs.list(root + "/app");
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST(WindowsUpdateSwap, StagingRefusalsLeaveNoAttemptFolder) {
  struct Case {
    const char* what;
    std::function<void(SwapFixture&)> arrange;
    std::string version;
    std::string error;
  } cases[] = {
      {"not a package version", nullptr, "1.4.13+1", "\"1.4.13+1\" is not a Windows package version"},
      {"same version", nullptr, "1.4.12", "Corvane 1.4.12 is already the one in use"},
      {"older version", nullptr, "1.4.11", "Corvane 1.4.11 is not newer than 1.4.12"},
      {"no current", [](SwapFixture& f) { f.fs.removeFile(f.root + "/current"); }, "1.4.13",
       "the current Corvane install is not usable"},
      {"no launcher", [](SwapFixture& f) { f.fs.removeFile(f.root + "/Corvane.exe"); }, "1.4.13",
       "the current Corvane install is not usable"},
      {"target exists as a link",
       [](SwapFixture& f) { ASSERT_EQ(::symlink("/tmp", (f.root + "/app/1.4.13").c_str()), 0); }, "1.4.13",
       "app/1.4.13 already exists"},
      {"archive for another version",
       [](SwapFixture& f) { LocalFileSystem::instance().writeFile(f.zip, buildZip(goodArchive("1.4.14"))); }, "1.4.13",
       "the update holds a file outside its folder: app/1.4.14/"},
  };
  for (const Case& c : cases) {
    SwapFixture f;
    if (c.arrange) c.arrange(f);
    const auto before = f.appEntries();
    auto swap = f.swap();
    EXPECT_EQ(f.stage(*swap, c.version), c.error) << c.what;
    EXPECT_EQ(f.appEntries(), before) << c.what;
    EXPECT_EQ(swap->stagedFolder(), std::nullopt) << c.what;
  }
}

TEST(WindowsUpdateSwap, ARunningVersionReplacedWhileUnpackingStopsTheStaging) {
  SwapFixture f;
  WindowsUpdateSwap::Operations ops;
  ops.unpack = [&f](std::string archive, std::string attempt, std::string version) {
    auto error = extractUpdate(archive, attempt, version, f.fs);
    f.fs.removeFile(f.root + "/app/1.4.12/corvane-desktop.exe");
    writeText(f.root + "/app/1.4.12/corvane-desktop.exe", "replaced by a longer file");
    return Future<std::optional<std::string>>::ready(error);
  };
  auto swap = f.swap(std::move(ops));
  EXPECT_EQ(f.stage(*swap), "the current version changed while staging");
  EXPECT_EQ(f.appEntries(), std::vector<std::string>{"1.4.12"});
}

TEST(WindowsUpdateSwap, StageCommitAndRelaunch) {
  SwapFixture f;
  auto swap = f.swap();
  ASSERT_EQ(f.stage(*swap), std::nullopt);
  EXPECT_EQ(f.stage(*swap), "an update is already staged");
  ASSERT_TRUE(swap->stagedFolder());
  EXPECT_EQ(readText(*swap->stagedFolder() + "/corvane-desktop.exe"), "desktop-1.4.13");
  EXPECT_EQ(readText(*swap->stagedLauncher()), "launcher-1.4.13");
  EXPECT_EQ(readText(f.root + "/current"), "1.4.12\r\n");  // staging changes nothing in use

  EXPECT_EQ(swap->commit("1.4.14"), "nothing is staged for 1.4.14");
  EXPECT_FALSE(swap->installChanged());
  ASSERT_EQ(swap->commit("1.4.13"), std::nullopt);
  EXPECT_TRUE(swap->installChanged());
  EXPECT_EQ(readText(f.root + "/current"), "1.4.13\r\n");
  EXPECT_EQ(readText(f.root + "/previous"), "1.4.12\r\n");
  EXPECT_EQ(readText(f.root + "/Corvane.exe"), "launcher-1.4.13");
  EXPECT_EQ(readText(f.root + "/Corvane.exe.old"), "launcher-old");
  EXPECT_EQ(readText(f.root + "/Corvane.ico.old"), "icon-old");
  EXPECT_EQ(readText(f.root + "/app/1.4.13/corvane-desktop.exe"), "desktop-1.4.13");
  EXPECT_EQ(readText(f.root + "/app/1.4.12/corvane-desktop.exe"), "desktop-1.4.12");
  EXPECT_EQ(swap->commit("1.4.13"), "current changed since staging");

  awaitVoid(f.loop, swap->relaunch(4242));
  ASSERT_EQ(f.started.size(), 1u);
  EXPECT_EQ(f.started[0], (std::vector<std::string>{f.root + "/Corvane.exe", "--wait-pid", "4242"}));
}

TEST(WindowsUpdateSwap, CommitRefusalsChangeNothing) {
  struct Case {
    const char* what;
    std::function<void(SwapFixture&)> arrange;
    std::string error;
  } cases[] = {
      {"old launcher left", [](SwapFixture& f) { writeText(f.root + "/Corvane.exe.old", "x"); },
       "Corvane.exe.old still exists; reopen Corvane to clean up first"},
      {"current rewritten", [](SwapFixture& f) { writeText(f.root + "/current", "1.4.11\r\n"); },
       "current changed since staging"},
      {"running program replaced",
       [](SwapFixture& f) {
         f.fs.removeFile(f.root + "/app/1.4.12/corvane-desktop.exe");
         writeText(f.root + "/app/1.4.12/corvane-desktop.exe", "another size");
       },
       "the running version changed since staging"},
      {"previous is a folder", [](SwapFixture& f) { f.fs.createDirectory(f.root + "/previous"); },
       "previous is not an ordinary file"},
      {"staged files gone", [](SwapFixture& f) { f.fs.removeFile(f.root + "/Corvane.exe"); },
       "the staged or installed update files changed"},
  };
  for (const Case& c : cases) {
    SwapFixture f;
    auto swap = f.swap();
    ASSERT_EQ(f.stage(*swap), std::nullopt) << c.what;
    c.arrange(f);
    EXPECT_EQ(swap->commit("1.4.13"), c.error) << c.what;
    EXPECT_FALSE(swap->installChanged()) << c.what;
    EXPECT_FALSE(f.fs.existsNoFollow(f.root + "/app/1.4.13")) << c.what;
  }
}

TEST(WindowsUpdateSwap, CommitFailsAtOnceWhileAnotherHoldsTheLock) {
  SwapFixture f;
  auto swap = f.swap();
  ASSERT_EQ(f.stage(*swap), std::nullopt);
  auto held = LocalFileSystem::instance().tryLock(f.root + "/launch-state.lock");
  ASSERT_TRUE(held);
  auto error = swap->commit("1.4.13");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->rfind("could not lock or inspect the install: ", 0), 0u) << *error;
  EXPECT_EQ(readText(f.root + "/current"), "1.4.12\r\n");
  held.reset();
  EXPECT_EQ(swap->commit("1.4.13"), std::nullopt);
}

TEST(WindowsUpdateSwap, AFailedCurrentWriteRestoresPrevious) {
  for (bool hadPrevious : {false, true}) {
    SwapFixture f;
    if (hadPrevious) writeText(f.root + "/previous", "1.4.11\r\n");
    auto swap = f.swap();
    ASSERT_EQ(f.stage(*swap), std::nullopt);
    f.fs.before = [&](const std::string& op, const std::string& path) {
      if (op == "rename" && path == f.root + "/current") throw injected(path);
    };
    auto error = swap->commit("1.4.13");
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "could not write current: injected failure");
    EXPECT_TRUE(swap->installChanged());
    EXPECT_EQ(readText(f.root + "/current"), "1.4.12\r\n");
    if (hadPrevious) {
      EXPECT_EQ(readText(f.root + "/previous"), "1.4.11\r\n");
    } else {
      EXPECT_FALSE(f.fs.existsNoFollow(f.root + "/previous"));
    }
  }
}

TEST(WindowsUpdateSwap, AFailedLauncherReplacementPutsTheOldOneBack) {
  SwapFixture f;
  auto swap = f.swap();
  ASSERT_EQ(f.stage(*swap), std::nullopt);
  bool failed = false;
  f.fs.before = [&](const std::string& op, const std::string& path) {
    if (op == "renameNoReplace" && path == f.root + "/Corvane.exe" && !failed) {
      failed = true;
      throw injected(path);
    }
  };
  auto error = swap->commit("1.4.13");
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "could not replace Corvane.exe: injected failure");
  EXPECT_TRUE(swap->installChanged());
  EXPECT_EQ(readText(f.root + "/Corvane.exe"), "launcher-old");
  EXPECT_FALSE(f.fs.existsNoFollow(f.root + "/Corvane.exe.old"));
  EXPECT_FALSE(swap->launcherNeedsRepair());
  EXPECT_EQ(readText(f.root + "/current"), "1.4.12\r\n");
}

TEST(WindowsUpdateSwap, AFailedRestoreNamesWhereTheOldLauncherIs) {
  SwapFixture f;
  auto swap = f.swap();
  ASSERT_EQ(f.stage(*swap), std::nullopt);
  f.fs.before = [&](const std::string& op, const std::string& path) {
    if (op == "renameNoReplace" && path == f.root + "/Corvane.exe") throw injected(path);
  };
  EXPECT_EQ(swap->commit("1.4.13"), "could not replace Corvane.exe: injected failure; old launcher/icon kept at " +
                                        f.root + "/Corvane.exe.old because restore failed: injected failure");
  EXPECT_TRUE(swap->launcherNeedsRepair());
  EXPECT_EQ(readText(f.root + "/Corvane.exe.old"), "launcher-old");
}

TEST(WindowsUpdateSwap, CleanUpRemovesOnlyWhatNoPointerNames) {
  SwapFixture f("1.4.13");
  auto& disk = LocalFileSystem::instance();
  writeText(f.root + "/previous", "1.4.12\r\n");
  disk.createDirectories(f.root + "/app/1.4.11");
  writeText(f.root + "/app/1.4.11/corvane-desktop.exe", "x");
  disk.createDirectories(f.root + "/app/1.4.12");
  disk.createDirectories(f.root + "/app/.update-abc/app");
  disk.createDirectories(f.dir / "elsewhere");
  writeText(f.dir / "elsewhere/keep", "keep");
  ASSERT_EQ(::symlink((f.dir / "elsewhere").c_str(), (f.root + "/app/junction").c_str()), 0);
  writeText(f.root + "/Corvane.exe.old", "old");
  writeText(f.root + "/Corvane.ico.new", "new");
  writeText(f.root + "/Corvane.exe.bak", "bak");
  auto swap = f.swap();
  awaitVoid(f.loop, swap->cleanUp());
  EXPECT_EQ(f.appEntries(), (std::vector<std::string>{"1.4.12", "1.4.13"}));
  EXPECT_EQ(readText(f.dir / "elsewhere/keep"), "keep");
  auto top = f.fs.list(f.root);
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"Corvane.exe", "Corvane.exe.bak", "Corvane.ico", "app", "current",
                                           "launch-state.lock", "previous"}));
}

TEST(WindowsUpdateSwap, CleanUpKeepsPointedVersionsInAnyCaseAndTheOnlyLauncherCopy) {
  SwapFixture f("1.4.13");
  writeText(f.root + "/previous", "1.4.12-BETA\r\n");
  LocalFileSystem::instance().createDirectories(f.root + "/app/1.4.12-beta");
  f.fs.removeFile(f.root + "/Corvane.exe");
  writeText(f.root + "/Corvane.exe.old", "old");
  // `current` stays usable without the launcher: only the backup depends on it.
  auto swap = f.swap();
  awaitVoid(f.loop, swap->cleanUp());
  EXPECT_EQ(f.appEntries(), (std::vector<std::string>{"1.4.12-beta", "1.4.13"}));
  EXPECT_TRUE(f.fs.ordinaryFile(f.root + "/Corvane.exe.old"));

  writeText(f.root + "/Corvane.exe", "launcher");
  auto again = f.swap();
  awaitVoid(f.loop, again->cleanUp());
  EXPECT_FALSE(f.fs.existsNoFollow(f.root + "/Corvane.exe.old"));
}

TEST(WindowsUpdateSwap, ClaimsGiveWayToChangesLocksAndBrokenInstalls) {
  SwapFixture f("1.4.13");
  auto& disk = LocalFileSystem::instance();
  disk.createDirectories(f.root + "/app/1.4.11");
  auto swap = f.swap();
  ASSERT_EQ(swap->cleanupSnapshot().size(), 2u);
  const CleanupCandidate old = swap->cleanupSnapshot()[0].path == f.root + "/app/1.4.11" ? swap->cleanupSnapshot()[0]
                                                                                          : swap->cleanupSnapshot()[1];

  {  // A second claimer while the lock is held gets nothing.
    auto held = disk.tryLock(f.root + "/launch-state.lock");
    EXPECT_EQ(claimCleanupCandidate(f.root, old, f.fs), std::nullopt);
  }
  // Deleted and made again since the snapshot: not the entry that was seen.
  // (made beside the old one first, so it cannot reuse the old inode)
  disk.createDirectories(f.root + "/app/1.4.11-again");
  f.fs.removeDirectory(f.root + "/app/1.4.11");
  f.fs.rename(f.root + "/app/1.4.11-again", f.root + "/app/1.4.11");
  EXPECT_EQ(claimCleanupCandidate(f.root, old, f.fs), std::nullopt);

  // An install whose current names a folder without its program removes nothing.
  auto fresh = f.swap();
  f.fs.removeFile(f.root + "/app/1.4.13/corvane-desktop.exe");
  awaitVoid(f.loop, fresh->cleanUp());
  EXPECT_TRUE(f.fs.ordinaryDirectory(f.root + "/app/1.4.11"));

  // A claim folder is the only thing the deleter touches.
  deleteClaimedTree(f.root, f.root + "/app", f.fs);
  EXPECT_TRUE(f.fs.ordinaryDirectory(f.root + "/app"));
}

}  // namespace
}  // namespace corvane
