#include <gtest/gtest.h>

#include "app/state/account_phones.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_test_support.h"
#include "app/state/state_test_support.h"

namespace corvane {
namespace {

using namespace state_test;

AccountDevice deviceOf(std::string kind, bool isSelf = false) {
  AccountDevice d;
  d.pub = kind + (isSelf ? "-self" : "-1");
  d.label = kind;
  d.kind = std::move(kind);
  d.isSelf = isSelf;
  return d;
}

std::optional<AccountDevices> devicesOf(std::vector<AccountDevice> list) {
  AccountDevices d;
  d.devices = std::move(list);
  return d;
}

// A signed-in account "u1" on this computer whose launch offer is already
// behind it, unless a test says otherwise.
struct PhoneFixture {
  explicit PhoneFixture(bool signedIn = true) {
    f.userState = &userState;
    if (signedIn) {
      f.keep("machine-1", profile("u1"));
    } else {
      f.signIn->status = CliAuthStatus{false, ""};
      f.keptFile = false;
    }
  }
  AppNotifier& start() {
    f.make();
    f.machines->devices = [this] {
      ++deviceReads;
      if (heldDevices) return heldDevices->future();
      return Future<std::optional<AccountDevices>>::ready(devices);
    };
    f.app->bootstrap().ignore();
    f.loop.runUntilIdle();
    return *f.app;
  }
  std::optional<std::string> stored(const std::string& key) const {
    auto it = userState.values.find(key);
    return it == userState.values.end() ? std::nullopt : std::optional<std::string>(it->second);
  }

