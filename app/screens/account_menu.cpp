#include "app/screens/account_menu.h"

#include "app/screens/activity_mark.h"
#include "app/screens/pane_menu.h"
#include "app/shared/app_theme.h"
#include "ui/widgets/text.h"

namespace corvane {

using namespace ui;

namespace {

struct ChoiceName {
  AccountMenuChoice choice;
  const char* name;
  const char* label;
};
constexpr ChoiceName kAccountChoices[] = {
    {AccountMenuChoice::profile, "profile", "Profile"},
    {AccountMenuChoice::addPhone, "addPhone", "Add Phone"},
    {AccountMenuChoice::devices, "devices", "Devices"},
    {AccountMenuChoice::store, "store", "Store"},
    {AccountMenuChoice::customize, "customize", "Appearance"},
    {AccountMenuChoice::notifications, "notifications", "Notifications"},
    {AccountMenuChoice::settings, "settings", "Settings"},
    {AccountMenuChoice::signOut, "signOut", "Sign out"},
};

const ChoiceName& accountChoice(AccountMenuChoice c) { return kAccountChoices[static_cast<int>(c)]; }

ViewPtr accountHeader(const std::string& name, const std::string& email) {
  const std::string shown = name.empty() ? email : name;
  BoxDecoration avatar;
  avatar.color = Color(0xFF2F5BEA);
  avatar.borderRadius = BorderRadius::circular(14);
  std::vector<ViewPtr> lines{make<Text>({.data = shown,
                                         .style = {.color = AppPalette::textPrimary(), .fontSize = 13, .fontWeight = 600},
                                         .softWrap = false,
                                         .overflow = TextOverflow::ellipsis,
                                         .maxLines = 1,
                                         .key = Key("account-menu-name")})};
  if (!name.empty() && !email.empty()) {
    lines.push_back(make<Text>({.data = email,
                                .style = {.color = AppPalette::textSecondary(), .fontSize = 12},
                                .softWrap = false,
                                .overflow = TextOverflow::ellipsis,
                                .maxLines = 1,
                                .key = Key("account-menu-email")}));
  }
  return make<Padding>(
      {.padding = EdgeInsets::symmetric(14, 10),
       .child = make<Row>(
           {.spacing = 10,
            .children = {make<SizedBox>(
                             {.width = 28,
                              .height = 28,
                              .child = make<DecoratedBox>(
                                  {.decoration = avatar,
                                   .child = make<Center>({.child = text(accountInitial(name, email),
                                                                        {.color = Color(0xFFFFFFFF), .fontSize = 13})})})}),
                         make<Expanded>({.child = make<Column>({.mainAxisSize = MainAxisSize::min,
                                                                .crossAxisAlignment = CrossAxisAlignment::start,
                                                                .children = std::move(lines)})})}})});
}

ViewPtr accountMenuBody(const AccountMenuArgs& a, const PaneMenuClose& close) {
  std::vector<ViewPtr> rows{accountHeader(a.name, a.email), make<AppMenuDivider>({})};
  for (AccountMenuChoice c : accountMenuChoices(a.showDevices)) {
    if (c == AccountMenuChoice::signOut) rows.push_back(make<AppMenuDivider>({}));
    const ChoiceName& n = accountChoice(c);
    rows.push_back(paneMenuItem([close, c] { close(c); },
                                make<Padding>({.padding = EdgeInsets::symmetric(10, 0),
                                               .child = make<Text>({.data = n.label,
                                                                    .key = Key(std::string("account-menu-") + n.name)})})));
  }
  SemanticsProperties p;
  p.label = "Account";
  p.container = true;
  return make<Semantics>(
      {.properties = p,
       .child = make<Padding>({.padding = EdgeInsets::symmetric(0, 6),
                               .child = make<Column>({.mainAxisSize = MainAxisSize::min,
                                                      .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                      .children = std::move(rows),
                                                      .key = Key("account-menu")})})});
}

}  // namespace

std::string accountMenuLabel(AccountMenuChoice c) { return accountChoice(c).label; }

std::string toString(AccountMenuChoice c) { return std::string("AccountMenuChoice.") + accountChoice(c).name; }

std::vector<AccountMenuChoice> accountMenuChoices(bool showDevices) {
  std::vector<AccountMenuChoice> out;
  for (const ChoiceName& n : kAccountChoices) {
    if (n.choice == AccountMenuChoice::devices && !showDevices) continue;
    out.push_back(n.choice);
  }
  return out;
}

Future<std::optional<AccountMenuChoice>> showAccountMenu(BuildContext& context, AccountMenuArgs args) {
  auto onOpen = args.onOpen;
  PaneMenuArgs menu{.maxWidth = 264,
                    .minWidth = 264,
                    .position = {.left = 0, .top = 46, .right = 8, .bottom = 0},
                    .body = [args](PaneMenuClose close) { return accountMenuBody(args, close); },
                    .focusFirst = false,
                    .ownsPointer = args.ownsPointer};
  if (onOpen) menu.onOpen = [onOpen](std::shared_ptr<OverlayEntry>, std::function<void()> dismiss) { onOpen(dismiss); };
  return showPaneMenu<AccountMenuChoice>(context, std::move(menu));
}

}  // namespace corvane
