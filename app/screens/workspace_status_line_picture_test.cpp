// The focused pane's status line painted by the Qt backend offscreen, in
// a plain and four powerline styles, at full width and squeezed so the
// widest segments shrink and cut their texts in the middle. With
// CORVANE_SHOT_DIR set the picture is kept there as status-line.png.
#include <gtest/gtest.h>

#include "app/screens/workspace_status_line.h"
#include "app/shared/app_theme.h"
#include "app/screens/screens_picture_test_support.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/qt_text_shaper.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"

namespace corvane {
namespace {

using namespace ui;

TEST(WorkspaceStatusLinePicture, PlainAndPowerlineStylesFullAndSqueezed) {
  ui::testing::qtTestApp();
  setTextShaper(std::make_shared<QtTextShaper>());
  const Size size{720, 420};
  {
    ViewTester tester(size);
    std::vector<ViewPtr> rows;
    for (StatusLineStyle style : {StatusLineStyle::standard, StatusLineStyle::bramblest, StatusLineStyle::pastelPowerline,
                                  StatusLineStyle::tokyoNight, StatusLineStyle::gruvboxRainbow}) {
      StatusLineParts parts = statusLineParts("feature/status-line-painting", "Studio workstation",
                                              "corvane-desktop", {.style = style, .separateMachine = true});
      for (double width : {700.0, 300.0}) {
        rows.push_back(make<SizedBox>(
            {.width = width, .height = 28, .child = make<WorkspaceStatusLine>({.parts = parts, .color = true})}));
      }
    }
    tester.mount(coloredBox(AppPalette::swarmTabBar(),
                            make<Padding>({.padding = EdgeInsets::all(10),
                                           .child = make<Column>({.crossAxisAlignment = CrossAxisAlignment::end,
                                                                  .spacing = 10,
                                                                  .children = rows})})));
    screens_test::expectCleanPicture(tester, size, "status-line.png");
  }
  setTextShaper(nullptr);
}

}  // namespace
}  // namespace corvane
