// What the title bar's account control runs: the account menu (a second
// press closes it) and the entry chosen in it, and opening the Devices
// workspace.
//
//   co_await runAccountMenu(host);
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/screens/account_control.h"
#include "app/screens/account_menu.h"
#include "ui/foundation/future.h"

namespace corvane {

inline constexpr char kAccountDropdown[] = "account";
inline constexpr char kNotificationInboxDropdown[] = "notificationInbox";
inline constexpr char kCheckPendingBeforeDevices[] = "Check the pending creation before opening Devices.";

struct AccountMenuHost {
  std::function<bool()> mounted{};
  bool viewer = false;
  std::optional<CurrentUserProfile> profile{};
  TitlebarDropdowns* dropdowns = nullptr;
  // A press on the avatar itself is not a press outside the menu.
  std::function<bool(ui::Offset)> ownsPointer{};
  std::function<Future<std::optional<AccountMenuChoice>>(AccountMenuArgs)> show{};
  // What a choice runs; unset ones do nothing.
  std::function<void(AccountMenuChoice)> act{};
};

// Toggles the account menu; acts on the choice while still mounted.
Future<void> runAccountMenu(AccountMenuHost host);

// The new-agent form as the Devices opening sees it (none: no form open).
struct OpenNewAgentForm {
  bool locked = false;
  std::function<void(const std::string& warning)> warn{};
  std::function<void()> close{};  // without restoring focus
};

struct DevicesOpenHost {
  // The route is current, no dialog and no spoken-task palette is up.
  bool ready = false;
  bool viewer = false;
  std::optional<OpenNewAgentForm> form{};
  std::function<void()> closeSearch{};
  std::function<void()> dismissTransientMenus{};
  std::function<void()> openDevices{};
  std::function<std::string()> activeTabKind{};
  // Opens the Devices conversation of the now active Devices tab.
  std::function<void()> openConversation{};
};

// Refuses silently while not ready or on a viewer device; a locked form
// gets a warning and nothing opens.
void openDevicesWorkspace(const DevicesOpenHost& host);

}  // namespace corvane
