#include "app/bootstrap/windows_self_install.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

TEST(WindowsSelfInstall, LayoutRootsAndSameFolders) {
  EXPECT_EQ(layoutRootOf("C:\\Users\\ana\\Downloads\\Corvane\\App\\1.4.12\\Corvane-Desktop.exe"),
            "C:\\Users\\ana\\Downloads\\Corvane");
  EXPECT_EQ(layoutRootOf("C:\\dev\\build\\corvane-desktop.exe"), std::nullopt);
  EXPECT_EQ(layoutRootOf("C:\\x\\app\\1.4.12\\corvane.exe"), std::nullopt);

  auto noLinks = [](const std::string&) { return std::optional<std::string>(); };
  auto junction = [](const std::string& p) -> std::optional<std::string> {
    if (p == "C:\\Link") return std::string("C:\\Users\\ana\\AppData\\Local\\Programs\\Corvane");
    return std::nullopt;
  };
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"C:\\Users\\ana\\AppData\\Local\\Programs\\Corvane", "c:\\users\\ana\\appdata\\local\\programs\\corvane\\", true},
      {"\\\\?\\C:\\Programs\\Corvane", "C:/Programs//Corvane", true},
      {"\\\\?\\UNC\\server\\share\\Corvane", "\\\\server\\share\\Corvane", true},
      {"C:\\Programs\\x\\..\\Corvane\\.", "C:\\Programs\\Corvane", true},
      {"C:\\Programs\\Corvane", "C:\\Programs\\Corvane2", false},
      {"C:\\Link", "C:\\Users\\ana\\AppData\\Local\\Programs\\Corvane", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sameFolder(c.a, c.b, junction), c.same) << c.a << " vs " << c.b;
  }
  EXPECT_FALSE(sameFolder("C:\\Link", "C:\\Users\\ana\\AppData\\Local\\Programs\\Corvane", noLinks));
}

struct SelfInstallFixture {
  FakeLoop loop;
  TempDir dir;
  std::string layout = dir / "Downloads/Corvane";
  std::vector<std::vector<std::string>> started;
  std::vector<std::string> cleaned;
  FakeEnvironment env;

  SelfInstallFixture() {
    auto& fs = LocalFileSystem::instance();
    fs.createDirectories(layout + "/app/1.4.12");
    fs.writeFile(layout + "/Corvane.exe", "launcher");
    fs.writeFile(layout + "/current", "1.4.12\r\n");
    fs.writeFile(layout + "/app/1.4.12/corvane-desktop.exe", "x");
  }
  SelfInstallOutcome run(std::optional<std::string> installRoot, bool startFails = false) {
    std::map<std::string, std::string> vars;
    if (installRoot) vars["CORVANE_DESKTOP_INSTALL_ROOT"] = *installRoot;
    env = FakeEnvironment(vars, 321);
    WindowsSelfInstallOptions o;
    o.executablePath = layout + "/app/1.4.12/corvane-desktop.exe";
    o.environment = &env;
    o.userProgramFiles = [] { return std::optional<std::string>(); };
    o.startDetached = [this, startFails](const std::string& program, const std::vector<std::string>& args) {
      if (startFails) throw std::runtime_error("access denied");
      std::vector<std::string> call{program};
      call.insert(call.end(), args.begin(), args.end());
      started.push_back(call);
    };
    o.cleanUp = [this](const std::string& root) {
      cleaned.push_back(root);
      return readyVoid();
    };
    WindowsSelfInstall s(std::move(o));
    return s.ensureInstalled();
  }
};

TEST(WindowsSelfInstall, HandsOverOrCleansUp) {
  {
    SelfInstallFixture f;
    EXPECT_EQ(f.run(f.dir / "Programs/Corvane").kind, SelfInstallOutcome::relaunching);
    EXPECT_EQ(f.started,
              (std::vector<std::vector<std::string>>{{f.layout + "/Corvane.exe", "--install", "--wait-pid", "321"}}));
    EXPECT_TRUE(f.cleaned.empty());
  }
  {
    SelfInstallFixture f;
    EXPECT_EQ(f.run(f.layout + "/").kind, SelfInstallOutcome::alreadyInstalled);
    EXPECT_TRUE(f.started.empty());
    EXPECT_EQ(f.cleaned, std::vector<std::string>{f.layout + "/"});
  }
}

TEST(WindowsSelfInstall, Failures) {
  struct Case {
    const char* what;
    std::function<void(SelfInstallFixture&)> arrange;
    std::optional<std::string> root;
    bool startFails;
    std::string message;
  } cases[] = {
      {"invalid current", [](SelfInstallFixture& f) { LocalFileSystem::instance().writeFile(f.layout + "/current", "CON\r\n"); },
       "/elsewhere", false,
       "This copy of Corvane has no readable current version, so it cannot install itself. Download Corvane again."},
      {"no install root", nullptr, std::nullopt, false,
       "Corvane could not find where Windows keeps your programs, so it is running from this folder."},
      {"no launcher", [](SelfInstallFixture& f) { LocalFileSystem::instance().remove(f.layout + "/Corvane.exe"); },
       "/elsewhere", false,
       "This copy of Corvane has no Corvane.exe beside its app folder, so it cannot install itself. Download Corvane "
       "again."},
      {"launcher does not start", nullptr, "/elsewhere", true,
       "Corvane could not start its installer (access denied), so it is running from this folder."},
  };
  for (const Case& c : cases) {
    SelfInstallFixture f;
    if (c.arrange) c.arrange(f);
    SelfInstallOutcome o = f.run(c.root, c.startFails);
    EXPECT_EQ(o.kind, SelfInstallOutcome::failed) << c.what;
    EXPECT_EQ(o.message, c.message) << c.what;
    EXPECT_TRUE(f.cleaned.empty()) << c.what;
  }
}

}  // namespace
}  // namespace corvane
