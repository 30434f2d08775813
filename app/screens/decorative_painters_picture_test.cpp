// The decorative painters drawn by the Qt backend offscreen: a mesh
// wallpaper, the gripper and the circuit, and ribbons of two styles. With
// CORVANE_SHOT_DIR set the picture is kept there as decorative-painters.png.
#include <gtest/gtest.h>

#include "app/screens/screens_picture_test_support.h"
#include "app/shared/decorative_painters.h"
#include "ui/qt/qt_test_support.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"

namespace corvane {
namespace {

ui::ViewPtr painted(std::shared_ptr<ui::CustomPainter> p, double w, double h) {
  return ui::make<ui::SizedBox>({.width = w, .height = h, .child = ui::make<ui::CustomPaint>({.painter = std::move(p)})});
}

TEST(DecorativePaintersPicture, WallpaperExamplesAndRibbons) {
  ui::testing::qtTestApp();
  const ui::Size size{640, 420};
  ui::ViewTester tester(size);
  auto mesh = std::make_shared<MeshPainter>(
      ui::Color(0xFF101418), std::vector<MeshWash>{{.color = ui::Color(0xFF3B82F6), .opacity = 0.55, .center = {-0.6, -0.5}, .radiusX = 0.7, .radiusY = 0.9},
                                                   {.color = ui::Color(0xFFD946EF), .opacity = 0.4, .center = {0.7, 0.6}, .radiusX = 0.6, .radiusY = 0.7}});
  tester.mount(ui::make<ui::Column>(
      {.children = {painted(mesh, 640, 180),
                    ui::make<ui::Row>({.children = {painted(std::make_shared<RobotComponentPainter>(WelcomeProjectExample::gripper), 320, 180),
                                                    painted(std::make_shared<RobotComponentPainter>(WelcomeProjectExample::circuit), 320, 180)}}),
                    ui::make<ui::Row>({.children = {painted(std::make_shared<PullRequestRibbonPainter>(ui::Color(0xFF3FB950), 12, StatusLineStyle::pastelPowerline, true), 200, 30),
                                                    ui::make<ui::SizedBox>({.width = 20}),
                                                    painted(std::make_shared<PullRequestRibbonPainter>(ui::Color(0xFFBC8CFF), 12, StatusLineStyle::tokyoNight, false), 200, 30)}})}}));
  screens_test::expectCleanPicture(tester, size, "decorative-painters.png");
}

}  // namespace
}  // namespace corvane
