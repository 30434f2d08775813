#include "app/bootstrap/desktop_platform_services.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(DesktopPlatformServices, OnlyTheWindowsDesktopGetsThem) {
  FakeEnvironment env({{"USERPROFILE", "C:\\Users\\ana"}, {"TEMP", "C:\\Temp"}});
  struct Case {
    const char* what;
    bool windows;
    bool underTest;
    bool viewer;
    bool updater;
    bool takeOver;
  } cases[] = {
      {"linux", false, false, false, false, false},
      {"windows", true, false, false, true, true},
      {"windows under test", true, true, false, true, false},
      {"windows viewer", true, false, true, true, false},
  };
  for (const Case& c : cases) {
    AppNotifierDeps deps;
    addDesktopPlatformServices(deps, {.windows = c.windows,
                                      .underTest = c.underTest,
                                      .viewer = c.viewer,
                                      .executablePath = "C:\\Users\\ana\\Downloads\\corvane-desktop.exe",
                                      .runningVersion = "1.4.12",
                                      .environment = &env});
    EXPECT_EQ(static_cast<bool>(deps.makeUpdater), c.updater) << c.what;
    EXPECT_EQ(static_cast<bool>(deps.makeProvisioner), c.updater) << c.what;
    EXPECT_EQ(static_cast<bool>(deps.selfInstall), c.takeOver) << c.what;
    EXPECT_EQ(static_cast<bool>(deps.startGitSetup), c.takeOver) << c.what;
    if (deps.makeUpdater) {
      EXPECT_NE(deps.makeUpdater(), nullptr) << c.what;
    }
    if (deps.makeProvisioner) {
      EXPECT_NE(deps.makeProvisioner(), nullptr) << c.what;
    }
    if (deps.selfInstall) {  // a program outside any versioned layout has nothing to hand over
      EXPECT_EQ(deps.selfInstall().kind, SelfInstallOutcome::alreadyInstalled) << c.what;
    }
  }
}

TEST(DesktopPlatformServices, TemporaryFolder) {
  struct Case {
    std::map<std::string, std::string> vars;
    std::optional<std::string> folder;
  } cases[] = {
      {{{"TEMP", "C:\\T1"}, {"TMP", "C:\\T2"}, {"USERPROFILE", "C:\\Users\\ana"}}, "C:\\T1"},
      {{{"TEMP", ""}, {"TMP", "C:\\T2"}}, "C:\\T2"},
      {{{"USERPROFILE", "C:\\Users\\ana"}}, "C:\\Users\\ana\\AppData\\Local\\Temp"},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    FakeEnvironment env(c.vars);
    EXPECT_EQ(windowsTemporaryFolder(env), c.folder);
  }
}

}  // namespace
}  // namespace corvane
