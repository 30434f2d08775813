// The install run of the command-line tool, its managed Node runtime and
// the terminal host on Windows. The install script is downloaded over https
// to a private file, its Authenticode signer is checked against the running
// program's (as update files are checked), and only then is that file run
// by Windows PowerShell with -File; its lines are streamed as they arrive
// and its outcome read from the failure marker line.
//
//   auto failure = co_await installWindowsTools(options, [&](std::string line) { show(line); });
//
// The command offered for running it by hand does the same steps.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/http/http_client.h"
#include "app/platform/install_file_system.h"
#include "app/platform/process_launcher.h"

namespace corvane {

// Why an install run failed. `step` is "corvane" or "tmux".
struct ToolInstallFailure {
  std::string step = "corvane";
  std::string title;
  std::string detail;
  std::optional<std::string> command;
  std::optional<int> exitCode;
  bool operator==(const ToolInstallFailure&) const = default;
};

std::string corvaneInstallScriptUrl();
// Only URL characters PowerShell does not interpret, an absolute address
// with a host, and https (http only to 127.0.0.1 or localhost).
bool isTrustedInstallScriptUrl(const std::string& url);

// The PowerShell command for running the install by hand: download to a
// temporary file, refuse it unless its signature is valid and by the signer
// of `runningExecutable`, then run that file with -Desktop.
std::string windowsManualInstallCommand(const std::string& url, const std::string& runningExecutable);
// The arguments that run a downloaded script file.
std::vector<std::string> windowsInstallArguments(const std::string& scriptPath);

// The outcome of a finished run; none for success.
std::optional<ToolInstallFailure> windowsInstallFailure(const ProcessResult& result, const std::string& manualCommand);

struct WindowsToolInstallOptions {
  std::string url = corvaneInstallScriptUrl();
  std::string runningExecutable;
  std::map<std::string, std::string> environment;
  // Overrides the Windows PowerShell path (tests point it at a fake).
  std::optional<std::string> powerShell;
  ProcessLauncher* launcher = &ProcessLauncher::system();
  std::shared_ptr<HttpTransport> transport;
  // Where the private download folder is made.
  std::string temporaryFolder;
  InstallFileSystem* fs = nullptr;
  std::function<void(const std::string&)> debugLine;
};

// Downloads, checks and runs the install script. Every outcome of the run
// is returned; other errors fail the future.
Future<std::optional<ToolInstallFailure>> installWindowsTools(WindowsToolInstallOptions options,
                                                             std::function<void(std::string line)> onLine);

}  // namespace corvane
