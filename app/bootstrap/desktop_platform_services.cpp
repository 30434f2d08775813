#include "app/bootstrap/desktop_platform_services.h"

#include <memory>

#include "app/bootstrap/windows_environment_provisioner.h"
#include "app/bootstrap/windows_git_setup.h"
#include "app/bootstrap/windows_self_install.h"
#include "app/core/windows_path.h"
#include "app/http/tcp_http_transport.h"
#include "app/logging/app_log.h"
#include "app/platform/file_system.h"
#include "app/update/windows_desktop_updater.h"
#include "app/update/windows_machine.h"
#include "app/update/windows_tool_installer.h"

namespace corvane {

namespace {

// The frame owns the set-up until its attempt has ended.
Future<void> runGitSetup(std::shared_ptr<WindowsGitSetup> git) {
  auto starting = git->start();
  co_await starting;
}

std::string buildVersion() {
  auto reading = runningAppVersion();
  return reading.isComplete() ? reading.value() : std::string();
}

}  // namespace

std::optional<std::string> windowsTemporaryFolder(const Environment& environment) {
  for (const char* name : {"TEMP", "TMP"}) {
    if (auto v = environment.get(name); v && !v->empty()) return *v;
  }
  auto home = maybeHomeDir(environment, true);
  if (!home) return std::nullopt;
  return joinWindowsPath(joinWindowsPath(joinWindowsPath(*home, "AppData"), "Local"), "Temp");
}

void addDesktopPlatformServices(AppNotifierDeps& deps, DesktopPlatformFacts facts) {
  if (!facts.windows) return;
  const Environment& env = *facts.environment;
  const std::string exe = facts.executablePath.empty() ? runningExecutablePath() : facts.executablePath;
  const std::string version = facts.runningVersion.empty() ? buildVersion() : facts.runningVersion;
  const std::string temp = windowsTemporaryFolder(env).value_or("");
  auto transport = std::make_shared<TcpHttpTransport>();

  deps.makeUpdater = [exe, version, temp, transport]() -> std::unique_ptr<DesktopUpdater> {
    WindowsDesktopUpdaterOptions o;
    o.runningVersion = version;
    o.runningExecutable = exe;
    o.transport = transport;
    o.temporaryFolder = temp;
    return std::make_unique<WindowsDesktopUpdater>(std::move(o));
  };

  const std::optional<std::string> home = maybeHomeDir(env, true);
  const std::string product = home ? joinWindowsPath(*home, ".corvane") : std::string();
  deps.makeProvisioner = [&env, exe, temp, transport, product]() -> std::unique_ptr<EnvironmentProvisioner> {
    WindowsProvisionerOptions o;
    o.productFolder = product;
    o.processId = env.processId();
    o.manualCommand = windowsManualInstallCommand(corvaneInstallScriptUrl(), exe);
    o.install = [&env, exe, temp, transport](std::function<void(std::string)> onLine) {
      WindowsToolInstallOptions install;
      install.runningExecutable = exe;
      install.environment = env.all();
      install.transport = transport;
      install.temporaryFolder = temp;
      return installWindowsTools(std::move(install), std::move(onLine));
    };
    return std::make_unique<WindowsEnvironmentProvisioner>(std::move(o));
  };

  if (facts.underTest || facts.viewer) return;

  WindowsSelfInstallOptions takeOver;
  takeOver.executablePath = exe;
  takeOver.environment = &env;
  auto selfInstall = std::make_shared<WindowsSelfInstall>(std::move(takeOver));
  deps.selfInstall = [selfInstall] { return selfInstall->ensureInstalled(); };

  WindowsGitSetupOptions git;
  git.environment = &env;
  git.exists = [](const std::string& path) { return LocalFileSystem::instance().exists(path); };
  git.createMarker = [](const std::string& path) {
    LocalFileSystem& fs = LocalFileSystem::instance();
    const size_t cut = path.find_last_of("\\/");
    if (cut != std::string::npos) fs.createDirectories(path.substr(0, cut));
    fs.writeFile(path, "");
  };
  git.log = [](const std::string& line) { appLog().info("setup", line); };
  auto gitSetup = std::make_shared<WindowsGitSetup>(std::move(git));
  deps.startGitSetup = [gitSetup] { return runGitSetup(gitSetup); };
}

}  // namespace corvane
