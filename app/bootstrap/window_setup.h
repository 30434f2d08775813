// The application's one top-level window, through the window-control
// plug-in: its first configuration at start-up, bringing it forward on
// request, and keeping it where it is while a native picker is open.
//
//   co_await configureDesktopWindow(control, [](const std::string& s) { SpeedMarks::launch(s); });
//   co_await revealWindow(control);                      // from the tray or a notice
//   auto files = co_await whileNativePicker<std::vector<std::string>>([&] { return picker.pickFiles({}); });
//
// UI thread only.
#pragma once

#include <functional>
#include <string>

#include "ui/services/window_control.h"

namespace corvane {

// The first window options: 1280 x 800 centred, at least 880 x 560, titled
// "Corvane", without the system's title bar.
ui::WindowOptions firstWindowOptions();

// Initialises the plug-in, applies the first options, then shows, maximises
// and focuses the window, each step waited for; `speedMark` hears each
// step's mark. A failure of the plug-in fails the returned future.
Future<void> configureDesktopWindow(ui::WindowControl& control,
                                    std::function<void(const std::string& step)> speedMark = nullptr);

// Restores a minimised window, then shows and focuses it; does nothing
// while a native picker is open. Failures of the plug-in are swallowed.
Future<void> revealWindow(ui::WindowControl& control);

// How many native pickers are open now.
int openNativePickers();

namespace internal {
// Counts one open picker for its lifetime.
struct OpenPicker {
  OpenPicker();
  ~OpenPicker();
  OpenPicker(const OpenPicker&) = delete;
  OpenPicker& operator=(const OpenPicker&) = delete;
};
}  // namespace internal

// Runs `action` (which opens a native picker) counted as an open picker
// until it completes or fails; its result or failure is passed on.
template <class T>
Future<T> whileNativePicker(std::function<Future<T>()> action) {
  ::corvane::internal::OpenPicker open;
  Future<T> running = action();
  co_return co_await running;
}

}  // namespace corvane
