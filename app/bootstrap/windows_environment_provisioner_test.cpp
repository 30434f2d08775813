#include "app/bootstrap/windows_environment_provisioner.h"

#include <gtest/gtest.h>
#include <cerrno>

#include "app/platform/fake_process_launcher.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using S = EnvironmentStepStatus;
using P = EnvironmentSetupPhase;

struct ProvisionFixture {
  FakeLoop loop;
  TempDir dir;
  std::string product = dir / "home/.corvane";
  std::vector<EnvironmentReadiness> updates;
  std::optional<ToolInstallFailure> installFailure;
  std::function<void()> duringInstall;
  int installs = 0;

  ProvisionFixture() { LocalFileSystem::instance().createDirectories(dir / "home"); }

  // A managed layout whose node prints `nodeVersion` and whose tool prints
  // `cliVersion`; the terminal host only when `host`.
  void layout(const std::string& nodeVersion, const std::string& cliVersion, bool host) {
    auto& fs = LocalFileSystem::instance();
    fs.createDirectories(product + "/runtime");
    fs.createDirectories(product + "/cli/0.4.20");
    const std::string node = product + "/runtime/node";
    fs.writeFile(node, "#!/bin/sh\nif [ \"$1\" = --version ]; then echo '" + nodeVersion + "'; else echo '" +
                           cliVersion + "'; fi\n");
    fs.setMode(node, 0700);
    fs.writeFile(product + "/runtime/current-node", node + "\r\n");
    fs.writeFile(product + "/cli/current", "0.4.20\n");
    fs.writeFile(product + "/cli/0.4.20/cli.js", "// tool");
    if (host) {
      fs.createDirectories(product + "/runtime/pty/0.3.1");
      fs.writeFile(product + "/runtime/pty/current-pty", "0.3.1\n");
      fs.writeFile(product + "/runtime/pty/0.3.1/corvane-pty.exe", "x");
    }
  }
  InstallFileSystem* fs = nullptr;
  ProcessLauncher* launcher = nullptr;

  // Starts a run; the test drives the loop.
  Future<EnvironmentReadiness> start(bool install) {
    WindowsProvisionerOptions o;
    o.fs = fs;
    if (launcher) o.launcher = launcher;
    o.productFolder = product;
    o.processId = 77;
    o.install = [this](std::function<void(std::string)>) {
      ++installs;
      return Future<std::optional<ToolInstallFailure>>::ready(installFailure);
    };
    provisioner = std::make_unique<WindowsEnvironmentProvisioner>(std::move(o));
    ProvisionRequest r;
    r.install = install;
    r.onProgress = [this](const EnvironmentReadiness& e) { updates.push_back(e); };
    return provisioner->ensureReady(std::move(r));
  }
  std::unique_ptr<WindowsEnvironmentProvisioner> provisioner;

  EnvironmentReadiness run(bool install) {
    WindowsProvisionerOptions o;
    o.fs = fs;
    o.productFolder = product;
    o.processId = 77;
    o.install = [this](std::function<void(std::string)> onLine) {
      ++installs;
      onLine("Downloading Node");
      onLine("   ");
      if (duringInstall) duringInstall();
      return Future<std::optional<ToolInstallFailure>>::ready(installFailure);
    };
    WindowsEnvironmentProvisioner p(std::move(o));
    ProvisionRequest r;
    r.install = install;
    r.onProgress = [this](const EnvironmentReadiness& e) { updates.push_back(e); };
    auto running = p.ensureReady(std::move(r));
    EXPECT_TRUE(loop.runUntil([&] { return running.isComplete(); }));
    return running.value();
  }
};

TEST(WindowsEnvironmentProvisioner, ProbesNodeTheToolAndTheTerminalHost) {
  struct Case {
    const char* what;
    std::string node;
    std::string cli;
    bool host;
    P phase;
    S corvane;
    S tmux;
    std::string corvaneMessage;
  } cases[] = {
      {"all present", "v20.11.0", "0.4.20", true, P::ready, S::ready, S::ready, "Corvane CLI and managed Node are ready."},
      {"newer tool with a v", "v22.1.0", "v0.4.21", true, P::ready, S::ready, S::ready,
       "Corvane CLI and managed Node are ready."},
      {"unreadable tool version", "v20.0.0", "dev build", true, P::ready, S::ready, S::ready,
       "Corvane CLI and managed Node are ready."},
      {"old tool", "v20.0.0", "0.4.19", true, P::review, S::failed, S::ready,
       "Corvane CLI 0.4.19 is out of date; this app needs 0.4.20 or newer."},
      {"old node", "v19.9.0", "0.4.20", true, P::review, S::failed, S::ready,
       "Corvane CLI or its managed Node runtime is missing."},
      {"no terminal host", "v20.0.0", "0.4.20", false, P::review, S::ready, S::failed,
       "Corvane CLI and managed Node are ready."},
  };
  for (const Case& c : cases) {
    ProvisionFixture f;
    f.layout(c.node, c.cli, c.host);
    EnvironmentReadiness r = f.run(false);
    EXPECT_EQ(r.phase, c.phase) << c.what;
    EXPECT_EQ(r.steps[EnvironmentStep::corvane], c.corvane) << c.what;
    EXPECT_EQ(r.steps[EnvironmentStep::tmux], c.tmux) << c.what;
    EXPECT_EQ(r.steps[EnvironmentStep::clipboard], S::notApplicable) << c.what;
    ASSERT_GE(f.updates.size(), 4u) << c.what;
    EXPECT_EQ(f.updates[3].message, c.corvaneMessage) << c.what;
    EXPECT_EQ(f.installs, 0) << c.what;
  }
  ProvisionFixture ready;
  ready.layout("v20.0.0", "0.4.20", true);
  EnvironmentReadiness r = ready.run(false);
  EXPECT_EQ(ready.updates.size(), 5u);
  EXPECT_EQ(r.message, "All required tools passed verification.");
}

