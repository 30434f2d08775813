#include "app/bootstrap/window_setup.h"

namespace corvane {
namespace {

int gOpenPickers = 0;

}  // namespace

namespace internal {
OpenPicker::OpenPicker() { ++gOpenPickers; }
OpenPicker::~OpenPicker() { --gOpenPickers; }
}  // namespace internal

int openNativePickers() { return gOpenPickers; }

ui::WindowOptions firstWindowOptions() {
  return {.width = 1280, .height = 800, .minWidth = 880, .minHeight = 560, .center = true, .title = "Corvane",
          .hiddenTitleBar = true};
}

Future<void> configureDesktopWindow(ui::WindowControl& control, std::function<void(const std::string&)> speedMark) {
  auto mark = [&](const std::string& step) {
    if (speedMark) speedMark(step);
  };
  Future<void> init = control.ensureInitialized();
  co_await init;
  mark("window manager ready");
  Future<void> ready = control.waitUntilReadyToShow(firstWindowOptions());
  co_await ready;
  mark("window ready to show");
  Future<void> shown = control.show();
  co_await shown;
  mark("window shown");
  Future<void> maximized = control.maximize();
  co_await maximized;
  mark("window maximized");
  Future<void> focused = control.focus();
  co_await focused;
}

Future<void> revealWindow(ui::WindowControl& control) {
  if (openNativePickers() > 0) co_return;
  try {
    Future<bool> minimized = control.isMinimized();
    if (co_await minimized) {
      Future<void> restored = control.restore();
      co_await restored;
    }
    Future<void> shown = control.show();
    co_await shown;
    Future<void> focused = control.focus();
    co_await focused;
  } catch (...) {
    // The window stays as it was.
  }
}

}  // namespace corvane
