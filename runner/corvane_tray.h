// The program's icon in the Windows notification area and the status menu
// that opens from it, kept current by the application over
// `corvane/status_menu`: agent sessions ready for the user, sessions at
// work, "Open Corvane" and "Quit". The tray also tells the application
// when a close only hid the window.
//
//   auto tray = std::make_shared<CorvaneTray>(messenger, hwnd, [&] { window.Quit(); });
//   tray->Start();
//   if (auto r = tray->HandleWindowMessage(message, wparam, lparam)) return *r;   // window procedure
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runner/method_channel.h"

namespace corvane::runner {

inline constexpr UINT kTrayCallbackMessage = 0x8052;
inline constexpr UINT kTrayMenuOpen = 1;
inline constexpr UINT kTrayMenuQuit = 2;
inline constexpr UINT kTrayReadyBase = 1000;
inline constexpr UINT kTrayWorkingBase = 2000;

// A title as menu text: tabs and line breaks become spaces, more than 60
// UTF-16 units end in "…" (a surrogate pair is not split), "&" is doubled.
std::wstring TrayMenuLabel(const std::string& title);
// An entry's age from its time in epoch milliseconds: "now" (ready) or
// seconds, then minutes, hours and days; empty for a time of 0 or less.
std::wstring FormatEntryAge(int64_t millis, bool ready, int64_t nowMillis);

class CorvaneTray : public std::enable_shared_from_this<CorvaneTray> {
 public:
  CorvaneTray(BinaryMessenger* messenger, HWND window, std::function<void()> quit);
  ~CorvaneTray();

  // Binds the channel (weakly) and adds the icon; when the icon cannot be
  // added the window is shown instead.
  void Start();
  std::optional<LRESULT> HandleWindowMessage(UINT message, WPARAM wparam, LPARAM lparam);
  bool IsIconShown();
  void SendHidden();
  void BeginClose();
  void Shutdown();

  // The status menu for the current entries; the caller destroys it.
  HMENU BuildStatusMenu() const;
  // Acts on a command chosen in a menu built from the current entries.
  void ChooseCommand(UINT command) { Act(command, ready_, working_); }
  std::wstring Tooltip() const;

 private:
  void HandleCall(const ui::MethodCall& call, const MethodReply& reply);
  void ApplyUpdate(const ui::EncodableValue& menu);
  void AddIcon();
  void RefreshTooltip();
  void ShowStatusMenu(POINT anchor);
  void Act(UINT command, const ui::EncodableList& ready, const ui::EncodableList& working);
  void SendSelected(const ui::EncodableValue& entry);
  void SendOpenApp();

  std::unique_ptr<RunnerMethodChannel> channel_;
  HWND window_;
  std::function<void()> quit_;
  UINT taskbarCreated_ = 0;
  HICON icon_ = nullptr;
  bool ownsIcon_ = false;
  bool iconAdded_ = false;
  bool closing_ = false;
  bool shutDown_ = false;
  bool menuOpen_ = false;
  bool workspaceAvailable_ = false;
  ui::EncodableList ready_;
  ui::EncodableList working_;
};

}  // namespace corvane::runner