TEST(WindowsEnvironmentProvisioner, InstallRuns) {
  {  // The installer puts what was missing in place.
    ProvisionFixture f;
    f.duringInstall = [&f] { f.layout("v20.0.0", "0.4.20", true); };
    EnvironmentReadiness r = f.run(true);
    EXPECT_EQ(r.phase, P::ready);
    EXPECT_EQ(r.message, "Environment ready.");
    EXPECT_EQ(f.installs, 1);
    EXPECT_NE(std::find(r.output.begin(), r.output.end(), "Downloading Node"), r.output.end());
    EXPECT_EQ(std::find(r.output.begin(), r.output.end(), ""), r.output.end());
  }
  {  // Still outdated after a successful install.
    ProvisionFixture f;
    f.layout("v20.0.0", "0.4.19", true);
    EnvironmentReadiness r = f.run(true);
    EXPECT_EQ(r.phase, P::failed);
    EXPECT_EQ(r.message, "Environment setup failed: Bad state: corvane did not pass final version verification.");
    EXPECT_EQ(r.failure, "Setup could not finish");
  }
  {  // The installer names the terminal host as the failing step.
    ProvisionFixture f;
    f.installFailure = ToolInstallFailure{"tmux", "Corvane could not be installed",
                                          "The step that failed: Installing the terminal host. Disk full.", "cmd", 1};
    EnvironmentReadiness r = f.run(true);
    EXPECT_EQ(r.phase, P::failed);
    EXPECT_EQ(r.steps[EnvironmentStep::tmux], S::failed);
    EXPECT_EQ(r.steps[EnvironmentStep::corvane], S::pending);
    EXPECT_EQ(r.message, "The step that failed: Installing the terminal host. Disk full.");
    EXPECT_EQ(r.failure, "Corvane could not be installed");
  }
}

TEST(WindowsEnvironmentProvisioner, AProbeThatHangsIsKilledAfterTenSeconds) {
  for (bool install : {false, true}) {
    ProvisionFixture f;
    f.layout("v20.0.0", "0.4.20", true);
    FakeProcessLauncher hanging;
    // Ignores the termination request: only the kill ends it.
    hanging.script = [](const ProcessCommand&) { return FakeChild::running(false); };
    f.launcher = &hanging;
    Future<EnvironmentReadiness> running = f.start(install);
    f.loop.runUntilIdle();
    ASSERT_EQ(hanging.children.size(), 1u);
    f.loop.advance(std::chrono::milliseconds(9999));
    EXPECT_FALSE(running.isComplete()) << "still waiting before 10 s";
    EXPECT_FALSE(hanging.children[0]->hasExited());
    f.loop.advance(std::chrono::seconds(2));
    ASSERT_TRUE(running.isComplete());
    EXPECT_TRUE(hanging.children[0]->hasExited());
    EXPECT_EQ(hanging.children[0]->kills, 1);
    const EnvironmentReadiness r = running.value();
    EXPECT_EQ(r.phase, P::failed);
    EXPECT_EQ(r.failure, "Checking this computer took too long");
    EXPECT_EQ(r.steps.at(EnvironmentStep::corvane), S::failed);
    EXPECT_NE(r.message.find("The check for the managed Node runtime did not finish."), std::string::npos) << r.message;
    EXPECT_EQ(f.installs, 0) << "the check ends the run, whatever its kind";
    EXPECT_EQ(hanging.children.size(), 1u) << "no further probe";
  }
}

// Refuses every new file, as a read-only home folder does.
class ReadOnlyInstallFileSystem final : public LocalInstallFileSystem {
 public:
  void createExclusiveFrom(const std::string& path,
                           const std::function<std::optional<std::string_view>()>&) override {
    throw FileSystemError("create " + path + ": Read-only file system", path, EROFS);
  }
};

TEST(WindowsEnvironmentProvisioner, AnUnwritableHomeStopsBeforeAnyProbe) {
  ProvisionFixture f;
  f.layout("v20.0.0", "0.4.20", true);
  ReadOnlyInstallFileSystem readOnly;
  f.fs = &readOnly;
  EnvironmentReadiness r = f.run(true);
  EXPECT_EQ(r.phase, P::failed);
  EXPECT_EQ(r.failure, "Home directory is not writable");
  EXPECT_EQ(r.message, "Corvane needs to write %USERPROFILE%\\.corvane.");
  EXPECT_EQ(f.updates.size(), 2u);
}

}  // namespace
}  // namespace corvane
