#include "app/onboarding/add_phone_dialog.h"

#include <gtest/gtest.h>

#include <deque>

#include "app/shared/qr_code.h"
#include "app/shortcuts/terminal_prompt.h"
#include "app/state/state_test_support.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"

namespace corvane {
namespace {

using namespace ui;
using namespace std::chrono_literals;
using state_test::StateFixture;

struct PhoneFixture {
  ViewTester tester{Size(900, 800)};
  StateFixture state{tester.loop()};
  AppNotifier& app = state.make();
  BuildContext* home = nullptr;
  std::vector<std::string> codes;
  std::deque<Completer<PhonePairAnswer>> pairs;
  std::vector<std::shared_ptr<HttpCancelToken>> tokens;
  std::deque<Completer<std::optional<PhoneSignInCode>>> handoffs;
  std::vector<std::string> joined;
  int connects = 0, phonesShown = 0;
  bool unavailable = false;
  Future<std::any> shown;

  PhoneFixture() {
    state.machines->local = "mac-1";
    app.setCurrentUser(CurrentUserProfile{.id = "u1", .email = " ann@example.com "});
    AppNotifierTestAccess::show(app, {.status = AppStatus::authenticated});
    tester.mount(make<Navigator>({.home = make<Builder>({.builder = [this](BuildContext& c) -> ViewPtr {
                                   home = &c;
                                   return text("home");
                                 }})}));
    tester.pump();
  }
  ~PhoneFixture() {
    if (!shown.isComplete() && !tester.byKey(Key("add-phone-dialog")).empty()) close();
    for (auto& p : pairs) {
      if (!p.isCompleted()) p.complete(PhonePairAnswer::failed("NO_INTENT"));
    }
    for (auto& h : handoffs) {
      if (!h.isCompleted()) h.complete(std::nullopt);
    }
    tester.pump();
  }

