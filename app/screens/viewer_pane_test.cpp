#include "app/screens/viewer_pane.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"

namespace corvane {
namespace {

using namespace ui;

struct ViewerPaneScene {
  ViewTester tester{{600, 400}};
  std::vector<ProductOutcome> ended;
  int begun = 0;
  ViewerSurfaceBinding binding;
  std::vector<std::string> asked;  // machine/agent/payload's agentId

  void mount(std::optional<std::string> url) {
    tester.mount(make<ViewerPane>(
        {.url = std::move(url),
         .machineId = "m1",
         .agentId = "a1",
         .viewerSurface =
             [this](std::string machineId, std::string agentId, boost::json::object payload) {
               asked.push_back(machineId + "/" + agentId + "/" + std::to_string(payload.size()));
               return Future<boost::json::object>::ready(boost::json::object{});
             },
         .beginLoad =
             [this] {
               ++begun;
               return [this](ProductOutcome o) { ended.push_back(o); };
             },
         .surface =
             [this](const ViewerSurfaceBinding& b) {
               binding = b;
               return make<SizedBox>({});
             }}));
    tester.pump();
  }
  bool shows(const char* key) const { return !tester.byKey(Key(key)).empty(); }
};

TEST(ViewerPane, TracksThePageLoadRetriesAfterAConnectionFailureAndMeasuresOnce) {
  ViewerPaneScene s;
  s.mount("http://127.0.0.1:5173/");
  ASSERT_NE(s.binding.tracker, nullptr);
  EXPECT_EQ(s.binding.url, "http://127.0.0.1:5173/");
  EXPECT_TRUE(s.shows("web-pane-loading"));
  EXPECT_EQ(s.begun, 1);

  s.binding.tracker->started("http://127.0.0.1:5173/");
  s.binding.tracker->failed(ViewerLoadTracker::kCannotConnect);
  s.tester.pump();
  EXPECT_TRUE(s.shows("web-pane-waiting"));
  ASSERT_EQ(s.tester.byKey(Key("web-pane-retry")).size(), 1u);
  s.tester.tap(*s.tester.byKey(Key("web-pane-retry"))[0]);
  s.tester.pump();
  EXPECT_FALSE(s.shows("web-pane-waiting"));
  EXPECT_EQ(s.binding.tracker->attempt(), 0);

  s.binding.tracker->started("http://127.0.0.1:5173/");
  s.binding.tracker->finished("http://127.0.0.1:5173/");
  s.tester.pump();
  EXPECT_FALSE(s.shows("web-pane-loading"));
  EXPECT_EQ(s.begun, 1);
  EXPECT_EQ(s.ended, std::vector<ProductOutcome>{ProductOutcome::ok});
  s.tester.mount(make<SizedBox>({}));
  s.tester.pump();
}

TEST(ViewerPane, SurfaceRequestsGoToItsAgentAndLeavingCancelsTheLoad) {
  ViewerPaneScene s;
  s.mount("http://127.0.0.1:5173/");
  ASSERT_TRUE(s.binding.request);
  s.binding.request(boost::json::object{{"op", "tap"}}).ignore();
  EXPECT_EQ(s.asked, std::vector<std::string>{"m1/a1/1"});
  s.tester.mount(make<SizedBox>({}));
  s.tester.pump();
  EXPECT_EQ(s.ended, std::vector<ProductOutcome>{ProductOutcome::cancelled});
}

TEST(ViewerPane, WithoutAnAddressNothingLoads) {
  ViewerPaneScene s;
  s.mount(std::nullopt);
  EXPECT_EQ(s.begun, 0);
  EXPECT_FALSE(s.shows("web-pane-loading"));
  s.tester.mount(make<SizedBox>({}));
  s.tester.pump();
}

}  // namespace
}  // namespace corvane
