#include "app/bootstrap/windows_git_setup.h"

#include <gtest/gtest.h>

#include <set>

#include "app/platform/fake_process_launcher.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

struct GitFixture {
  FakeLoop loop;
  FakeEnvironment env;
  std::set<std::string> files;
  FakeProcessLauncher launcher;
  std::vector<std::string> logged;
  WindowsGitSetup setup(bool enabled = true) {
    WindowsGitSetupOptions o;
    o.environment = &env;
    o.exists = [this](const std::string& p) { return files.count(p) > 0; };
    o.createMarker = [this](const std::string& p) { files.insert(p); };
    o.launcher = &launcher;
    o.enabled = enabled;
    o.log = [this](const std::string& l) { logged.push_back(l); };
    return WindowsGitSetup(std::move(o));
  }
};

TEST(WindowsGitSetup, FindsGitOnThePathOrInProgramFolders) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    const char* file;
    bool found;
  } cases[] = {
      {"on PATH", {{"PATH", "C:\\a;;C:\\Git\\cmd"}}, "C:\\Git\\cmd\\git.exe", true},
      {"on Path", {{"Path", "C:\\Git\\cmd"}}, "C:\\Git\\cmd\\git.exe", true},
      {"per user", {{"LOCALAPPDATA", "C:\\Users\\ana\\AppData\\Local"}},
       "C:\\Users\\ana\\AppData\\Local\\Programs\\Git\\bin\\bash.exe", true},
      {"program files", {{"ProgramW6432", "C:\\Program Files"}}, "C:\\Program Files\\Git\\bin\\bash.exe", true},
      {"only separators", {{"PATH", ";;;"}}, "\\git.exe", false},
      {"nowhere", {{"PATH", "C:\\a"}}, "C:\\b\\git.exe", false},
  };
  for (const Case& c : cases) {
    GitFixture f;
    f.env = FakeEnvironment(c.env);
    f.files.insert(c.file);
    EXPECT_EQ(f.setup().gitIsThere(), c.found) << c.what;
  }
}

TEST(WindowsGitSetup, InstallsOncePerUser) {
  GitFixture f;
  f.env = FakeEnvironment({{"USERPROFILE", "C:\\Users\\ana"}, {"PATH", "C:\\Windows"}});
  f.launcher.script = [](const ProcessCommand&) { return FakeChild::finished(3); };
  auto setup = f.setup();
  auto first = setup.start();
  f.loop.runUntilIdle();
  ASSERT_TRUE(first.isComplete());
  ASSERT_EQ(f.launcher.started.size(), 1u);
  EXPECT_EQ(f.launcher.started[0].executable, "winget");
  EXPECT_EQ(f.launcher.started[0].arguments,
            (std::vector<std::string>{"install", "--id", "Git.Git", "-e", "--silent", "--scope", "user",
                                      "--accept-source-agreements", "--accept-package-agreements",
                                      "--disable-interactivity"}));
  EXPECT_TRUE(f.files.count("C:\\Users\\ana\\.corvane\\run\\git-install-tried"));
  EXPECT_EQ(f.logged, std::vector<std::string>{"Git for Windows was not installed: winget exited 3"});

  auto second = setup.start();
  f.loop.runUntilIdle();
  EXPECT_EQ(f.launcher.started.size(), 1u);
  EXPECT_EQ(f.logged.size(), 1u);

  GitFixture off;
  auto disabled = off.setup(false).start();
  off.loop.runUntilIdle();
  EXPECT_TRUE(off.launcher.started.empty());
}

}  // namespace
}  // namespace corvane
