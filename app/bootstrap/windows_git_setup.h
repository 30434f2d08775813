// Git for Windows for the current user, installed silently with winget at
// most once per user when git is nowhere to be found. The marker
// `.corvane\run\git-install-tried` is written before the attempt, so a
// failed or interrupted attempt is never repeated. The outcome only goes to
// `log`.
//
//   WindowsGitSetup git({.environment = &env, .log = [](auto line) { appLog.info("setup", line); }});
//   git.start().ignore();
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/platform/environment.h"
#include "app/platform/process_launcher.h"
#include "ui/foundation/future.h"

namespace corvane {

struct WindowsGitSetupOptions {
  const Environment* environment = &Environment::process();
  std::function<bool(const std::string& path)> exists;
  // Creates the marker file and its folders; throws on failure.
  std::function<void(const std::string& path)> createMarker;
  ProcessLauncher* launcher = &ProcessLauncher::system();
  // Off under test.
  bool enabled = true;
  std::function<void(const std::string& line)> log;
};

class WindowsGitSetup {
 public:
  explicit WindowsGitSetup(WindowsGitSetupOptions options);

  // `git.exe` on PATH (or Path), or Git's bash.exe under a Program Files
  // folder or LOCALAPPDATA\Programs.
  bool gitIsThere() const;
  // The marker path; none without a home folder.
  std::optional<std::string> marker() const;
  // Ends when the attempt, if any, has ended; never fails.
  Future<void> start();

 private:
  WindowsGitSetupOptions options_;
};

}  // namespace corvane
