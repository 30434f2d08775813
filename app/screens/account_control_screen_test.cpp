#include <gtest/gtest.h>

#include <algorithm>

#include "app/screens/screens_test_support.h"
#include "app/screens/swarm_menu_bus.h"
#include "app/screens/swarm_screen.h"
#include "app/shortcuts/shortcuts_browser.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/text.h"

namespace corvane {
namespace {

using namespace ui;
using screens_test::WorkspaceScene;

constexpr char kOneTab[] = R"([{"id":"t1","name":"One","panes":[{"machineId":"m","agentId":"a"}]}])";

struct AccountScreenScene : WorkspaceScene {
  explicit AccountScreenScene(const char* tabs = kOneTab) { restore(tabs, "t1"); }
  ~AccountScreenScene() {
    tester.mount(make<SizedBox>({}));
    tester.pump();
  }
  void mount() {
    ViewPtr screen = make<SwarmScreen>({.app = &app,
                                        .workspace = &workspace,
                                        .changes = &changes,
                                        .menuBus = &bus,
                                        .signInSteps = [] { return text("Sign-in steps"); }});
    tester.mount(make<Navigator>({.home = screen}));
    settle();
  }
  void settle() {
    for (int i = 0; i < 3; ++i) {
      tester.loop().runUntilIdle();
      changes.notifyListeners();
      tester.pump();
    }
  }
  void press(const char* key) {
    tester.tap(tester.one(tester.byKey(Key(key))));
    settle();
  }
  bool menuOpen() const { return !tester.byKey(Key("account-menu")).empty(); }
  void signedIn(bool in) {
    AppNotifierTestAccess::show(app, {.status = AppStatus::authenticated, .signedIn = in});
    settle();
  }

