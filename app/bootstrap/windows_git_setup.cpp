#include "app/bootstrap/windows_git_setup.h"

#include "app/core/home_dir.h"
#include "app/core/windows_path.h"

namespace corvane {

WindowsGitSetup::WindowsGitSetup(WindowsGitSetupOptions options) : options_(std::move(options)) {}

bool WindowsGitSetup::gitIsThere() const {
  const Environment& env = *options_.environment;
  std::string path = env.get("PATH").value_or(env.get("Path").value_or(""));
  size_t start = 0;
  while (start <= path.size()) {
    size_t semi = path.find(';', start);
    std::string entry = path.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    if (!entry.empty() && options_.exists(joinWindowsPath(entry, "git.exe"))) return true;
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  std::vector<std::string> roots;
  for (const char* name : {"ProgramFiles", "ProgramW6432", "ProgramFiles(x86)"}) {
    if (auto v = env.get(name); v && !v->empty()) roots.push_back(*v);
  }
  if (auto local = env.get("LOCALAPPDATA"); local && !local->empty()) roots.push_back(joinWindowsPath(*local, "Programs"));
  for (const std::string& root : roots) {
    if (options_.exists(joinWindowsPath(joinWindowsPath(joinWindowsPath(root, "Git"), "bin"), "bash.exe"))) return true;
  }
  return false;
}

std::optional<std::string> WindowsGitSetup::marker() const {
  auto home = maybeHomeDir(*options_.environment, true);
  if (!home) return std::nullopt;
  return joinWindowsPath(joinWindowsPath(joinWindowsPath(*home, ".corvane"), "run"), "git-install-tried");
}

Future<void> WindowsGitSetup::start() {
  if (!options_.enabled || gitIsThere()) co_return;
  auto file = marker();
  if (!file || options_.exists(*file)) co_return;
  std::string line;
  try {
    options_.createMarker(*file);
    ProcessCommand command;
    command.executable = "winget";
    command.arguments = {"install", "--id", "Git.Git", "-e", "--silent", "--scope", "user",
                         "--accept-source-agreements", "--accept-package-agreements", "--disable-interactivity"};
    auto running = options_.launcher->run(command);
    ProcessResult result = co_await running;
    line = result.exitCode == 0 ? std::string("Git for Windows installed")
                                : "Git for Windows was not installed: winget exited " + std::to_string(result.exitCode);
  } catch (const std::exception& e) {
    line = std::string("Git for Windows was not installed: ") + e.what();
  }
  if (options_.log) options_.log(line);
}

}  // namespace corvane
