#include "app/onboarding/setup_tour.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"

namespace corvane {
namespace {

using namespace ui;
using namespace std::chrono_literals;

struct TourFixture {
  ViewTester tester{Size(1200, 760)};
  int finished = 0, closed = 0;
  bool done = false;

  void mount(bool closable, bool finishes = false) {
    SetupTour::Args a;
    if (closable) a.onClose = [this] { ++closed; };
    if (finishes) {
      a.onFinished = [this] { ++finished; };
      a.done = [this] { return done; };
    }
    tester.mount(make<SetupTour>(a));
    tester.pump();
  }
  // The slide the kicker names (0-based), or -1.
  int slide() const {
    for (int i = 0; i < 5; ++i) {
      if (!tester.byKey(Key("tour-text-" + std::to_string(i))).empty() &&
          tester.byKey(Key("tour-text-" + std::to_string((i + 4) % 5))).empty() &&
          tester.byKey(Key("tour-text-" + std::to_string((i + 1) % 5))).empty())
        return i;
    }
    return -1;
  }
  void settle() { tester.pump(300ms); tester.pump(); }
};

TEST(SetupTour, TheArrowsWrapAroundBothEnds) {
  TourFixture f;
  f.mount(true);
  EXPECT_EQ(f.slide(), 0);
  f.tester.pressKey(LogicalKey::arrowLeft());
  f.settle();
  EXPECT_EQ(f.slide(), 4);
  f.tester.pressKey(LogicalKey::arrowRight());
  f.settle();
  EXPECT_EQ(f.slide(), 0);
  f.tester.tap(f.tester.one(f.tester.byKey(Key("tour-next"))));
  f.settle();
  EXPECT_EQ(f.slide(), 1);
  EXPECT_EQ(f.tester.byText("EVERY AGENT").size(), 1u);
}

TEST(SetupTour, EverySlideChangeRestartsTheFullSlideTime) {
  TourFixture f;
  f.mount(true);
  f.tester.pump(5s);
  EXPECT_EQ(f.slide(), 0);
  // The dot of the slide on show keeps it and restarts its time.
  f.tester.tap(f.tester.one(f.tester.byKey(Key("tour-dot-0"))));
  f.tester.pump(5s);
  EXPECT_EQ(f.slide(), 0);
  f.tester.pump(1s);
  f.settle();
  EXPECT_EQ(f.slide(), 1);
}

TEST(SetupTour, ADoneInstallEndsTheTourOnlyAtTheEndOfTheSlide) {
  TourFixture f;
  f.mount(false, true);
  f.tester.pump(3s);
  f.done = true;
  f.tester.pump(2s);
  EXPECT_EQ(f.finished, 0);
  f.tester.pressKey(LogicalKey::arrowRight());  // postpones the end by a full slide
  f.tester.pump(5s);
  EXPECT_EQ(f.finished, 0);
  f.tester.pump(1s);
  EXPECT_EQ(f.finished, 1);
  f.settle();
  EXPECT_EQ(f.slide(), 1) << "the finished tour stays on its slide";
  f.tester.pump(20s);
  EXPECT_EQ(f.finished, 1) << "once only";
}

TEST(SetupTour, EscapeClosesOnlyTheReplayedTour) {
  for (bool closable : {true, false}) {
    SCOPED_TRACE(closable);
    TourFixture f;
    f.mount(closable);
    f.tester.pressKey(LogicalKey::escape());
    EXPECT_EQ(f.closed, closable ? 1 : 0);
    EXPECT_EQ(f.tester.byKey(Key("tour-close")).size(), closable ? 1u : 0u);
  }
}

TEST(SetupTour, TheWelcomeTourPageClosesWithItsButton) {
  ViewTester tester{Size(1200, 760)};
  BuildContext* home = nullptr;
  tester.mount(make<Navigator>({.home = make<Builder>({.builder = [&home](BuildContext& c) -> ViewPtr {
                                 home = &c;
                                 return text("home");
                               }})}));
  tester.pump();
  auto shown = showWelcomeTour(*home);
  tester.pump();
  ASSERT_EQ(tester.byKey(Key("welcome-tour")).size(), 1u);
  tester.tap(tester.one(tester.byKey(Key("tour-close"))));
  tester.pump();
  EXPECT_TRUE(shown.isComplete());
  EXPECT_TRUE(tester.byKey(Key("welcome-tour")).empty());
}

}  // namespace
}  // namespace corvane
