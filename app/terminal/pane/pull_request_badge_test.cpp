#include "app/terminal/pane/pull_request_badge.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/snack_bar.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

boost::json::object found(int number, const char* state) {
  return {{"status", "found"},
          {"number", number},
          {"state", state},
          {"url", "https://github.com/o/r/pull/" + std::to_string(number)}};
}

struct BadgeRig {
  ui::ViewTester tester{{400, 200}};
  ValueNotifier<bool> foreground{true};
  int fetches = 0;
  boost::json::object reply = found(12, "Open");
  bool ticking = true;
  PullRequestBadgeIdentity identity{"m1", "a1", "/src/app", "fix"};
  std::vector<std::string> opened;
  bool openWorks = true;

  void mount() {
    ViewPtr badge = ui::make<PullRequestBadge>(
        {.identity = identity,
         .fetch =
             [this] {
               ++fetches;
               return Future<boost::json::object>::ready(reply);
             },
         .foreground = &foreground,
         .open =
             [this](std::string url) {
               opened.push_back(url);
               return Future<bool>::ready(openWorks);
             }});
    tester.mount(ui::make<ui::Overlay>({.child = ui::make<ui::SnackBarMessenger>(
                                            {.child = ui::make<ui::TickerMode>(
                                                {.enabled = ticking, .child = ui::make<ui::Center>({.child = badge})})})}));
    tester.pump();
    tester.pump();
  }
  std::vector<std::string> texts() { return tester.texts(); }
  bool shows(const std::string& t) {
    auto all = texts();
    return std::find(all.begin(), all.end(), t) != all.end();
  }
  ~BadgeRig() {
    tester.mount(ui::make<ui::SizedBox>({}));
    tester.pump();
  }
};

TEST(PullRequestBadge, AFirstShowFetchesAtOnceThenOnceAMinute) {
  BadgeRig rig;
  rig.mount();
  EXPECT_EQ(rig.fetches, 1);
  EXPECT_TRUE(rig.shows("#12 Open"));
  rig.tester.pump(59s);
  EXPECT_EQ(rig.fetches, 1);
  rig.tester.pump(1s);
  EXPECT_EQ(rig.fetches, 2);
}

TEST(PullRequestBadge, BackInTheForegroundItFetchesWhenTheAnswerIsAMinuteOld) {
  struct Row {
    const char* name;
    Duration away;
    Duration thenWait;  // until the next fetch
  };
  const Row rows[] = {{"five minutes away", 5min, 0s}, {"twenty seconds after a reply", 20s, 40s}};
  for (const Row& r : rows) {
    BadgeRig rig;
    rig.mount();
    rig.foreground.setValue(false);
    rig.tester.pump(r.away);
    EXPECT_EQ(rig.fetches, 1) << r.name;
    rig.foreground.setValue(true);
    rig.tester.pump();
    if (r.thenWait > 0s) {
      EXPECT_EQ(rig.fetches, 1) << r.name;
      rig.tester.pump(r.thenWait - 1s);
      EXPECT_EQ(rig.fetches, 1) << r.name;
      rig.tester.pump(1s);
    }
    EXPECT_EQ(rig.fetches, 2) << r.name;
  }
}

TEST(PullRequestBadge, HiddenPartsOfTheTreeNeverFetch) {
  BadgeRig rig;
  rig.ticking = false;
  rig.mount();
  rig.tester.pump(5min);
  EXPECT_EQ(rig.fetches, 0);
}

TEST(PullRequestBadge, OnlyAFoundPullRequestOnGitHubShows) {
  struct Row {
    const char* name;
    boost::json::object reply;
    bool shown;
  };
  boost::json::object elsewhere = found(3, "Open");
  elsewhere["url"] = "https://example.com/o/r/pull/3";
  boost::json::object missing = found(3, "Open");
  missing["status"] = "missing";
  const Row rows[] = {{"found", found(7, "Merged"), true},
                      {"other status", missing, false},
                      {"other host", elsewhere, false},
                      {"unavailable", {{"status", "unavailable"}}, false}};
  for (const Row& r : rows) {
    BadgeRig rig;
    rig.reply = r.reply;
    rig.mount();
    EXPECT_EQ(!rig.tester.byKey(ui::Key("pull-request-badge")).empty(), r.shown) << r.name;
  }
}

TEST(PullRequestBadge, AnotherBranchForgetsTheAnswerAndAsksAgain) {
  BadgeRig rig;
  rig.mount();
  ASSERT_TRUE(rig.shows("#12 Open"));
  rig.reply = {{"status", "none"}};
  rig.identity.branch = "other";
  rig.mount();
  EXPECT_EQ(rig.fetches, 2);
  EXPECT_FALSE(rig.shows("#12 Open"));
  // The same identity again only keeps the schedule.
  rig.mount();
  EXPECT_EQ(rig.fetches, 2);
}

TEST(PullRequestBadge, PressingOpensThePageAndAFailureSaysSo) {
  BadgeRig rig;
  rig.openWorks = false;
  rig.mount();
  rig.tester.tap(rig.tester.one(rig.tester.byKey(ui::Key("pull-request-badge"))));
  rig.tester.pump();
  rig.tester.pump();
  EXPECT_EQ(rig.opened, std::vector<std::string>{"https://github.com/o/r/pull/12"});
  EXPECT_TRUE(rig.shows(PullRequestBadge::kOpenFailed));
}

}  // namespace
}  // namespace corvane
