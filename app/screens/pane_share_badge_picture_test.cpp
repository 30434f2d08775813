// The pane share badges painted by the Qt backend offscreen: public,
// private with three people, a private link, and the compact form. With
// CORVANE_SHOT_DIR set the picture is kept there as pane-share-badge.png.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <cstdlib>
#include <filesystem>

#include "app/screens/pane_share_badge.h"
#include "app/shared/app_theme.h"
#include "tools/gallery/gallery.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/qt_text_shaper.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"

namespace corvane {
namespace {

using namespace ui;

TEST(PaneShareBadgePicture, PublicPrivateAndCompact) {
  ui::testing::qtTestApp();
  setTextShaper(std::make_shared<QtTextShaper>());
  const Size size{260, 170};
  {
    ViewTester tester(size);
    CorvaneShareStatus shares{[](const std::string&, const std::string&) {
      return Future<boost::json::object>::ready(boost::json::object{});
    }};
    shares.record("m", "pub", boost::json::parse(R"({"link":{"visibility":"public"}})").as_object());
    shares.record("m", "three", boost::json::parse(R"({"shares":[{},{},{}]})").as_object());
    shares.record("m", "link", boost::json::parse(R"({"link":{"visibility":"private"}})").as_object());
    std::vector<ViewPtr> badges;
    for (auto [agent, compact] : {std::pair{"pub", false}, std::pair{"three", false}, std::pair{"link", false},
                                  std::pair{"three", true}}) {
      badges.push_back(make<PaneShareBadge>({.shares = &shares, .machineId = "m", .agentId = agent, .compact = compact}));
    }
    tester.mount(coloredBox(AppPalette::swarmField(),
                            make<Center>({.child = make<Column>({.mainAxisSize = MainAxisSize::min,
                                                                 .spacing = 8,
                                                                 .children = badges})})));
    tester.pump();
    const char* kept = std::getenv("CORVANE_SHOT_DIR");
    const std::string dir = kept ? kept : std::filesystem::temp_directory_path().string();
    EXPECT_FALSE(gallery::paintScenePng(tester, size, dir + "/pane-share-badge.png"));
    EXPECT_TRUE(tester.diagnostics().empty());
    tester.mount(make<SizedBox>({}));
    tester.pump();
  }
  setTextShaper(nullptr);
}

}  // namespace
}  // namespace corvane
