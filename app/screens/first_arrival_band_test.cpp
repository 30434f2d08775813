#include "app/screens/first_arrival_band.h"

#include <gtest/gtest.h>

#include "app/state/state_test_support.h"
#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

using namespace ui;

// The signed-in workspace after a restart with the first arrival's state stored.
struct BandScene {
  explicit BandScene(const std::string& stored) {
    state.document.values[kFirstArrivalKey] = stored;
    state.started();
    tester.mount(make<FirstArrivalBand>({.app = state.app.get()}));
    tester.pump();
  }
  ~BandScene() {
    tester.mount(make<SizedBox>({}));
    tester.pump();
  }
  bool shows(const Key& key) const { return !tester.byKey(key).empty(); }

  ViewTester tester{{900, 200}};
  state_test::StateFixture state{tester.loop()};
};

TEST(FirstArrivalBand, AFailedStartShowsItsErrorWithTryAgainAndOpenCorvanesGivesTheFlowUp) {
  BandScene s("retry:agents");
  EXPECT_FALSE(s.tester.byText(FirstArrivalBand::kTitle).empty());
  EXPECT_FALSE(s.tester.byText("Your first corvane could not be opened. Try again or start a new corvane.").empty());
  ASSERT_TRUE(s.shows(Key("first-arrival-retry")));
  EXPECT_FALSE(s.tester.byText("Try again").empty());
  s.tester.tap(s.tester.one(s.tester.byKey(Key("first-arrival-dismiss"))));
  s.tester.pump();
  EXPECT_EQ(s.state.app->firstArrival().state(), "done");
  EXPECT_FALSE(s.shows(Key("first-arrival-error")));
  EXPECT_FALSE(s.shows(Key("first-arrival-retry")));
}

TEST(FirstArrivalBand, AnUnconfirmedStartReadBackAfterARestartCannotBeRetried) {
  BandScene s("check:new");
  EXPECT_FALSE(s.tester.byText("The earlier start is not confirmed. Open corvanes to check whether it is running.").empty());
  EXPECT_FALSE(s.shows(Key("first-arrival-retry")));
  EXPECT_TRUE(s.shows(Key("first-arrival-dismiss")));
}

TEST(FirstArrivalBand, NothingShowsWhileTheFlowIsDoneOrPending) {
  for (const char* stored : {"done", "agents"}) {
    BandScene s(stored);
    EXPECT_FALSE(s.shows(Key("first-arrival-error"))) << stored;
    EXPECT_FALSE(s.shows(Key("first-arrival-dismiss"))) << stored;
  }
}

TEST(FirstArrivalBand, TryAgainShowsTheRunningStartThenItsOutcome) {
  BandScene s("retry:agents");
  s.tester.tap(s.tester.one(s.tester.byKey(Key("first-arrival-retry"))));
  s.tester.pump();
  EXPECT_TRUE(s.shows(Key("first-arrival-progress")));
  EXPECT_FALSE(s.shows(Key("first-arrival-retry")));
  // This computer never connects here: the run gives up after 30 s.
  s.tester.loop().advance(std::chrono::seconds(30));
  s.tester.pump();
  EXPECT_FALSE(s.shows(Key("first-arrival-progress")));
  EXPECT_FALSE(s.tester.byText("This computer has not connected yet. Try again when it is connected.").empty());
  EXPECT_TRUE(s.shows(Key("first-arrival-retry")));
}

}  // namespace
}  // namespace corvane
