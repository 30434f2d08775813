// The runner's one top-level window: its client area is the engine's view.
// It creates the view controller, registers the plugins, hands a second
// instance's command line to the link holder, quits in order (close, then
// a 5 s deadline) and tears down in a fixed order when destroyed.
//
//   RunnerWindow window(project);
//   window.Create(L"Corvane", {10, 10}, {1280, 720});
//   window.SetQuitOnClose(true);
#pragma once

#include <memory>

#include "runner/clipboard_image_channel.h"
#include "runner/corvane_fonts.h"
#include "runner/corvane_notifications.h"
#include "runner/winrt_toast_platform.h"
#include "runner/corvane_tray.h"
#include "runner/engine.h"
#include "runner/win32_window.h"

namespace corvane::runner {

inline constexpr UINT_PTR kQuitDeadlineTimer = 0x4351;
inline constexpr UINT kQuitDeadlineMs = 5000;

class RunnerWindow : public Win32Window {
 public:
  explicit RunnerWindow(const EngineProject& project);
  ~RunnerWindow() override;

  // Starts the orderly quit; runs once.
  void Quit();
  // A command line another instance received; false while quitting.
  bool HandleHandOff(const wchar_t* commandLine);

  ViewController* viewController() const { return viewController_.get(); }
  CorvaneTray* tray() const { return tray_.get(); }
  bool quitting() const { return quitting_; }

 protected:
  bool HandleCreate() override;
  LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;
  void HandleDestroy() override;

 private:
  EngineProject project_;
  // Drops the channel services; they talk to the engine's messenger, so
  // they go before the view controller.
  void ReleaseChannels();

  std::unique_ptr<ViewController> viewController_;
  WinRtToastPlatform toasts_;
  std::unique_ptr<ClipboardImageChannel> clipboard_;
  std::unique_ptr<CorvaneNotifications> notifications_;
  std::shared_ptr<CorvaneFonts> fonts_;
  std::shared_ptr<CorvaneTray> tray_;
  bool quitting_ = false;
};

// The plugins the engine is given, in registration order.
void RegisterPlugins(Engine& engine);

}  // namespace corvane::runner
