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

RunnerWindow::~RunnerWindow() {
  ReleaseChannels();
  viewController_.reset();
}

void RunnerWindow::ReleaseChannels() {
  CommunityLinks::Instance().CloseCommunityLinksChannel();
  if (tray_) tray_->Shutdown();
  tray_.reset();
  if (fonts_) fonts_->CancelJob();
  fonts_.reset();
  notifications_.reset();
  clipboard_.reset();
}

bool RunnerWindow::HandleCreate() {
  if (!Win32Window::HandleCreate()) return false;
  RECT frame = GetClientArea();
  viewController_ = CreateViewController(frame.right - frame.left, frame.bottom - frame.top, project_);
  if (!viewController_ || viewController_->engine() == nullptr || viewController_->view() == nullptr) return false;
  Engine& engine = *viewController_->engine();
  RegisterPlugins(engine);
  if (BinaryMessenger* messenger = engine.messenger()) {
    clipboard_ = std::make_unique<ClipboardImageChannel>(messenger, GetHandle());
    notifications_ = std::make_unique<CorvaneNotifications>(messenger, toasts_);
    fonts_ = std::make_shared<CorvaneFonts>(messenger, GetHandle());
    fonts_->Register();
    tray_ = std::make_shared<CorvaneTray>(messenger, GetHandle(), [this] { Quit(); });
    CommunityLinks::Instance().RegisterCommunityLinksChannel(messenger);
  }
  SetChildContent(viewController_->view()->GetNativeWindow());
  engine.SetNextFrameCallback([this] {
    Show();
    if (tray_) tray_->Start();
  });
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
  if (fonts_ && fonts_->HandleTimer(message, wparam)) return 0;
  if (tray_) {
    if (auto handled = tray_->HandleWindowMessage(message, wparam, lparam)) return *handled;
    // With the icon in the notification area, closing only hides the window.
    if (message == WM_CLOSE && !quitting_ && tray_->IsIconShown()) {
      ShowWindow(hwnd, SW_HIDE);
      tray_->SendHidden();
      return 0;
    }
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
  if (tray_) tray_->BeginClose();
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
  ReleaseChannels();
  viewController_.reset();
  Win32Window::HandleDestroy();
}

}  // namespace corvane::runner