  state_test::StateFixture state{tester.loop()};
  AppNotifier& app = state.make();
  ChangeNotifier changes;
  SwarmMenuBus bus;
};

TEST(AccountControlScreen, TheAvatarTogglesTheMenuAndTheMenuNameCloses) {
  AccountScreenScene s;
  AppNotifierTestAccess::setUser(s.app, state_test::profile("u1", "ada@example.test"));
  s.signedIn(true);
  s.mount();
  EXPECT_TRUE(s.tester.byKey(Key("swarm-sign-in-button")).empty());
  EXPECT_EQ(s.tester.byText("A").size(), 1u);
  s.press("swarm-account-button");
  ASSERT_TRUE(s.menuOpen());
  // A press on the avatar is its own: the menu closes and does not reopen.
  s.press("swarm-account-button");
  EXPECT_FALSE(s.menuOpen());
  s.bus.receive({"account", {}}).ignore();
  s.settle();
  ASSERT_TRUE(s.menuOpen());
  s.bus.receive({"account", {{"open", true}}}).ignore();
  s.settle();
  EXPECT_TRUE(s.menuOpen()) << "asked to be open, it stays";
  s.bus.receive({"account", {}}).ignore();
  s.settle();
  EXPECT_FALSE(s.menuOpen());
}

TEST(AccountControlScreen, ChoicesOpenDevicesAndSignOut) {
  AccountScreenScene s;
  s.signedIn(true);
  s.mount();
  s.press("swarm-account-button");
  s.press("account-menu-devices");
  EXPECT_FALSE(s.menuOpen());
  EXPECT_NE(std::find(s.state.log.begin(), s.state.log.end(), "workspace.showDevicesTab"), s.state.log.end());
  s.press("swarm-account-button");
  s.press("account-menu-signOut");
  EXPECT_EQ(s.state.signIn->calls.back(), "logout");
}

TEST(AccountControlScreen, WhileADialogIsUpTheAvatarDoesNothing) {
  AccountScreenScene s;
  s.signedIn(true);
  s.mount();
  s.bus.receive({"keymapCommand", {{"command", "keyboard.help"}}}).ignore();
  s.settle();
  ASSERT_FALSE(s.tester.byType<ShortcutsBrowser>().empty());
  EXPECT_FALSE(s.bus.state().enabled.value_or(true));
  s.press("swarm-account-button");
  EXPECT_FALSE(s.menuOpen());
}

TEST(AccountControlScreen, SignedOutTheSignInPageStaysUntilSignedInThenClosesOnce) {
  AccountScreenScene s;
  s.signedIn(false);
  s.mount();
  EXPECT_TRUE(s.tester.byKey(Key("swarm-account-button")).empty());
  s.press("swarm-sign-in-button");
  ASSERT_EQ(s.tester.byText("Sign-in steps").size(), 1u);
  NavigatorState& nav = s.tester.stateOf<NavigatorState>(s.tester.one(s.tester.byType<Navigator>()));
  EXPECT_FALSE(nav.maybePop()) << "the back action does nothing";
  EXPECT_EQ(nav.routes().size(), 2u);
  // Two notifications after signing in close the page once.
  AppNotifierTestAccess::show(s.app, {.status = AppStatus::authenticated, .signedIn = true});
  s.app.familyChanged();
  s.settle();
  EXPECT_EQ(nav.routes().size(), 1u);
  EXPECT_TRUE(s.tester.byText("Sign-in steps").empty());
  EXPECT_EQ(s.tester.byKey(Key("swarm-account-button")).size(), 1u);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(WorkspaceNotices, TheNotificationOfferStaysTwelveSecondsWithItsTurnOnAction) {
  AccountScreenScene s;
  s.mount();
  ASSERT_TRUE(s.app.screenHooks().notificationOffer);
  s.app.screenHooks().notificationOffer();
  s.tester.pump();
  const SnackBarView& bar = dynamic_cast<const SnackBarView&>(s.tester.one(s.tester.byKey(Key("notification-offer"))).view());
  EXPECT_EQ(s.tester.byText("An agent finished while you were away. Get a notification next time?").size(), 1u);
  ASSERT_TRUE(bar.bar().action);
  EXPECT_EQ(bar.bar().action->label, "Turn on");
  EXPECT_TRUE(bar.bar().persistent);
  EXPECT_EQ(bar.bar().duration, std::chrono::seconds(12));
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

struct ReopenScene : AccountScreenScene {
  ReopenScene()
      : AccountScreenScene(R"([{"id":"t1","name":"One","panes":[{"machineId":"m","agentId":"a"}]},)"
                           R"({"id":"t2","name":"Two","panes":[{"machineId":"m","agentId":"b"}]},)"
                           R"({"id":"t3","name":"Three","panes":[{"machineId":"m","agentId":"c"}]}])") {
    for (const char* id : {"t2", "t3"}) {
      SwarmPtr tab = workspace.swarmById(id);
      tab->kind = kSuperTabKind;
      tab->superTabId = std::string("s-") + id;
    }
  }
  void close(const char* id) { workspace.closeSwarm(id).ignore(); }
  std::vector<Element*> messages() const { return tester.byKey(Key("super-tab-closed")); }
  void pressReopen() {
    dynamic_cast<const SnackBarView&>(tester.one(messages()).view()).pressAction();
    settle();
  }
};

TEST(WorkspaceNotices, ASecondClosingBeforeTheMessageShowsIsReopenedByIt) {
  ReopenScene s;
  s.mount();
  s.close("t2");
  s.close("t3");
  s.tester.pump();
  s.tester.pump();
  EXPECT_EQ(s.messages().size(), 1u);
  EXPECT_EQ(s.tester.byText("Swarm closed. Its agents keep running.").size(), 1u);
  s.pressReopen();
  std::vector<std::string> ids = workspace_test::tabIdsOf(s.workspace);
  EXPECT_NE(std::find(ids.begin(), ids.end(), "t3"), ids.end());
  EXPECT_EQ(std::find(ids.begin(), ids.end(), "t2"), ids.end());
}

TEST(WorkspaceNotices, AClosingWhileTheMessageShowsReplacesItForAnotherEightSeconds) {
  ReopenScene s;
  s.mount();
  s.close("t2");
  s.tester.pump();
  s.tester.pump();
  s.tester.pump(std::chrono::seconds(5));
  ASSERT_EQ(s.messages().size(), 1u);
  s.close("t3");
  s.tester.pump();
  s.tester.pump(std::chrono::seconds(5));
  EXPECT_EQ(s.messages().size(), 1u) << "restarted";
  s.tester.pump(std::chrono::seconds(4));
  EXPECT_TRUE(s.messages().empty());
}

}  // namespace
}  // namespace corvane
