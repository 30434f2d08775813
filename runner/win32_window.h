// The runner's top-level window: registers its class, creates itself scaled
// for the monitor's DPI, follows the system's dark or light app theme in its
// title bar and keeps one child view filling the client area. Subclasses
// override the hooks.
//
//   MyWindow w; w.Create(L"Title", {10, 10}, {1280, 720}); w.SetQuitOnClose(true);
#pragma once

#include <windows.h>

#include <string>

namespace corvane::runner {

class Win32Window {
 public:
  struct Point {
    int x;
    int y;
  };
  struct Size {
    int width;
    int height;
  };

  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Origin and size in logical pixels. True when the window exists and the
  // creation hook succeeded. Not visible until Show.
  bool Create(const std::wstring& title, const Point& origin, const Size& size);
  // Runs the destroy hook and destroys the native window.
  void Destroy();
  // Makes `content` the child filling the client area, with keyboard focus.
  void SetChildContent(HWND content);
  HWND GetHandle() const { return window_; }
  RECT GetClientArea() const;
  void SetQuitOnClose(bool quitOnClose) { quitOnClose_ = quitOnClose; }
  // Shows the window normally; true when it was visible before.
  bool Show();

  static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

 protected:
  virtual LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  virtual bool HandleCreate() { return true; }
  virtual void HandleDestroy() {}

 private:
  HWND window_ = nullptr;
  HWND child_ = nullptr;
  bool quitOnClose_ = false;
};

// Sets the window's title bar dark or light after the user's app theme;
// leaves it alone when the theme cannot be read.
void ApplyDarkTitleBar(HWND window);

}  // namespace corvane::runner
