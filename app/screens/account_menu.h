// The account menu under the title bar's account control: who is signed in,
// then the account's places, then "Sign out".
//
//   std::optional<AccountMenuChoice> c = co_await showAccountMenu(ctx, {.showDevices = true, .email = e});
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/foundation/future.h"
#include "ui/widgets/basic.h"

namespace corvane {

enum class AccountMenuChoice { profile, addPhone, devices, store, customize, notifications, settings, signOut };

// "Profile", "Add Phone", …, "Sign out".
std::string accountMenuLabel(AccountMenuChoice c);
// "AccountMenuChoice.signOut".
std::string toString(AccountMenuChoice c);
// The rows in order; "Devices" only when shown.
std::vector<AccountMenuChoice> accountMenuChoices(bool showDevices);

struct AccountMenuArgs {
  bool showDevices = false;
  std::string email{};
  std::string name{};
  std::function<void(std::function<void()> dismiss)> onOpen{};
  std::function<bool(ui::Offset)> ownsPointer{};
};

// 264 wide, its right edge 8 from the window's and its top 46 down.
Future<std::optional<AccountMenuChoice>> showAccountMenu(ui::BuildContext& context, AccountMenuArgs args);

}  // namespace corvane
