#include "runner/win32_window.h"

#include <dwmapi.h>

#include "runner/engine.h"

namespace corvane::runner {

namespace {

constexpr wchar_t kWindowClass[] = L"CorvaneRunnerWindow";
constexpr int kIconResource = 101;
constexpr DWORD kDarkModeAttribute = 20;
constexpr wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

int gWindowsAlive = 0;
bool gClassRegistered = false;

void RegisterWindowClass() {
  if (gClassRegistered) return;
  WNDCLASSW wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = Win32Window::WndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(kIconResource));
  wc.lpszClassName = kWindowClass;
  RegisterClassW(&wc);
  gClassRegistered = true;
}

void UnregisterWindowClass() {
  UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr));
  gClassRegistered = false;
}

// Present from Windows 10 1607 on; looked up so older systems still start.
void EnableFullDpiSupportIfAvailable(HWND hwnd) {
  HMODULE user32 = LoadLibraryW(L"User32.dll");
  if (user32 == nullptr) return;
  using EnableNonClientDpiScaling = BOOL(WINAPI*)(HWND);
  auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
      reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (enable != nullptr) enable(hwnd);
  FreeLibrary(user32);
}

int Scale(int logical, double scale) { return static_cast<int>(logical * scale); }

}  // namespace

Win32Window::Win32Window() { ++gWindowsAlive; }

Win32Window::~Win32Window() {
  --gWindowsAlive;
  Destroy();
}

bool Win32Window::Create(const std::wstring& title, const Point& origin, const Size& size) {
  Destroy();
  RegisterWindowClass();
  HMONITOR monitor = MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
  double scale = MonitorDpi(monitor) / 96.0;
  HWND hwnd = CreateWindowExW(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, Scale(origin.x, scale),
                              Scale(origin.y, scale), Scale(size.width, scale), Scale(size.height, scale), nullptr,
                              nullptr, GetModuleHandleW(nullptr), this);
  if (hwnd == nullptr) return false;
  ApplyDarkTitleBar(hwnd);
  return HandleCreate();
}

void Win32Window::Destroy() {
  HandleDestroy();
  if (window_ != nullptr) {
    HWND hwnd = window_;
    window_ = nullptr;
    DestroyWindow(hwnd);
  }
  if (gWindowsAlive == 0) UnregisterWindowClass();
}

void Win32Window::SetChildContent(HWND content) {
  child_ = content;
  SetParent(content, window_);
  RECT frame = GetClientArea();
  MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
  SetFocus(child_);
}

RECT Win32Window::GetClientArea() const {
  RECT frame{};
  GetClientRect(window_, &frame);
  return frame;
}

bool Win32Window::Show() { return ShowWindow(window_, SW_SHOWNORMAL) != 0; }

LRESULT CALLBACK Win32Window::WndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Window*>(create->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    EnableFullDpiSupportIfAvailable(hwnd);
    self->window_ = hwnd;
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
    return self->HandleMessage(hwnd, message, wparam, lparam);
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      window_ = nullptr;
      Destroy();
      if (quitOnClose_) PostQuitMessage(0);
      return 0;
    case WM_DPICHANGED: {
      auto* r = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE: {
      RECT frame = GetClientArea();
      if (child_ != nullptr) {
        MoveWindow(child_, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
      }
      return 0;
    }
    case WM_ACTIVATE:
      if (child_ != nullptr) SetFocus(child_);
      return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      ApplyDarkTitleBar(hwnd);
      return 0;
  }
  return DefWindowProcW(window_ != nullptr ? window_ : hwnd, message, wparam, lparam);
}

void ApplyDarkTitleBar(HWND window) {
  DWORD light = 0;
  DWORD size = sizeof light;
  if (RegGetValueW(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) !=
      ERROR_SUCCESS) {
    return;
  }
  BOOL dark = light == 0 ? TRUE : FALSE;
  DwmSetWindowAttribute(window, kDarkModeAttribute, &dark, sizeof dark);
}

}  // namespace corvane::runner