  StateFixture f;
  MemoryStore userState;
  std::optional<AccountDevices> devices = devicesOf({deviceOf("machine", true)});
  std::optional<Completer<std::optional<AccountDevices>>> heldDevices;
  int deviceReads = 0;
};

TEST(PhoneOffers, AGuestAtLaunchSeesTheCardUntilTheLaunchOfferIsDone) {
  for (const bool done : {false, true}) {
    PhoneFixture p(false);
    if (done) p.userState.values[kPhoneOfferDoneKey] = "1";
    AppNotifier& app = p.start();
    EXPECT_EQ(app.phoneOfferShowing(), !done) << done;
    if (!done) {
      EXPECT_EQ(app.phoneOfferFlow(), ProductFlow::phoneOffer);
    }
  }
}

TEST(PhoneOffers, TheReturningUserOfferIsShownOncePerAccountAcrossRestarts) {
  MemoryStore kept;
  {
    PhoneFixture p;
    AppNotifier& app = p.start();
    ASSERT_TRUE(app.phoneOfferShowing());
    EXPECT_EQ(app.phoneOfferFlow(), ProductFlow::phoneOfferReturning);
    app.phoneOfferShown();
    p.f.loop.runUntilIdle();
    EXPECT_EQ(p.stored("phone_offer_returning.u1"), "1");
    EXPECT_EQ(p.stored(kPhoneOfferDoneKey), "1");
    EXPECT_EQ(p.stored(kPhoneOfferSeenKey), "1");
    EXPECT_EQ(p.stored(kPhoneOfferShowsKey), "1");
    kept.values = p.userState.values;
  }
  PhoneFixture again;
  again.userState.values = kept.values;
  AppNotifier& app = again.start();
  EXPECT_FALSE(app.phoneOfferShowing());
  EXPECT_EQ(again.deviceReads, 0);
}

TEST(PhoneOffers, TheLaunchOfferSkipsAnAccountWithAPhoneOrAnUnreadableList) {
  struct Case {
    const char* name;
    std::optional<AccountDevices> devices;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"only this computer", devicesOf({deviceOf("machine", true)}), true},
      {"another computer", devicesOf({deviceOf("machine")}), true},
      {"this device as an app", devicesOf({deviceOf("app", true)}), true},
      {"a phone", devicesOf({deviceOf("machine", true), deviceOf("phone")}), false},
      {"no list", std::nullopt, false},
  };
  for (const Case& c : cases) {
    PhoneFixture p;
    p.devices = c.devices;
    AppNotifier& app = p.start();
    EXPECT_EQ(app.phoneOfferShowing(), c.shown) << c.name;
  }
}

TEST(PhoneOffers, ADeviceListThatArrivesAfterASignOutShowsNothing) {
  PhoneFixture p;
  p.heldDevices.emplace();
  AppNotifier& app = p.start();
  ASSERT_EQ(p.deviceReads, 1);
  app.signedOutAtRuntime("Signed out.");
  p.f.loop.runUntilIdle();
  p.heldDevices->complete(devicesOf({}));
  p.f.loop.runUntilIdle();
  EXPECT_FALSE(app.phoneOfferShowing());
}

// Back after `away` with an agent that finished 30 s before the return.
struct AwayCase {
  const char* name;
  std::chrono::seconds away;
  std::optional<std::string> shows;
  bool shown;
};

TEST(PhoneOffers, TheAwayOfferNeedsFiveMinutesAwayAndAtMostTwoEarlierShows) {
  const std::vector<AwayCase> cases = {
      {"301 s away", 301s, std::nullopt, true},
      {"299 s away", 299s, std::nullopt, false},
      {"shown twice before", 400s, "2", true},
      {"shown three times", 400s, "3", false},
  };
  for (const AwayCase& c : cases) {
    PhoneFixture p;
    p.userState.values["phone_offer_returning.u1"] = "1";
    if (c.shows) p.userState.values[kPhoneOfferShowsKey] = *c.shows;
    AppNotifier& app = p.start();
    ASSERT_FALSE(app.phoneOfferShowing()) << c.name;
    app.appLifecycleChanged(ui::AppLifecycleState::paused);
    p.f.loop.advance(c.away - 30s);
    app.noteRaisedAlert(AgentAlert{.machineId = "machine-1", .agentId = "a1", .name = "Builder", .kind = AlertKind::done},
                        false, false);
    p.f.loop.advance(30s);
    app.appLifecycleChanged(ui::AppLifecycleState::resumed);
    p.f.loop.runUntilIdle();
    EXPECT_EQ(app.phoneOfferShowing(), c.shown) << c.name;
    if (c.shown) {
      EXPECT_EQ(app.phoneOfferFlow(), ProductFlow::phoneOfferAwayFinished) << c.name;
      EXPECT_EQ(app.phoneOfferAway(), (PhoneOfferAway{"Builder", 1, false})) << c.name;
    }
  }
}

TEST(PhoneOffers, AWaitingAgentReplacesAFinishedOneWhileAwayAndLeavingForgetsIt) {
  PhoneFixture p;
  p.userState.values["phone_offer_returning.u1"] = "1";
  AppNotifier& app = p.start();
  auto alert = [&](const char* name, AlertKind kind, bool terminal = false) {
    app.noteRaisedAlert(AgentAlert{.machineId = "machine-1", .agentId = name, .name = name, .kind = kind}, terminal,
                        false);
  };
  app.appLifecycleChanged(ui::AppLifecycleState::paused);
  alert("Shell", AlertKind::needsYou, true);  // terminals are not noted
  alert("First", AlertKind::done);
  alert("Asker", AlertKind::needsYou);
  alert("Later", AlertKind::done);  // a waiting note is kept
  p.f.loop.advance(600s);
  app.appLifecycleChanged(ui::AppLifecycleState::resumed);
  p.f.loop.runUntilIdle();
  ASSERT_TRUE(app.phoneOfferShowing());
  EXPECT_EQ(app.phoneOfferFlow(), ProductFlow::phoneOfferAwayWaited);
  EXPECT_EQ(app.phoneOfferAway(), (PhoneOfferAway{"Asker", 10, true}));

  // Leaving the foreground again forgets what was noted before.
  PhoneFixture q;
  q.userState.values["phone_offer_returning.u1"] = "1";
  AppNotifier& other = q.start();
  other.appLifecycleChanged(ui::AppLifecycleState::paused);
  other.noteRaisedAlert(AgentAlert{.name = "First", .kind = AlertKind::done}, false, false);
  other.appLifecycleChanged(ui::AppLifecycleState::resumed);
  other.appLifecycleChanged(ui::AppLifecycleState::paused);
  q.f.loop.advance(600s);
  other.appLifecycleChanged(ui::AppLifecycleState::resumed);
  q.f.loop.runUntilIdle();
  EXPECT_FALSE(other.phoneOfferShowing());
}

TEST(PhoneOffers, TheAfterWorkOfferTriesThreeDeviceReadsPerSignIn) {
  PhoneFixture p;
  p.userState.values["phone_offer_returning.u1"] = "1";
  AppNotifier& app = p.start();
  const int before = p.deviceReads;
  p.devices.reset();
  for (int i = 0; i < 5; ++i) {
    app.offerPhoneAfterWork().ignore();
    p.f.loop.runUntilIdle();
  }
  EXPECT_EQ(p.deviceReads - before, 3);
  EXPECT_FALSE(app.phoneOfferShowing());

  // A new sign-in epoch tries again, and a readable list shows the card.
  app.signedOutAtRuntime("Signed out.");
  p.f.loop.runUntilIdle();
  AppNotifierTestAccess::show(app, {.status = AppStatus::authenticated});
  p.devices = devicesOf({deviceOf("machine", true)});
  app.offerPhoneAfterWork().ignore();
  p.f.loop.runUntilIdle();
  EXPECT_TRUE(app.phoneOfferShowing());
  EXPECT_EQ(app.phoneOfferFlow(), ProductFlow::phoneOfferAfterWork);
}

TEST(PhoneOffers, OneShowingCountsOnceAndDismissingStopsTheOffers) {
  PhoneFixture p;
  AppNotifier& app = p.start();
  ASSERT_TRUE(app.phoneOfferShowing());
  app.phoneOfferShown();
  app.phoneOfferShown();
  p.f.loop.runUntilIdle();
  EXPECT_EQ(p.stored(kPhoneOfferShowsKey), "1");
  app.dismissPhoneOffer();
  p.f.loop.runUntilIdle();
  EXPECT_FALSE(app.phoneOfferShowing());
  EXPECT_EQ(p.stored(kPhoneOfferStoppedKey), "1");
  const int reads = p.deviceReads;
  app.offerPhoneAfterWork().ignore();
  p.f.loop.runUntilIdle();
  EXPECT_FALSE(app.phoneOfferShowing());
  EXPECT_EQ(p.deviceReads, reads);
}

TEST(PhoneOffers, AnUnreadableStoreMakesNoOffer) {
  PhoneFixture p(false);
  p.userState.failReads = true;
  AppNotifier& app = p.start();
  EXPECT_FALSE(app.phoneOfferShowing());
}

TEST(PhoneOffers, OpeningTheAddPhoneDialogStopsTheOffers) {
  PhoneFixture p;
  AppNotifier& app = p.start();
  ASSERT_TRUE(app.phoneOfferShowing());
  app.addPhoneOpened(AddPhoneOpening::offer);
  p.f.loop.runUntilIdle();
  EXPECT_FALSE(app.phoneOfferShowing());
  EXPECT_EQ(p.stored(kPhoneOfferStoppedKey), "1");
  EXPECT_EQ(p.stored(kPhoneOfferDoneKey), "1");
}

TEST(PhoneOffers, AccountPhonesReadsOnlyForAnAccountWithAnEmailAndAPool) {
  struct Case {
    const char* name;
    std::string email;
    bool pool;
    std::optional<bool> hasPhone;
  };
  const std::vector<Case> cases = {
      {"phone", "ada@example.test", true, true},
      {"no @", "ada", true, std::nullopt},
      {"no pool", "ada@example.test", false, std::nullopt},
  };
  for (const Case& c : cases) {
    PhoneFixture p(false);
    p.devices = devicesOf({deviceOf("machine", true), deviceOf("phone")});
    AppNotifier& app = p.start();
    p.f.machines->poolOpen = c.pool;
    AppNotifierTestAccess::show(app, {.status = AppStatus::authenticated});
    app.setCurrentUser(profile("u1", c.email));
    const int reads = p.deviceReads;
    AccountPhones phones(app);
    p.f.loop.runUntilIdle();
    EXPECT_EQ(phones.hasPhone(), c.hasPhone) << c.name;
    EXPECT_EQ(p.deviceReads - reads, c.hasPhone ? 1 : 0) << c.name;
    phones.dispose();
  }
}

TEST(PhoneOffers, PairingGoesOnlyToTheAccountsOwnConnectedMachine) {
  using namespace machines_test;
  MachinesFixture f;
  json::object shared = listedMachine("m-shared");
  shared["shared"] = true;
  shared["ownerName"] = "Grace";
  f.service->list({listedMachine("m1"), shared});
  f.started();
  f.connectAll();
  f.pool->replies["phone_pair"] = json::object{{"ok", true}, {"label", "Pixel"}};
  for (const char* id : {"m-shared", "m-unknown"}) {
    auto pairing = f.app->pairPhone(id, "123456");
    f.loop.runUntilIdle();
    ASSERT_TRUE(pairing.isComplete()) << id;
    EXPECT_EQ(pairing.value(), (json::object{{"error", "BACKEND_DOWN"}})) << id;
  }
  if (f.pool->conn("m-shared")) {
    EXPECT_TRUE(f.pool->conn("m-shared")->requests.empty());
  }
  auto pairing = f.app->pairPhone("m1", "123456");
  f.loop.runUntilIdle();
  ASSERT_TRUE(pairing.isComplete());
  EXPECT_EQ(pairing.value().at("label"), "Pixel");
  ASSERT_FALSE(f.pool->conn("m1")->requests.empty());
  EXPECT_EQ(f.pool->conn("m1")->requests.back().type, "phone_pair");
  EXPECT_EQ(f.pool->conn("m1")->requests.back().payload, (json::object{{"code", "123456"}}));
  EXPECT_EQ(f.pool->conn("m1")->requests.back().timeout, std::chrono::seconds(60));
}

}  // namespace
}  // namespace corvane
