// The runner's side of `corvane/notifications`: reads whether the program
// may show notifications, shows a toast (replacing one with the same tag)
// and withdraws one. The toasts themselves go through a `ToastPlatform`:
// the program's is the Windows Runtime one (winrt_toast_platform.h).
//
//   WinRtToastPlatform toasts;
//   CorvaneNotifications notifications(engine->messenger(), toasts);
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runner/method_channel.h"

namespace corvane::runner {

inline constexpr char kToastAppId[] = "Ombrix.Corvane";
inline constexpr wchar_t kToastGroup[] = L"corvane";

// The toast platform of one application id.
class ToastPlatform {
 public:
  virtual ~ToastPlatform() = default;
  // "granted", "denied", "unavailable" or "unknown"; never asks the user.
  virtual std::string QueryPermission() = 0;
  // Shows the toast document under `tag` in `kToastGroup`; false when any
  // step failed.
  virtual bool Show(const std::wstring& document, const std::wstring& tag) = 0;
  virtual void Withdraw(const std::wstring& tag) = 0;
};

// `&<>"'` as entities; controls below U+0020 but tab, line feed and
// carriage return dropped.
std::wstring XmlEscape(std::wstring_view text);
// The launch link when it is at most 240 bytes and begins with
// "corvane://notification"; else that prefix alone.
std::wstring ToastLaunchUri(const std::optional<std::string>& launch);
// The toast's XML text: a protocol activation with the launch link, the
// title on one line, then the body.
std::wstring ToastDocument(const std::wstring& title, const std::wstring& body, const std::wstring& launch);

class CorvaneNotifications {
 public:
  // `messenger` and `platform` must outlive this object.
  CorvaneNotifications(BinaryMessenger* messenger, ToastPlatform& platform);
  ~CorvaneNotifications();
  CorvaneNotifications(const CorvaneNotifications&) = delete;
  CorvaneNotifications& operator=(const CorvaneNotifications&) = delete;

 private:
  void HandleNotificationsCall(const ui::MethodCall& call, const MethodReply& reply);
  std::string ShowToast(const std::wstring& tag, const std::wstring& title, const std::wstring& body,
                        const std::wstring& launch);

  RunnerMethodChannel channel_;
  ToastPlatform& platform_;
};

}  // namespace corvane::runner
