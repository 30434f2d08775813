#include "runner/runner_window.h"

#include "runner/community_links.h"
#include "runner/single_instance.h"

namespace corvane::runner {

namespace {
// File drop, file dialogs, full screen, audio recording, screen geometry,
// opening URLs, video, the web view and window control, in that order.
constexpr const char* kPluginNames[] = {
    "file_drop",    "file_dialogs", "full_screen", "audio_recorder", "screen_geometry",
    "url_opener",   "video_player", "web_view",    "window_control",
};
}  // namespace

void RegisterPlugins(Engine& engine) {
  for (const char* name : kPluginNames) engine.RegisterPlugin(name);
}

RunnerWindow::RunnerWindow(const EngineProject& project) : project_(project) {}

RunnerWindow::~RunnerWindow() { viewController_.reset(); }

bool RunnerWindow::HandleCreate() {
  if (!Win32Window::HandleCreate()) return false;
  RECT frame = GetClientArea();
  viewController_ = CreateViewController(frame.right - frame.left, frame.bottom - frame.top, project_);
  if (!viewController_ || viewController_->engine() == nullptr || viewController_->view() == nullptr) return false;
  Engine& engine = *viewController_->engine();
  RegisterPlugins(engine);
  SetChildContent(viewController_->view()->GetNativeWindow());
  engine.SetNextFrameCallback([this] { Show(); });
  // A first frame comes even if the engine made one before the callback was set.
  viewController_->ForceRedraw();
  return true;
}

LRESULT RunnerWindow::HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (IsQuitMessage(message)) {
    Quit();
    return 0;
  }
  if (GetHandle() == nullptr) return 0;
  if (message == WM_TIMER && wparam == kQuitDeadlineTimer) {
    KillTimer(hwnd, kQuitDeadlineTimer);
    DestroyWindow(hwnd);
    return 0;
  }
  if (viewController_) {
    if (auto result = viewController_->HandleTopLevelWindowProc(hwnd, message, wparam, lparam)) return *result;
  }
  if (message == WM_FONTCHANGE && viewController_) viewController_->engine()->ReloadSystemFonts();
  return Win32Window::HandleMessage(hwnd, message, wparam, lparam);
}

void RunnerWindow::Quit() {
  if (quitting_) return;
  quitting_ = true;
  HWND hwnd = GetHandle();
  if (hwnd == nullptr) {
    PostQuitMessage(0);
    return;
  }
  if (SetTimer(hwnd, kQuitDeadlineTimer, kQuitDeadlineMs, nullptr) == 0 || !PostMessageW(hwnd, WM_CLOSE, 0, 0)) {
    DestroyWindow(hwnd);
  }
}

bool RunnerWindow::HandleHandOff(const wchar_t* commandLine) {
  if (quitting_) return false;
  CommunityLinks::Instance().OpenCommunityLinksFromCommandLine(commandLine);
  return true;
}

void RunnerWindow::HandleDestroy() {
  viewController_.reset();
  Win32Window::HandleDestroy();
}

}  // namespace corvane::runner
