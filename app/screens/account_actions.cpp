#include "app/screens/account_actions.h"

#include "app/state/swarm.h"

namespace corvane {

Future<void> runAccountMenu(AccountMenuHost host) {
  TitlebarDropdowns* dropdowns = host.dropdowns;
  if (!dropdowns || !host.show) co_return;
  if (dropdowns->close(kAccountDropdown)) co_return;
  const std::optional<CurrentUserProfile>& p = host.profile;
  AccountMenuArgs args{.showDevices = !host.viewer,
                       .email = p ? p->email : std::string(),
                       .name = p ? p->name.value_or("") : std::string(),
                       .ownsPointer = host.ownsPointer};
  auto show = host.show;
  // Named before the await: temporaries inside a co_await are not safe here.
  Future<std::optional<AccountMenuChoice>> shown = dropdowns->open<std::optional<AccountMenuChoice>>(
      kAccountDropdown, [show, args](TitlebarDropdowns::Register onOpen) mutable {
        args.onOpen = std::move(onOpen);
        return show(std::move(args));
      });
  std::optional<AccountMenuChoice> choice = co_await shown;
  if (!choice || !host.mounted || !host.mounted()) co_return;
  if (host.act) host.act(*choice);
}

void openDevicesWorkspace(const DevicesOpenHost& host) {
  if (!host.ready || host.viewer) return;
  if (host.form) {
    if (host.form->locked) {
      if (host.form->warn) host.form->warn(kCheckPendingBeforeDevices);
      return;
    }
    if (host.form->close) host.form->close();
  }
  if (host.closeSearch) host.closeSearch();
  if (host.dismissTransientMenus) host.dismissTransientMenus();
  if (host.openDevices) host.openDevices();
  if (host.activeTabKind && host.activeTabKind() == kDevicesTabKind && host.openConversation) host.openConversation();
}

}  // namespace corvane
