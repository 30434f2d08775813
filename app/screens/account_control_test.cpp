#include "app/screens/account_control.h"

#include <gtest/gtest.h>

#include "app/screens/account_actions.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

CurrentUserProfile user(std::optional<std::string> name, std::string email) {
  return CurrentUserProfile{.name = std::move(name), .email = std::move(email)};
}

TEST(AccountControl, TooltipAndInitialFollowTheProfile) {
  struct Case {
    std::optional<CurrentUserProfile> profile;
    const char* tooltip;
    const char* initial;
  };
  const Case cases[] = {
      {std::nullopt, "Account", ""},
      {user(std::nullopt, "zed@example.com"), "zed@example.com", "Z"},
      {user("ada", "ada@example.com"), "ada · ada@example.com", "A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(accountTooltip(c.profile), c.tooltip);
    EXPECT_EQ(accountControlInitial(c.profile), c.initial) << c.tooltip;
  }
}

TEST(AccountControl, PayloadAndWidthByKindOfDevice) {
  const AccountFacts viewer{.viewer = true, .signedIn = true};
  const AccountFacts signedOut{.signedIn = false};
  const AccountFacts signedIn{.signedIn = true, .profile = user("Ada", "ada@example.com")};
  EXPECT_EQ(accountPayload(viewer), std::nullopt);
  EXPECT_EQ(accountPayload(signedOut),
            (boost::json::object{{"kind", "signIn"}, {"tooltip", "Sign in to Corvane"}}));
  EXPECT_EQ(accountPayload(signedIn),
            (boost::json::object{{"kind", "avatar"}, {"initial", "A"}, {"tooltip", "Ada · ada@example.com"}}));
  EXPECT_EQ(accountControlWidth(viewer, 70), 0);
  EXPECT_EQ(accountControlWidth(signedOut, 70), 78);
  EXPECT_EQ(accountControlWidth(signedIn, 70), 36);
}

TEST(AccountControl, TitlebarCoverInOrderOfPrecedence) {
  struct Case {
    TitlebarCoverFacts facts;
    TitlebarCover cover;
  };
  const Case cases[] = {
      {{}, TitlebarCover::none},
      {{.dialogOpen = true}, TitlebarCover::modal},
      {{.routeCurrent = false}, TitlebarCover::modal},
      {{.settingsPageOnTop = true, .dialogOpen = true}, TitlebarCover::settingsPage},
      {{.openingSpokenTask = true, .settingsPageOnTop = true}, TitlebarCover::modal},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(titlebarCover(cases[i].facts), cases[i].cover) << i;
}

// A dropdown shown through the mechanism, completed by hand.
struct ShownDropdown {
  Completer<int> result;
  std::function<void()> close;
  int closes = 0;
  Future<int> open(TitlebarDropdowns& d, const std::string& id) {
    return d.open<int>(id, [this](TitlebarDropdowns::Register r) {
      r([this] { ++closes; });
      return result.future();
    });
  }
};

TEST(TitlebarDropdownsTest, OnlyTheOpenOneClosesAndEachClearsOnlyItself) {
  FakeLoop loop;
  TitlebarDropdowns d;
  ShownDropdown account, inbox;
  Future<int> a = account.open(d, "account");
  EXPECT_TRUE(d.isOpen("account"));
  EXPECT_FALSE(d.close("notificationInbox"));
  // A second dropdown replaces the first; the first ending leaves it.
  Future<int> b = inbox.open(d, "notificationInbox");
  account.result.complete(1);
  loop.runUntilIdle();
  EXPECT_EQ(a.value(), 1);
  EXPECT_TRUE(d.isOpen("notificationInbox"));
  EXPECT_TRUE(d.close("notificationInbox"));
  EXPECT_EQ(inbox.closes, 1);
  EXPECT_EQ(account.closes, 0);
  inbox.result.complete(2);
  loop.runUntilIdle();
  EXPECT_EQ(d.openId(), std::nullopt);
  EXPECT_EQ(b.value(), 2);
}

TEST(TitlebarDropdownsTest, AFailureClearsTheDropdownAndReachesTheCaller) {
  FakeLoop loop;
  TitlebarDropdowns d;
  ShownDropdown menu;
  Future<int> f = menu.open(d, "account");
  menu.result.completeError(std::make_exception_ptr(std::runtime_error("no overlay")));
  loop.runUntilIdle();
  EXPECT_EQ(d.openId(), std::nullopt);
  EXPECT_THROW(f.value(), std::runtime_error);
}

struct MenuRun {
  TitlebarDropdowns dropdowns;
  Completer<std::optional<AccountMenuChoice>> answer;
  std::optional<AccountMenuArgs> shownWith;
  int shows = 0;
  int dismissed = 0;
  bool mounted = true;
  std::vector<AccountMenuChoice> acted;
  AccountMenuHost host(std::optional<CurrentUserProfile> profile = std::nullopt, bool viewer = false) {
    return {.mounted = [this] { return mounted; },
            .viewer = viewer,
            .profile = std::move(profile),
            .dropdowns = &dropdowns,
            .show =
                [this](AccountMenuArgs a) {
                  ++shows;
                  a.onOpen([this] {
                    ++dismissed;
                    if (!answer.isCompleted()) answer.complete(std::nullopt);
                  });
                  shownWith = std::move(a);
                  return answer.future();
                },
            .act = [this](AccountMenuChoice c) { acted.push_back(c); }};
  }
};

TEST(AccountMenuRun, ASecondPressClosesTheMenuWithoutReopeningIt) {
  FakeLoop loop;
  MenuRun r;
  Future<void> first = runAccountMenu(r.host(user(std::nullopt, "ada@example.com")));
  ASSERT_TRUE(r.shownWith);
  EXPECT_TRUE(r.shownWith->showDevices);
  EXPECT_EQ(r.shownWith->email, "ada@example.com");
  EXPECT_EQ(r.shownWith->name, "");
  Future<void> second = runAccountMenu(r.host());
  EXPECT_EQ(r.shows, 1);
  EXPECT_EQ(r.dismissed, 1);
  loop.runUntilIdle();
  EXPECT_TRUE(first.isComplete() && second.isComplete());
  EXPECT_TRUE(r.acted.empty());
  EXPECT_EQ(r.dropdowns.openId(), std::nullopt);
}

TEST(AccountMenuRun, TheChoiceRunsOnlyWhileMounted) {
  for (const bool mounted : {true, false}) {
    FakeLoop loop;
    MenuRun r;
    Future<void> f = runAccountMenu(r.host(std::nullopt, true));
    EXPECT_FALSE(r.shownWith->showDevices) << "no Devices on a viewer device";
    r.mounted = mounted;
    r.answer.complete(AccountMenuChoice::signOut);
    loop.runUntilIdle();
    EXPECT_EQ(r.acted.size(), mounted ? 1u : 0u);
  }
}

TEST(DevicesOpening, RefusesQuietlyOrWarnsWhileTheFormIsLocked) {
  struct Case {
    const char* name;
    bool ready;
    bool viewer;
    std::optional<bool> formLocked;
    bool opens;
    const char* warning;
  };
  const Case cases[] = {
      {"opens", true, false, std::nullopt, true, ""},
      {"not ready", false, false, std::nullopt, false, ""},
      {"viewer device", true, true, std::nullopt, false, ""},
      {"locked form", true, false, true, false, kCheckPendingBeforeDevices},
      {"open form closes first", true, false, false, true, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    DevicesOpenHost h{.ready = c.ready,
                      .viewer = c.viewer,
                      .closeSearch = [&] { log.push_back("closeSearch"); },
                      .dismissTransientMenus = [&] { log.push_back("dismiss"); },
                      .openDevices = [&] { log.push_back("open"); },
                      .activeTabKind = [] { return std::string("devices"); },
                      .openConversation = [&] { log.push_back("conversation"); }};
    std::string warned;
    if (c.formLocked)
      h.form = OpenNewAgentForm{.locked = *c.formLocked,
                                .warn = [&](const std::string& w) { warned = w; },
                                .close = [&] { log.push_back("closeForm"); }};
    openDevicesWorkspace(h);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(warned, c.warning);
    std::vector<std::string> expected;
    if (c.opens) {
      if (c.formLocked) expected.push_back("closeForm");
      expected.insert(expected.end(), {"closeSearch", "dismiss", "open", "conversation"});
    }
    EXPECT_EQ(log, expected);
  }
}

}  // namespace
}  // namespace corvane
