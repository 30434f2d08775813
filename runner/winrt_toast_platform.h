// The Windows Runtime toast platform of one application id: the notifier's
// setting, showing a toast document, removing a toast from the history.
// The runtime's entry points are looked up in combase.dll when first
// needed; where they or the toast classes are missing, the permission is
// "unavailable" and nothing is shown.
//
//   WinRtToastPlatform toasts;
//   CorvaneNotifications notifications(engine->messenger(), toasts);
//
// Platform thread only (a single-threaded apartment).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "runner/corvane_notifications.h"

namespace corvane::runner {

// "granted" for an enabled setting (0), "denied" for one turned off by the
// application's, the user's or the group policy's choice (1 to 3),
// "unavailable" for any other.
std::string ToastPermissionOfSetting(int32_t setting);
// A runtime failure: "unknown" for element not found (0x80070490), else
// "unavailable".
std::string ToastPermissionOfError(HRESULT error);

class WinRtToastPlatform final : public ToastPlatform {
 public:
  std::string QueryPermission() override;
  bool Show(const std::wstring& document, const std::wstring& tag) override;
  void Withdraw(const std::wstring& tag) override;
};

}  // namespace corvane::runner
