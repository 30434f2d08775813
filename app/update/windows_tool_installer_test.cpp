#include "app/update/windows_tool_installer.h"

#include <gtest/gtest.h>

#include "app/http/tcp_http_transport.h"
#include "app/update/update_test_support.h"
#include "tools/fake_service/fake_service.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace update_test;

TEST(WindowsToolInstaller, TrustsOnlyPlainHttpsAddresses) {
  struct Case {
    const char* url;
    bool trusted;
  } cases[] = {{"https://downloads.example/corvane/cli/install.ps1", true},
               {"http://127.0.0.1:9000/install.ps1", true},
               {"http://localhost/install.ps1", true},
               {"http://example.org/install.ps1", false},
               {"ftp://example.org/install.ps1", false},
               {"https://example.org/a b.ps1", false},
               {"https://example.org/a'b.ps1", false},
               {"https://example.org/$(calc).ps1", false},
               {"https:///install.ps1", false}};
  for (const Case& c : cases) EXPECT_EQ(isTrustedInstallScriptUrl(c.url), c.trusted) << c.url;
}

TEST(WindowsToolInstaller, ReadsTheOutcomeOfARun) {
  const std::string manual = "manual";
  const std::string longError(3000, 'e');
  struct Case {
    const char* what;
    ProcessResult result;
    std::optional<ToolInstallFailure> failure;
  } cases[] = {
      {"success", {0, "step 1\nstep 2", ""}, std::nullopt},
      {"terminal host marker",
       {1, "Corvane could not be installed. The step that failed: Installing the terminal host.\n  \n  No space left.  \n", ""},
       ToolInstallFailure{"tmux", "Corvane could not be installed",
                          "The step that failed: Installing the terminal host. No space left.", manual, 1}},
      {"marker with exit 0",
       {0, "", "Corvane could not be installed. The step that failed: Downloading Node."},
       ToolInstallFailure{"corvane", "Corvane could not be installed", "The step that failed: Downloading Node.", manual,
                          0}},
      {"exit code with long output", {1, "", longError + "tail"},
       ToolInstallFailure{"corvane", "Corvane could not be installed",
                          "The installer exited 1: " + (longError + "tail").substr(3004 - 700), manual, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(windowsInstallFailure(c.result, manual), c.failure) << c.what;
}

TEST(WindowsToolInstaller, TheManualCommandChecksBeforeItRuns) {
  const std::string command = windowsManualInstallCommand("https://d.example/install.ps1", "C:\\Program Files\\O'Neil\\corvane-desktop.exe");
  EXPECT_EQ(command.find("iex"), std::string::npos) << command;
  const size_t download = command.find("irm 'https://d.example/install.ps1' -OutFile $f");
  const size_t check = command.find("Get-AuthenticodeSignature -LiteralPath $f");
  const size_t run = command.find("& $f -Desktop");
  ASSERT_NE(download, std::string::npos) << command;
  ASSERT_NE(check, std::string::npos) << command;
  ASSERT_NE(run, std::string::npos) << command;
  EXPECT_LT(download, check);
  EXPECT_LT(check, run);
  EXPECT_NE(command.find("'C:\\Program Files\\O''Neil\\corvane-desktop.exe'"), std::string::npos) << command;
}

struct InstallFixture {
  FakeLoop loop;
  TempDir dir;
  fake::FakeService service{fake::FakeService::Options{.requireBearer = false}};
  std::string program = dir / "powershell";
  std::vector<std::string> lines;

  // The fake answers the signature check (-EncodedCommand) with `signers`
  // and a run of the script (-File) with `out`, `err` and `code`.
  void fakePowerShell(const std::string& signers, const std::string& out, const std::string& err, int code) {
    writeText(program + ".sig", signers);
    writeText(program + ".out", out);
    writeText(program + ".err", err);
    writeText(program, "#!/bin/sh\n"
                       "if [ \"$5\" = \"-EncodedCommand\" ]; then cat \"$0.sig\"; exit 0; fi\n"
                       "printf '%s\\n' \"$@\" > \"$0.args\"\n"
                       "cp \"$6\" \"$0.script\"\n"
                       "cat \"$0.out\"\ncat \"$0.err\" >&2\nexit " + std::to_string(code) + "\n");
    LocalFileSystem::instance().setMode(program, 0700);
  }
  WindowsToolInstallOptions options() {
    WindowsToolInstallOptions o;
    o.url = service.baseUrl() + "/corvane/cli/install.ps1";
    o.runningExecutable = "/install/app/1.4.12/corvane-desktop.exe";
    o.powerShell = program;
    o.transport = std::make_shared<TcpHttpTransport>();
    o.temporaryFolder = dir.path();
    o.debugLine = [](const std::string&) {};
    return o;
  }
  std::optional<ToolInstallFailure> install(WindowsToolInstallOptions o) {
    auto running = installWindowsTools(std::move(o), [this](std::string l) { lines.push_back(std::move(l)); });
    EXPECT_TRUE(loop.runUntil([&] { return running.isComplete(); }));
    return running.value();
  }
};

const char* const kSameSigner =
    R"({"running":{"status":"Valid","subject":"CN=Corvane Labs","identity":""},)"
    R"("script":{"status":"Valid","subject":"CN=Corvane Labs","identity":""}})";

TEST(WindowsToolInstaller, RunsTheCheckedScriptFromItsFileAndStreamsItsLines) {
  InstallFixture f;
  f.service.script("GET", "/corvane/cli/install.ps1", fake::ServiceReply::raw(200, "Write-Output 'installing'"));
  f.fakePowerShell(kSameSigner, "Downloading Node\nInstalling the CLI\n", "a warning\n", 0);
  EXPECT_EQ(f.install(f.options()), std::nullopt);
  std::sort(f.lines.begin(), f.lines.end());
  EXPECT_EQ(f.lines, (std::vector<std::string>{"Downloading Node", "Installing the CLI", "a warning"}));
  EXPECT_EQ(readText(f.program + ".script"), "Write-Output 'installing'");
  const std::string args = readText(f.program + ".args");
  EXPECT_EQ(args.rfind("-NoProfile\n-NonInteractive\n-ExecutionPolicy\nBypass\n-File\n", 0), 0u) << args;
  EXPECT_NE(args.find("\n-Desktop\n"), std::string::npos) << args;
  // The private download folder is gone.
  for (const std::string& name : LocalInstallFileSystem::instance().list(f.dir.path())) {
    EXPECT_NE(name.rfind("corvane-install-", 0), 0u) << name;
  }
}

TEST(WindowsToolInstaller, RefusesScriptsNotSignedByThisProgramsSigner) {
  InstallFixture f;
  f.service.script("GET", "/corvane/cli/install.ps1", fake::ServiceReply::raw(200, "evil"));
  f.fakePowerShell(R"({"running":{"status":"Valid","subject":"CN=Corvane Labs"},)"
                   R"("script":{"status":"Valid","subject":"CN=Someone Else"}})",
                   "ran", "", 0);
  auto failure = f.install(f.options());
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->detail, "The downloaded installer is not signed by the maker of this Corvane, so it was not run.");
  EXPECT_FALSE(LocalInstallFileSystem::instance().existsNoFollow(f.program + ".script"));
  EXPECT_TRUE(f.lines.empty());
}

TEST(WindowsToolInstaller, AnUntrustedAddressStartsNothing) {
  InstallFixture f;
  f.fakePowerShell(kSameSigner, "ran", "", 0);
  auto o = f.options();
  o.url = "http://example.org/install.ps1";
  auto failure = f.install(o);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->detail, "This build names an installer address Corvane does not trust: http://example.org/install.ps1");
  EXPECT_EQ(failure->command, windowsManualInstallCommand(corvaneInstallScriptUrl(), o.runningExecutable));
  EXPECT_TRUE(f.service.received().empty());
}

TEST(WindowsToolInstaller, AMarkerLineFailsTheRun) {
  InstallFixture f;
  f.service.script("GET", "/corvane/cli/install.ps1", fake::ServiceReply::raw(200, "script"));
  f.fakePowerShell(kSameSigner, "Corvane could not be installed. The step that failed: Installing the terminal host.\n\nDisk full.\n",
                   "", 0);
  auto failure = f.install(f.options());
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->step, "tmux");
  EXPECT_EQ(failure->detail, "The step that failed: Installing the terminal host. Disk full.");
}

}  // namespace
}  // namespace corvane
