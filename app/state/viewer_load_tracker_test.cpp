#include "app/state/viewer_load_tracker.h"

#include <gtest/gtest.h>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

struct TrackerRig {
  FakeLoop loop;
  int begun = 0;
  std::vector<ProductOutcome> ends;
  int changes = 0;
  std::vector<std::pair<Duration, std::string>> navigations;
  MonoTime start = loop.clock().now();
  ViewerLoadTracker tracker{[this] {
                              ++begun;
                              return [this](ProductOutcome o) { ends.push_back(o); };
                            },
                            [this] { ++changes; },
                            [this](const std::string& url) {
                              navigations.emplace_back(loop.clock().now() - start, url);
                            }};
};

TEST(ViewerLoadTracker, AViewerThatNeverAnswersIsRetriedSixTimesThenStops) {
  TrackerRig rig;
  const std::string url = "http://127.0.0.1:8123/app";
  rig.tracker.request(url);
  rig.tracker.started(url);
  std::vector<Duration> failedAt;
  for (int failure = 0; failure < 7; ++failure) {
    failedAt.push_back(rig.loop.clock().now() - rig.start);
    rig.tracker.failed(ViewerLoadTracker::kCannotConnect);
    EXPECT_EQ(rig.tracker.error(), std::optional<std::string>("The viewer did not answer."));
    rig.tracker.finished("https://elsewhere.example/");  // another host: not this load
    EXPECT_TRUE(rig.ends.empty() || failure == 6);
    rig.loop.advance(10s);
    if (failure < 6) rig.tracker.started(url);
  }
  // Each retry comes its delay after the failure that asked for it.
  std::vector<Duration> delays;
  for (std::size_t i = 0; i < rig.navigations.size(); ++i) {
    delays.push_back(rig.navigations[i].first - failedAt[i]);
    EXPECT_EQ(rig.navigations[i].second, url);
  }
  EXPECT_EQ(delays, (std::vector<Duration>{1s, 2s, 4s, 8s, 8s, 8s}));
  EXPECT_FALSE(rig.tracker.loading());
  EXPECT_EQ(rig.ends, std::vector<ProductOutcome>{ProductOutcome::failed});
  rig.tracker.dispose();
  EXPECT_EQ(rig.ends.size(), 1u);  // a measurement ends once
  EXPECT_EQ(rig.begun, 1);
}

TEST(ViewerLoadTracker, WhichFinishedPagesBelongToTheLoad) {
  struct Case {
    std::optional<std::string> finished;
    bool belongs;
  };
  const Case cases[] = {
      {std::nullopt, true},
      {"", true},
      {"http://127.0.0.1:8123/app", true},
      {"HTTP://127.0.0.1:8123/other", true},  // same scheme, host and port
      {"http://127.0.0.1:9000/app", false},
      {"https://127.0.0.1:8123/app", false},
      {"about:blank", false},
  };
  for (const Case& c : cases) {
    TrackerRig rig;
    rig.tracker.request("http://127.0.0.1:8123/app");
    rig.tracker.finished(c.finished);
    EXPECT_EQ(!rig.tracker.loading(), c.belongs) << c.finished.value_or("(none)");
    EXPECT_EQ(rig.ends.size(), c.belongs ? 1u : 0u);
  }
}

TEST(ViewerLoadTracker, CancelledNavigationsAndFollowedLinks) {
  TrackerRig rig;
  rig.tracker.request("http://127.0.0.1:8123/");
  rig.tracker.failed(ViewerLoadTracker::kCancelled);
  EXPECT_FALSE(rig.tracker.loading());
  EXPECT_FALSE(rig.tracker.error());
  rig.tracker.started("http://127.0.0.1:8123/");
  rig.tracker.finished("http://127.0.0.1:8123/");
  EXPECT_EQ(rig.ends, std::vector<ProductOutcome>{ProductOutcome::ok});
  // A link followed in the page replaces the load's addresses.
  rig.tracker.started("https://docs.example/page");
  rig.tracker.finished("http://127.0.0.1:8123/");
  EXPECT_TRUE(rig.tracker.loading());
  rig.tracker.failed(500);  // any other code stops at once
  EXPECT_FALSE(rig.tracker.loading());
  EXPECT_EQ(rig.tracker.error(), std::optional<std::string>("The viewer did not answer."));
  // A new request measures again; leaving the pane ends it as cancelled.
  rig.tracker.request("http://127.0.0.1:8123/");
  EXPECT_FALSE(rig.tracker.error());
  rig.tracker.dispose();
  EXPECT_EQ(rig.begun, 2);
  EXPECT_EQ(rig.ends, (std::vector<ProductOutcome>{ProductOutcome::ok, ProductOutcome::cancelled}));
}

}  // namespace
}  // namespace corvane