  void open() {
    AddPhoneDialog::Args a;
    a.app = &app;
    a.signInCode = [this] {
      handoffs.emplace_back();
      return handoffs.back().future();
    };
    a.phoneSignInUnavailable = [this] { return unavailable; };
    a.connectMachine = [this] { ++connects; };
    a.seePhones = [this] { ++phonesShown; };
    a.deviceJoined = [this](const NewDeviceNotice& n) { joined.push_back(n.pub); };
    a.pair = [this](std::string code, std::shared_ptr<HttpCancelToken> token) {
      codes.push_back(code);
      tokens.push_back(token);
      pairs.emplace_back();
      return pairs.back().future();
    };
    a.webHost = "corvane.test";
    shown = showTerminalPrompt(*home, [a](BuildContext&) { return make<AddPhoneDialog>(a); });
    tester.pump();
  }
  void handoff(std::optional<PhoneSignInCode> c) {
    handoffs.front().complete(std::move(c));
    handoffs.pop_front();
    tester.pump();
  }
  void answer(PhonePairAnswer a) {
    pairs.front().complete(std::move(a));
    pairs.pop_front();
    tester.pump();
  }
  bool has(const char* key) const { return !tester.byKey(Key(key)).empty(); }
  std::string status() const {
    auto found = tester.byKey(Key("add-phone-status"));
    if (found.empty()) return "";
    return static_cast<const Text&>(found.front()->view()).args().data;
  }
  std::string link() const {
    auto found = tester.byKey(Key("add-phone-qr"));
    if (found.empty()) return "";
    return static_cast<const QrCodeView&>(found.front()->view()).args().data;
  }
  void close() {
    for (const char* k : {"add-phone-close", "add-phone-cancel", "add-phone-done"}) {
      if (has(k)) {
        tester.tap(tester.one(tester.byKey(Key(k))));
        tester.pump();
        return;
      }
    }
  }
};

TEST(AddPhoneDialog, TheCodeShowsOnceTheHandoffIsPreparedAndCarriesIt) {
  PhoneFixture f;
  f.open();
  EXPECT_TRUE(f.has("add-phone-preparing"));
  ASSERT_EQ(f.codes.size(), 1u) << "the loop asks while the handoff is fetched";
  f.handoff(PhoneSignInCode{"H1", 600s});
  const std::string code = f.codes.front();
  EXPECT_EQ(f.link(), "https://corvane.test/pair#e=ann%40example.com&m=mac-1&c=" + code + "&h=H1");
  EXPECT_FALSE(f.has("add-phone-email-code"));
}

TEST(AddPhoneDialog, EachAnswerSetsTheStatusLineAndTheNextWait) {
  struct Step {
    const char* error;
    const char* status;  // after the answer
    Duration wait;       // before the next request
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"a timeout stays through no-intent answers",
       {{"TIMEOUT", "Your phone stopped answering. Scan again.", 1500ms},
        {"NO_INTENT", "Your phone stopped answering. Scan again.", 1500ms}}},
      {"rate limited waits a minute, then no-intent clears it",
       {{"RATE_LIMITED", "Too many tries. Wait a minute.", 60s}, {"NO_INTENT", "", 1500ms}}},
      {"a mismatch clears even a sticky status",
       {{"CANCELLED", "Cancelled on your phone. Scan again.", 1500ms}, {"CODE_MISMATCH", "", 1500ms}}},
      {"this computer cannot reach the service",
       {{"BACKEND_DOWN", "This computer can\u2019t reach Corvane right now.", 1500ms}, {"EXPIRED", "", 1500ms}}},
      {"an unknown code",
       {{"WEIRD", "Could not pair (WEIRD). Trying again.", 5s}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhoneFixture f;
    f.open();
    f.handoff(PhoneSignInCode{"H1", 600s});
    for (const Step& s : c.steps) {
      const size_t asked = f.codes.size();
      f.answer(PhonePairAnswer::failed(s.error));
      EXPECT_EQ(f.status(), s.status) << s.error;
      f.tester.pump(s.wait - 10ms);
      EXPECT_EQ(f.codes.size(), asked) << "still waiting after " << s.error;
      f.tester.pump(10ms);
      EXPECT_EQ(f.codes.size(), asked + 1) << "asked again after " << s.error;
    }
  }
}

TEST(AddPhoneDialog, ACodeMismatchMakesANewCodeForTheNextRequestAndTheQrCode) {
  PhoneFixture f;
  f.open();
  f.handoff(PhoneSignInCode{"H1", 600s});
  const std::string first = f.codes.back();
  f.answer(PhonePairAnswer::failed("CODE_MISMATCH"));
  f.tester.pump(1500ms);
  ASSERT_EQ(f.codes.size(), 2u);
  EXPECT_NE(f.codes.back(), first);
  EXPECT_NE(f.link().find("&c=" + f.codes.back()), std::string::npos);
}

TEST(AddPhoneDialog, PairingUnavailableStopsForGoodAndFadesTheCode) {
  PhoneFixture f;
  f.open();
  f.handoff(PhoneSignInCode{"H1", 600s});
  f.answer(PhonePairAnswer::failed("PAIRING_UNAVAILABLE"));
  EXPECT_EQ(f.status(), "Update Corvane on this computer to add a phone.");
  f.tester.pump(10min);
  EXPECT_EQ(f.codes.size(), 1u);
  auto faded = f.tester.where([](const Element& e) {
    const auto* o = dynamic_cast<const Opacity*>(&e.view());
    return o && o->args().opacity == 0.25;
  });
  EXPECT_EQ(faded.size(), 1u);
}

TEST(AddPhoneDialog, APairedAnswerShowsTheDoneView) {
  struct Case {
    const char* label;
    const char* ready;
  } cases[] = {{"phone", "Your phone is ready."}, {" Pixel 8 ", "Pixel 8 is ready."}};
  for (const Case& c : cases) {
    PhoneFixture f;
    f.open();
    f.handoff(PhoneSignInCode{"H1", 600s});
    f.answer(PhonePairAnswer::paired(c.label));
    ASSERT_TRUE(f.has("add-phone-ready"));
    EXPECT_EQ(f.tester.byText(c.ready).size(), 1u);
    EXPECT_TRUE(f.has("add-phone-done"));
    f.tester.pump(10min);
    EXPECT_EQ(f.codes.size(), 1u) << "no more requests";
    EXPECT_TRUE(f.handoffs.empty()) << "no more handoff codes";
    f.tester.tap(f.tester.one(f.tester.byKey(Key("add-phone-see-phones"))));
    f.tester.pump();
    EXPECT_EQ(f.phonesShown, 1);
    EXPECT_TRUE(f.shown.isComplete());
  }
}

TEST(AddPhoneDialog, ClosingWhileARequestWaitsCancelsItAndNothingFiresAfter) {
  PhoneFixture f;
  f.open();
  f.handoff(PhoneSignInCode{"H1", 600s});
  f.close();
  EXPECT_TRUE(f.shown.isComplete());
  ASSERT_EQ(f.tokens.size(), 1u);
  EXPECT_TRUE(f.tokens.front()->isCancelled());
  EXPECT_EQ(f.tokens.front()->reason(), "Add Phone closed");
  f.answer(PhonePairAnswer::failed("TIMEOUT"));
  f.tester.pump(10min);
  EXPECT_EQ(f.codes.size(), 1u);
  EXPECT_TRUE(f.handoffs.empty());
}

TEST(AddPhoneDialog, TheHandoffIsRenewedBeforeItExpires) {
  struct Case {
    std::optional<PhoneSignInCode> code;
    Duration renewal;
  } cases[] = {
      {PhoneSignInCode{"H", 600s}, 60s},
      {PhoneSignInCode{"H", 75s}, 45s},
      {PhoneSignInCode{"H", 20s}, 60s},
      {std::nullopt, 60s},
  };
  for (const Case& c : cases) EXPECT_EQ(handoffRenewDelay(c.code), c.renewal);
  PhoneFixture f;
  f.open();
  f.handoff(PhoneSignInCode{"H1", 75s});
  f.tester.pump(44s);
  EXPECT_TRUE(f.handoffs.empty());
  f.tester.pump(1s);
  ASSERT_EQ(f.handoffs.size(), 1u);
  EXPECT_TRUE(f.has("add-phone-qr")) << "the code stays while the next one is fetched";
  f.handoff(PhoneSignInCode{"H2", 600s});
  EXPECT_NE(f.link().find("&h=H2"), std::string::npos);
}

TEST(AddPhoneDialog, WithoutAHandoffTheNoteSaysTheEmailAsks) {
  PhoneFixture f;
  f.unavailable = true;
  f.open();
  f.handoff(std::nullopt);
  EXPECT_TRUE(f.has("add-phone-email-code"));
  EXPECT_EQ(f.link().find("&h="), std::string::npos);
}

TEST(AddPhoneDialog, SignedOutItOffersTheWaysInAndSigningInBringsTheCodeUp) {
  PhoneFixture f;
  AppNotifierTestAccess::show(f.app, {.status = AppStatus::unauthenticated, .signedIn = false});
  f.open();
  EXPECT_TRUE(f.has("add-phone-cancel"));
  EXPECT_TRUE(f.has("login-continue-google"));
  EXPECT_TRUE(f.codes.empty());
  EXPECT_TRUE(f.handoffs.empty());
  AppNotifierTestAccess::show(f.app, {.status = AppStatus::authenticated});
  f.tester.pump();
  EXPECT_TRUE(f.has("add-phone-close"));
  EXPECT_TRUE(f.has("add-phone-preparing"));
  EXPECT_EQ(f.codes.size(), 1u);
  f.handoff(PhoneSignInCode{"H1", 600s});
  EXPECT_TRUE(f.has("add-phone-qr"));
}

TEST(AddPhoneDialog, SigningOutAndInAgainFetchesANewHandoff) {
  PhoneFixture f;
  f.open();
  f.handoff(PhoneSignInCode{"H1", 600s});
  AppNotifierTestAccess::show(f.app, {.status = AppStatus::unauthenticated, .signedIn = false});
  f.tester.pump();
  AppNotifierTestAccess::show(f.app, {.status = AppStatus::authenticated});
  f.tester.pump();
  ASSERT_EQ(f.handoffs.size(), 1u);
  EXPECT_TRUE(f.has("add-phone-preparing"));
  f.handoff(PhoneSignInCode{"H2", 600s});
  EXPECT_NE(f.link().find("&h=H2"), std::string::npos);
}

TEST(AddPhoneDialog, TheStorePageStopsAskingAndBackStartsAgain) {
  PhoneFixture f;
  f.open();
  f.handoff(PhoneSignInCode{"H1", 600s});
  f.tester.tap(f.tester.one(f.tester.byKey(Key("add-phone-show-downloads"))));
  f.tester.pump();
  EXPECT_TRUE(f.has("add-phone-stores-qr"));
  f.answer(PhonePairAnswer::failed("NO_INTENT"));
  f.tester.pump(1min);
  EXPECT_EQ(f.codes.size(), 1u) << "the loop ended at its next turn";
  f.tester.tap(f.tester.one(f.tester.byKey(Key("add-phone-hide-downloads"))));
  f.tester.pump();
  EXPECT_EQ(f.codes.size(), 2u);
  // The renewal found the code down meanwhile: a new handoff is fetched.
  ASSERT_EQ(f.handoffs.size(), 1u);
  EXPECT_TRUE(f.has("add-phone-preparing"));
  f.handoff(PhoneSignInCode{"H2", 600s});
  EXPECT_TRUE(f.has("add-phone-qr"));
}

TEST(AddPhoneDialog, APhoneThatJoinsByAnyRouteCompletesItButAComputerDoesNot) {
  PhoneFixture f;
  f.open();
  f.handoff(PhoneSignInCode{"H1", 600s});
  AppNotifierTestAccess::deviceJoined(f.app, NewDeviceNotice{.pub = "pc", .label = "Desk", .kind = "machine", .fingerprint = ""});
  f.tester.pump();
  EXPECT_FALSE(f.has("add-phone-ready"));
  EXPECT_TRUE(f.joined.empty());
  AppNotifierTestAccess::deviceJoined(f.app, NewDeviceNotice{.pub = "ph", .label = "Ann's phone", .kind = "app", .fingerprint = ""});
  f.tester.pump();
  EXPECT_EQ(f.joined, std::vector<std::string>{"ph"});
  EXPECT_EQ(f.tester.byText("Ann's phone is ready.").size(), 1u);
  // The request in flight answers after the dialog completed.
  f.answer(PhonePairAnswer::failed("NO_INTENT"));
  f.tester.pump(1min);
  EXPECT_EQ(f.codes.size(), 1u);
}

TEST(AddPhoneAttribution, CountsEachNewPhoneOnceAndOnlyAfterTheListIsKnown) {
  StateFixture state;
  AppNotifier& app = state.make();
  app.setCurrentUser(CurrentUserProfile{.id = "u1", .email = "a@b.c"});
  AppNotifierTestAccess::show(app, {.status = AppStatus::authenticated});
  int counted = 0;
  AddPhoneAttribution a(app, [&] { ++counted; });
  EXPECT_TRUE(a.loading());
  a.attribute("early-new");
  a.attribute("old");
  EXPECT_EQ(counted, 0) << "held until the list is read";
  a.listed(std::vector<std::string>{"old"});
  EXPECT_EQ(counted, 1);
  a.attribute("early-new");
  a.attribute("old");
  EXPECT_EQ(counted, 1) << "a phone counts once; one on the list never";
  AppNotifierTestAccess::show(app, {.status = AppStatus::unauthenticated, .signedIn = false});
  a.attribute("later");
  EXPECT_EQ(counted, 1) << "nothing while signed out";

  AddPhoneAttribution unknown(app, [&] { ++counted; });
  AppNotifierTestAccess::show(app, {.status = AppStatus::authenticated});
  unknown.listed(std::nullopt);
  unknown.attribute("x");
  EXPECT_EQ(counted, 1) << "no list, no known keys: nothing counts";
}

}  // namespace
}  // namespace corvane
