// Checks, and on request installs, what this computer needs to run agents:
// the managed Node runtime (20 or newer) with the corvane tool (0.4.20 or
// newer) and the terminal host, in the user's `.corvane` folder. Each change
// is reported as a new EnvironmentReadiness; a run never fails (every error
// ends as a readiness in phase `failed`).
//
//   WindowsEnvironmentProvisioner p({.productFolder = home + "/.corvane", .install = runInstaller});
//   EnvironmentReadiness r = co_await p.ensureReady({.install = true, .onProgress = show});
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/platform/install_file_system.h"
#include "app/platform/process_launcher.h"
#include "app/state/environment_readiness.h"
#include "app/update/windows_tool_installer.h"

namespace corvane {

inline constexpr char kMinimumCorvaneVersion[] = "0.4.20";

struct WindowsProvisionerOptions {
  // The user's `.corvane` folder; its parent is tested for writing.
  std::string productFolder;
  ProcessLauncher* launcher = &ProcessLauncher::system();
  InstallFileSystem* fs = nullptr;
  int processId = 0;
  // Runs the tool installer, passing each printed line on.
  std::function<Future<std::optional<ToolInstallFailure>>(std::function<void(std::string)> onLine)> install;
  // The manual install command offered with failures.
  std::string manualCommand;
};

class WindowsEnvironmentProvisioner final : public EnvironmentProvisioner {
 public:
  explicit WindowsEnvironmentProvisioner(WindowsProvisionerOptions options);
  Future<EnvironmentReadiness> ensureReady(ProvisionRequest request) override;

  // The tool version the last check found too old, if any.
  const std::optional<std::string>& outdatedVersion() const { return outdated_; }

 private:
  struct Probe {
    bool hostPresent = false;
    std::string hostVersion;
    bool toolReady = false;
    std::vector<EnvironmentStep> plan;
  };
  Future<ProcessResult> runProbe(std::string executable, std::vector<std::string> arguments, std::string label);
  Future<bool> hasCorvane();
  Future<Probe> probe();

  WindowsProvisionerOptions options_;
  InstallFileSystem& fs_;
  std::optional<std::string> outdated_;
};

}  // namespace corvane
