#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/settings_screen/settings_screen.h"
#include "app/state/state_test_support.h"
#include "tools/gallery/gallery.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/qt_text_shaper.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"

namespace corvane {
namespace {

using namespace ui;

TEST(SettingsScreenPicture, TheExperimentalPageSignedOut) {
  ui::testing::qtTestApp();
  setTextShaper(std::make_shared<QtTextShaper>());
  const Size size(1100, 720);
  ViewTester tester(size);
  state_test::StateFixture state{tester.loop()};
  AppNotifier& app = state.make();
  BuildContext* home = nullptr;
  tester.mount(make<Navigator>({.home = make<Builder>({.builder = [&home](BuildContext& c) -> ViewPtr {
                                 home = &c;
                                 return text("home");
                               }})}));
  tester.pump();
  auto shown = showSettingsScreen(*home, app, SettingsSection::experimental);
  tester.pump();
  tester.pump();
  const char* kept = std::getenv("CORVANE_SHOT_DIR");
  const std::string dir = kept ? kept : std::filesystem::temp_directory_path().string();
  EXPECT_FALSE(gallery::paintScenePng(tester, size, dir + "/settings_experimental.png"));
  EXPECT_TRUE(tester.diagnostics().empty());
  EXPECT_TRUE(tester.buildFailures().empty());
  tester.tap(tester.one(tester.byKey(Key("settings-back-button"))));
  tester.pump();
  EXPECT_TRUE(shown.isComplete());
}

}  // namespace
}  // namespace corvane
