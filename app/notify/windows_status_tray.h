// The application's side of the tray status menu on `corvane/status_menu`:
// sends the menu's entries when they change, passes the user's choice to
// the main screen, brings the window forward, and says once, with a system
// notification, that the application keeps running in the tray.
//
//   WindowsStatusTray& tray = windowsStatusTray();
//   tray.install();                                              // root shell, not under test
//   co_await tray.update(entries, workingEntries, true);         // main screen
//   tray.setSelectionHandler([&](const ui::EncodableMap& entry) { open(entry); });
//
// A runner without the channel makes every call do nothing. Loop thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/core/on_off_preference.h"
#include "app/notify/system_notifications.h"
#include "ui/foundation/lifetime.h"
#include "ui/services/method_channel.h"

namespace corvane {

inline constexpr char kStatusMenuChannel[] = "corvane/status_menu";
inline constexpr char kTrayNoticeId[] = "corvane-tray-notice";

class WindowsStatusTray {
 public:
  using SelectionHandler = std::function<void(const ui::EncodableMap& entry)>;

  // `notifications` and `trayNotice` must outlive this object.
  WindowsStatusTray(SystemNotifications& notifications, OnOffPreference& trayNotice,
                    ui::BinaryMessenger* messenger = nullptr);

  // Sets the channel's handler on the first call.
  void install();
  // Brings the window forward on `openApp` (none: nothing happens).
  void setRevealWindow(std::function<Future<void>()> reveal) { reveal_ = std::move(reveal); }
  // The main screen's handler while it is mounted; null clears it.
  void setSelectionHandler(SelectionHandler handler) { onSelected_ = std::move(handler); }

  // Sends `update` unless the menu's JSON text equals the last one sent
  // (remembered before the send). A missing handler is ignored; other
  // failures are passed on.
  Future<void> update(ui::EncodableList entries, ui::EncodableList workingEntries, bool workspaceAvailable);
  // An empty menu with `workspaceAvailable` false.
  Future<void> clear();
  // Asks the runner to quit the application.
  Future<void> quit();

 private:
  Future<ui::EncodableValue> handle(const ui::MethodCall& call);
  Future<void> noticeOnce();
  Future<void> showNotice();

  SystemNotifications& notifications_;
  OnOffPreference& trayNotice_;
  ui::MethodChannel channel_;
  std::function<Future<void>()> reveal_;
  SelectionHandler onSelected_;
  std::optional<std::string> lastMenu_;
  bool installed_ = false;
  std::optional<Future<void>> noticeInFlight_;
  Lifetime lifetime_;
};

// The process-wide tray over `systemNotifications()` and the stored
// tray-notice switch.
WindowsStatusTray& windowsStatusTray();
// Asks the runner to quit (the in-window menu's quit entry).
Future<void> quitCorvane();

namespace internal {
// JSON text of a channel value (maps with text keys as objects).
std::string jsonTextOf(const ui::EncodableValue& value);
}  // namespace internal

}  // namespace corvane
