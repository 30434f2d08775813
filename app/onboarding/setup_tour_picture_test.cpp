#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/onboarding/setup_tour.h"
#include "app/shared/app_theme.h"
#include "tools/gallery/gallery.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/qt_text_shaper.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"

namespace corvane {
namespace {

using namespace ui;
using namespace std::chrono_literals;

TEST(SetupTourPicture, EverySlideInBothThemes) {
  ui::testing::qtTestApp();
  setTextShaper(std::make_shared<QtTextShaper>());
  const char* kept = std::getenv("CORVANE_SHOT_DIR");
  const std::string dir = kept ? kept : std::filesystem::temp_directory_path().string();
  const Size size(1200, 720);
  for (Brightness b : {Brightness::dark, Brightness::light}) {
    ViewTester tester(size);
    AppTheme::brightness().setValue(b);
    tester.mount(make<SetupTour>({.onClose = [] {}}));
    tester.pump();
    for (int i = 0; i < 5; ++i) {
      const std::string name = std::string("welcome_tour_") + (b == Brightness::dark ? "dark_" : "light_") +
                               std::to_string(i + 1) + ".png";
      EXPECT_FALSE(gallery::paintScenePng(tester, size, dir + "/" + name));
      EXPECT_TRUE(tester.diagnostics().empty()) << name;
      tester.pressKey(LogicalKey::arrowRight());
      tester.pump(300ms);
      tester.pump();
    }
    tester.mount(make<SizedBox>({}));
    tester.pump();
  }
  AppTheme::brightness().setValue(Brightness::dark);
}

}  // namespace
}  // namespace corvane
