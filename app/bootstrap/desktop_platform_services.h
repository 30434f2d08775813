// The services the state object gets on the Windows desktop: the updater,
// the environment provisioner (the tool installer behind it), the take-over
// of a copy started from elsewhere and the git set-up. Elsewhere nothing is
// added (the state object then checks for no updates and takes the tools as
// present); under test or in the viewer build there is no take-over and no
// git install.
//
//   setDesktopPlatformServices([](AppNotifierDeps& d) { addDesktopPlatformServices(d, {}); });
#pragma once

#include <functional>
#include <string>

#include "app/core/home_dir.h"
#include "app/core/process_facts.h"
#include "app/platform/environment.h"
#include "app/state/app_notifier.h"

namespace corvane {

struct DesktopPlatformFacts {
  bool windows = kHostIsWindows;
  bool underTest = kUnderTest();
  bool viewer = kViewerMode;
  // The running corvane-desktop.exe; empty: runningExecutablePath().
  std::string executablePath;
  // Empty: this build's version.
  std::string runningVersion;
  const Environment* environment = &Environment::process();
};

// TEMP, else TMP, else the user's AppData\Local\Temp; none without any.
std::optional<std::string> windowsTemporaryFolder(const Environment& environment);

void addDesktopPlatformServices(AppNotifierDeps& deps, DesktopPlatformFacts facts);

}  // namespace corvane
