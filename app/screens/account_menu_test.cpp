#include "app/screens/account_menu.h"

#include <gtest/gtest.h>

#include "app/screens/transient_menus.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/overlay.h"

namespace corvane {
namespace {

using namespace ui;

TEST(AccountMenu, ChoicesInOrderWithDevicesOnlyWhenShown) {
  std::vector<std::string> labels;
  for (AccountMenuChoice c : accountMenuChoices(false)) labels.push_back(accountMenuLabel(c));
  EXPECT_EQ(labels, (std::vector<std::string>{"Profile", "Add Phone", "Store", "Appearance", "Notifications", "Settings",
                                              "Sign out"}));
  EXPECT_EQ(accountMenuChoices(true).size(), 8u);
  EXPECT_EQ(accountMenuChoices(true)[2], AccountMenuChoice::devices);
  EXPECT_EQ(toString(AccountMenuChoice::signOut), "AccountMenuChoice.signOut");
}

struct AccountScene {
  AccountScene() {
    tester.mount(make<Overlay>({.child = make<Builder>({.builder = [this](BuildContext& c) -> ViewPtr {
                                  home = &c;
                                  return make<SizedBox>({});
                                }})}));
    tester.pump();
  }
  ViewTester tester{{1000, 700}};
  BuildContext* home = nullptr;
};

TEST(AccountMenu, OpensUnderTheTitleBarAndSignOutCompletesWithItsChoice) {
  AccountScene s;
  std::function<void()> dismiss;
  auto f = showAccountMenu(*s.home, {.showDevices = false,
                                     .email = "ada@example.com",
                                     .name = "Ada",
                                     .onOpen = [&](std::function<void()> d) { dismiss = d; }});
  s.tester.pump();
  s.tester.pump();
  EXPECT_TRUE(dismiss != nullptr);
  EXPECT_TRUE(s.tester.byKey(Key("account-menu-devices")).empty());
  EXPECT_EQ(s.tester.byKey(Key("account-menu-email")).size(), 1u);
  const Rect panel = s.tester.rectOf(s.tester.one(s.tester.byKey(Key("pane-menu-surface"))));
  EXPECT_NEAR(panel.right, 1000 - 8, 1e-6);
  EXPECT_NEAR(panel.top, 46, 1e-6);
  EXPECT_NEAR(panel.width(), 264, 1e-6);
  s.tester.tap(s.tester.one(s.tester.byKey(Key("account-menu-signOut"))));
  s.tester.pump();
  EXPECT_EQ(s.tester.drive(f), std::optional(AccountMenuChoice::signOut));
}

TEST(AccountMenu, APressOnTheAccountControlIsLeftToIt) {
  AccountScene s;
  std::function<void()> dismiss;
  auto f = showAccountMenu(*s.home, {.email = "ada@example.com",
                                     .onOpen = [&](std::function<void()> d) { dismiss = d; },
                                     .ownsPointer = [](Offset p) { return p.dy < 40 && p.dx > 900; }});
  s.tester.pump();
  s.tester.pump();
  s.tester.tapAt({950, 20});
  s.tester.pump();
  EXPECT_EQ(s.tester.byKey(Key("account-menu-email")).size(), 0u) << "no name: the e-mail is the name line";
  EXPECT_EQ(s.tester.byKey(Key("account-menu-name")).size(), 1u);
  dismiss();
  EXPECT_EQ(s.tester.drive(f), std::nullopt);
}

}  // namespace
}  // namespace corvane
