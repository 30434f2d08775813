#include "app/screens/phone_offer_card.h"

#include <gtest/gtest.h>

#include "app/state/state_test_support.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"

namespace corvane {
namespace {

using namespace ui;

TEST(PhoneOfferCard, WordsForEachOffer) {
  struct Case {
    std::optional<PhoneOfferAway> away;
    PhoneOfferWords words;
  };
  const Case cases[] = {
      {PhoneOfferAway{"Builder", 12, true},
       {"Builder waited 12\u00A0min for you.", "Answer from your phone next time."}},
      {PhoneOfferAway{"Builder", 1, false},
       {"Builder finished 1\u00A0min ago.", "Know the moment it\u2019s done, on your phone."}},
      {std::nullopt, {"Your agents in your pocket.", "When an agent needs you, answer from anywhere."}},
  };
  for (const Case& c : cases) EXPECT_EQ(PhoneOfferCard::wordsFor(c.away), c.words) << c.words.title;
}

TEST(PhoneOfferCard, ReportsItWasShownOnceAfterItsFirstFrame) {
  ViewTester t;
  int shown = 0;
  auto card = [&](std::string name) {
    return make<Center>({.child = make<PhoneOfferCard>(
                             {.away = PhoneOfferAway{std::move(name), 3, false}, .onShown = [&] { ++shown; }})});
  };
  t.binding().runApp(card("One"));
  EXPECT_EQ(shown, 0);
  t.pump();
  EXPECT_EQ(shown, 1);
  t.mount(card("Two"));
  t.pump();
  t.pump();
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(t.byText("Two finished", true).empty());
}

TEST(PhoneOfferCard, ACardRemovedBeforeItsFirstFrameNeverReportsIt) {
  ViewTester t;
  int shown = 0;
  t.binding().runApp(make<Center>({.child = make<PhoneOfferCard>({.onShown = [&] { ++shown; }})}));
  t.mount(make<SizedBox>({}));
  t.pump();
  t.pump();
  EXPECT_EQ(shown, 0);
}

TEST(PhoneOfferCard, ALongNameWrapsToTwoLinesAndKeepsTheWidth) {
  auto titleOf = [](const std::string& name, Rect* card) {
    ViewTester t;
    t.mount(make<Center>({.child = make<PhoneOfferCard>({.away = PhoneOfferAway{name, 5, true}})}));
    t.pump();
    EXPECT_TRUE(t.diagnostics().empty()) << name.size();
    *card = t.rectOf(t.one(t.byKey(Key("phone-offer-card"))));
    return t.rectOf(t.one(t.byKey(Key("phone-offer-title"))));
  };
  Rect shortCard, longCard;
  const Rect one = titleOf("A", &shortCard);
  const Rect two = titleOf(std::string(200, 'x'), &longCard);
  EXPECT_DOUBLE_EQ(shortCard.width(), PhoneOfferCard::kWidth);
  EXPECT_DOUBLE_EQ(longCard.width(), PhoneOfferCard::kWidth);
  EXPECT_NEAR(two.height(), 2 * one.height(), 1.0);
}

// A guest at launch: the state object shows the general offer.
struct CornerScene {
  CornerScene() {
    state.userState = &userState;
    state.signIn->status = CliAuthStatus{false, ""};
    state.keptFile = false;
    state.make();
    state.app->bootstrap().ignore();
    state.loop.runUntilIdle();
  }
  ~CornerScene() {
    tester.mount(make<SizedBox>({}));
    tester.pump();
  }
  void mount() {
    tester.mount(make<Navigator>(
        {.home = make<PhoneOfferCorner>({.app = state.app.get(), .child = make<SizedBox>({.key = Key("canvas")})})}));
    tester.pump();
    tester.pump();
  }
  std::optional<std::string> stored(const std::string& key) const {
    auto it = userState.values.find(key);
    return it == userState.values.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  std::vector<Element*> card() const { return tester.byKey(Key("phone-offer-card")); }

  ViewTester tester{{1000, 700}};
  state_test::StateFixture state{tester.loop()};
  state_test::MemoryStore userState;
};

TEST(PhoneOfferCorner, ShowsTheOfferedCardInTheTopRightCornerAndReportsItSeen) {
  CornerScene s;
  ASSERT_TRUE(s.state.app->phoneOfferShowing());
  s.mount();
  const Rect card = s.tester.rectOf(s.tester.one(s.card()));
  EXPECT_DOUBLE_EQ(card.right, 1000 - PhoneOfferCorner::kInset);
  EXPECT_DOUBLE_EQ(card.top, PhoneOfferCorner::kTopWithoutAlerts);
  EXPECT_DOUBLE_EQ(s.tester.rectOf(s.tester.one(s.tester.byKey(Key("canvas")))).width(), 1000);
  EXPECT_EQ(s.stored(kPhoneOfferSeenKey), "1");
  EXPECT_EQ(s.stored(kPhoneOfferShowsKey), "1");
}

TEST(PhoneOfferCorner, DismissingStopsTheOffers) {
  CornerScene s;
  s.mount();
  s.tester.tap(s.tester.one(s.tester.byKey(Key("phone-offer-dismiss"))));
  s.tester.pump();
  EXPECT_FALSE(s.state.app->phoneOfferShowing());
  EXPECT_TRUE(s.card().empty());
  EXPECT_EQ(s.stored(kPhoneOfferStoppedKey), "1");
}

TEST(PhoneOfferCorner, AddingOpensTheDialogAndDropsTheOffer) {
  CornerScene s;
  s.mount();
  s.tester.tap(s.tester.one(s.tester.byKey(Key("phone-offer-add"))));
  s.tester.pump();
  s.tester.pump();
  EXPECT_FALSE(s.state.app->phoneOfferShowing());
  EXPECT_TRUE(s.card().empty());
  ASSERT_EQ(s.tester.byKey(Key("add-phone-dialog")).size(), 1u);
  EXPECT_EQ(s.stored(kPhoneOfferStoppedKey), "1");
  EXPECT_EQ(s.stored(kPhoneOfferDoneKey), "1");
  const Key closeKey(s.tester.byKey(Key("add-phone-close")).empty() ? "add-phone-cancel" : "add-phone-close");
  s.tester.tap(s.tester.one(s.tester.byKey(closeKey)));
  s.tester.pump();
  s.tester.pump();
  EXPECT_TRUE(s.tester.byKey(Key("add-phone-dialog")).empty());
  EXPECT_TRUE(s.card().empty());
}

TEST(PhoneOfferCorner, NothingShowsWithoutAnOffer) {
  CornerScene s;
  s.state.app->dropPhoneOffer();
  s.mount();
  EXPECT_TRUE(s.card().empty());
  EXPECT_EQ(s.tester.byKey(Key("canvas")).size(), 1u);
}

}  // namespace
}  // namespace corvane
