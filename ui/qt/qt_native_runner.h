// The runner's side of the native channels on Linux, inside this process:
// it answers what the application sends on `corvane/clipboard_image`
// (the Qt clipboard), `corvane/fonts` (Qt's font database),
// `corvane/status_menu` (a system tray icon, where the desktop has a tray),
// `corvane/notifications` (the desktop's notification service on the
// session bus; a click on one comes back as its launch link) and
// `corvane/community_links` (corvane:// links from the command line and
// clicked notifications, held until the application is ready), and calls
// the application's handlers as the Windows runner does. What the desktop lacks answers "unavailable", and the tray
// channel then has no handler.
//
//   QtNativeRunner runner(binding.messenger(), {.showWindow = show, .quit = quit});
//
// Qt's thread (the UI loop) only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/services/binary_messenger.h"
#include "ui/services/method_channel.h"

namespace corvane::ui {

struct QtNativeRunnerHooks {
  // Brings the window forward (before the tray's `openApp` is sent).
  std::function<void()> showWindow{};
  // The tray's Quit and the `quit` call.
  std::function<void()> quit{};
  // Off: no tray icon even where a tray exists (tests).
  bool tray = true;
  // On: the tray starts with startTray(), not with the runner. Asking
  // whether a tray exists waits for the session bus, which start-up does
  // not have to wait for before its first frame.
  bool deferTray = false;
};

class QtNativeRunner {
 public:
  // Takes `app`'s outgoing hook until destroyed.
  explicit QtNativeRunner(PlatformMessenger& app, QtNativeRunnerHooks hooks = {});
  ~QtNativeRunner();
  QtNativeRunner(const QtNativeRunner&) = delete;
  QtNativeRunner& operator=(const QtNativeRunner&) = delete;

  bool trayShown() const;
  // Hands corvane:// links (11 to 240 bytes) to the application: held (at
  // most 20) until its "ready" call, then each sent as "open".
  void openLinks(const std::vector<std::string>& texts);
  // The window's close: with the tray icon shown, tells the application
  // "hidden" and answers true (the window is to be hidden, not closed).
  bool hideOnClose();
  // Starts the tray when it was deferred; status-menu updates that came
  // before are shown. Later calls do nothing.
  void startTray();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  PlatformMessenger& app_;
};

// The notification service's answers on Linux, as the Windows runner's
// permission texts: "granted" while a service owns the name, else
// "unavailable".
inline constexpr char kNotificationServiceName[] = "org.freedesktop.Notifications";

}  // namespace corvane::ui
