// The window-control plug-in: what the application asks of its one
// top-level window. Each call completes when the platform has done it.
//
//   co_await control.ensureInitialized();
//   co_await control.waitUntilReadyToShow({.width = 1280, .height = 800, .center = true});
//   co_await control.show();
#pragma once

#include <string>

#include "ui/foundation/change_notifier.h"
#include "ui/foundation/future.h"

namespace corvane::ui {

struct WindowOptions {
  double width = 0, height = 0;  // logical pixels; 0 leaves the size alone
  double minWidth = 0, minHeight = 0;
  bool center = false;
  std::string title{};
  bool hiddenTitleBar = false;  // the application draws its own chrome
};

class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual Future<void> ensureInitialized() = 0;
  // Applies `options`; completes when the window is ready to be shown.
  virtual Future<void> waitUntilReadyToShow(WindowOptions options) = 0;
  virtual Future<void> show() = 0;
  virtual Future<void> maximize() = 0;
  virtual Future<void> focus() = 0;
  virtual Future<bool> isMinimized() = 0;
  virtual Future<void> restore() = 0;
  // The caption buttons' calls; a platform without them does nothing.
  virtual Future<void> minimize() { return readyVoid(); }
  virtual Future<void> unmaximize() { return readyVoid(); }
  // As the system's close: the program may keep running in the tray.
  virtual Future<void> close() { return readyVoid(); }
  virtual Future<bool> isMaximized() { return Future<bool>::ready(false); }
  virtual Future<bool> isFullScreen() { return Future<bool>::ready(false); }
  virtual Future<void> setFullScreen(bool /*on*/) { return readyVoid(); }
  // Lets the system move the window with the pressed pointer.
  virtual Future<void> startDragging() { return readyVoid(); }
  // Tells its listeners when the window was maximised or restored; none:
  // never.
  virtual Listenable* stateChanges() { return nullptr; }
};

// The program's window once the program made it; none in tests.
inline WindowControl*& desktopWindowControl() {
  static WindowControl* window = nullptr;
  return window;
}

}  // namespace corvane::ui
