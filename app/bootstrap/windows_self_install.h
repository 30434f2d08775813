// The take-over of a copy started from where it was unpacked: when the
// running program lies in a versioned layout that is not the per-user
// install folder, its own launcher is started with `--install --wait-pid
// <pid>` and this process must end; when it already is the installed copy,
// the clean-up of old versions starts in the background.
//
//   switch (co_await selfInstall.ensureInstalled()) ...
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/environment.h"
#include "app/platform/install_file_system.h"
#include "app/state/self_install_outcome.h"
#include "ui/foundation/future.h"

namespace corvane {

// The folder holding `app` when `exePath` is <root>/app/<anything>/corvane-desktop.exe
// (names compared in any case, '\' or '/' separators); no other test.
std::optional<std::string> layoutRootOf(const std::string& exePath);

// Both paths name one folder once links are resolved (by `resolve`, which
// gives none on failure), a \\?\ or \\?\UNC\ prefix is dropped, separators
// become '\', "." and ".." are applied, trailing separators removed and
// letters lowered.
bool sameFolder(const std::string& a, const std::string& b,
                const std::function<std::optional<std::string>(const std::string&)>& resolve);

struct WindowsSelfInstallOptions {
  std::string executablePath;
  const Environment* environment = &Environment::process();
  InstallFileSystem* fs = nullptr;
  std::function<std::optional<std::string>()> userProgramFiles;
  std::function<std::optional<std::string>(const std::string&)> resolve;
  // Starts a program detached; throws when it cannot.
  std::function<void(const std::string& program, const std::vector<std::string>& arguments)> startDetached;
  // The clean-up of the install root (WindowsUpdateSwap::cleanUp by default).
  std::function<Future<void>(const std::string& root)> cleanUp;
  std::function<void(const std::string&)> debugLine;
};

class WindowsSelfInstall {
 public:
  explicit WindowsSelfInstall(WindowsSelfInstallOptions options);
  // CORVANE_DESKTOP_INSTALL_ROOT, else the per-user Program Files folder
  // and "Corvane"; none when neither is known.
  std::optional<std::string> installRoot() const;
  // Never fails.
  SelfInstallOutcome ensureInstalled();

 private:
  WindowsSelfInstallOptions options_;
  Future<void> cleaning_;
};

}  // namespace corvane
