// The start-up sequence: speed marks, file logs and the crash log, the
// window set-up, then the root view inside the state scope, whose state
// object bootstraps on first use. After the first frame the speed mark
// "first frame" and the `.started` marker follow.
//
//   CorvaneWidgetsBinding binding;
//   binding.initInstances();
//   co_await startCorvane(binding, {.configureWindow = configureDesktopWindow});
#pragma once

#include <functional>
#include <string>

#include "ui/foundation/future.h"
#include "ui/widgets/view_binding.h"

namespace corvane {

struct StartOptions {
  // The per-user state folder (~/.corvane/desktop-app-v2 when empty).
  std::string stateFolder;
  // Sets up the desktop window; none runs headless.
  std::function<Future<void>()> configureWindow;
  // Where the `.started` marker goes (beside the program when empty).
  std::string startedMarker;
  // Completes once the window shows its first frame; none: drawn counts as
  // shown.
  Future<void> firstFramePresented;
};

// Completes once the root view has been handed to the binding.
Future<void> startCorvane(ui::ViewBinding& binding, StartOptions options = {});

}  // namespace corvane
