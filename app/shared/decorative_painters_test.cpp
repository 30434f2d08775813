#include "app/shared/decorative_painters.h"

#include <gtest/gtest.h>

#include "ui/painting/recording_canvas.h"

namespace corvane {
namespace {

using namespace ui;

TEST(DecorativePainters, MeshRepaintsOnlyForColoursAndOpacities) {
  const MeshWash wash{.color = Color(0xFF336699), .opacity = 0.4, .center = {0, 0}};
  MeshPainter base(kBlack, {wash});
  MeshWash moved = wash;
  moved.center = {0.5, -0.5};
  moved.radiusX = 0.9;
  MeshWash fainter = wash;
  fainter.opacity = 0.2;
  MeshWash tinted = wash;
  tinted.color = Color(0xFF993366);
  struct Row {
    const char* name;
    MeshPainter next;
    bool repaint;
  };
  const Row rows[] = {{"moved", MeshPainter(kBlack, {moved}), false},
                      {"fainter", MeshPainter(kBlack, {fainter}), true},
                      {"tinted", MeshPainter(kBlack, {tinted}), true},
                      {"another base", MeshPainter(kWhite, {wash}), true},
                      {"one more wash", MeshPainter(kBlack, {wash, wash}), true}};
  for (const Row& r : rows) EXPECT_EQ(r.next.shouldRepaint(base), r.repaint) << r.name;
}

TEST(DecorativePainters, AWashOfOpacityZeroIsClear) {
  RecordingCanvas c;
  MeshPainter({kBlack, {{.color = Color(0xFF336699), .opacity = 0}}}).paint(c, {300, 200});
  const std::vector<PaintOp> ops = c.drawOps();
  ASSERT_EQ(ops.size(), 2u);
  ASSERT_TRUE(ops[1].paint.radial);
  for (Color col : ops[1].paint.radial->colors) EXPECT_EQ(col.alpha(), 0);
  // The gradient reaches 0.7 of the radius, the radius being 0.5 of the width.
  EXPECT_EQ(ops[1].paint.radial->radius, 150);
  EXPECT_EQ(ops[1].paint.radial->stops, (std::vector<double>{0, 0.7}));
}

TEST(DecorativePainters, TheExampleIsScaledToFitAndCentred) {
  const Transform2D t = RobotComponentPainter::placement({400, 140});
  EXPECT_EQ(t.applyRect(Rect::fromLTWH(0, 0, 200, 140)), Rect::fromLTWH(100, 0, 200, 140));
  RecordingCanvas code;
  RobotComponentPainter(WelcomeProjectExample::code).paint(code, {400, 140});
  EXPECT_TRUE(code.ops().empty());
  for (WelcomeProjectExample k : {WelcomeProjectExample::gripper, WelcomeProjectExample::circuit}) {
    RecordingCanvas c;
    RobotComponentPainter(k).paint(c, {400, 140});
    EXPECT_FALSE(c.drawOps().empty());
  }
  EXPECT_FALSE(RobotComponentPainter(WelcomeProjectExample::gripper)
                   .shouldRepaint(RobotComponentPainter(WelcomeProjectExample::gripper)));
  EXPECT_TRUE(RobotComponentPainter(WelcomeProjectExample::circuit)
                  .shouldRepaint(RobotComponentPainter(WelcomeProjectExample::gripper)));
}

TEST(DecorativePainters, RibbonEndsFollowTheStyle) {
  using V = Path::Verb;
  auto verbs = [](const Path& p) {
    std::vector<V> out;
    for (const auto& s : p.segments()) out.push_back(s.verb);
    return out;
  };
  const Size size{120, 24};
  const Path pastel = PullRequestRibbonPainter(kWhite, 10, StatusLineStyle::pastelPowerline, true).ribbon(size);
  EXPECT_EQ(pastel.segments()[0].p1, Offset(10, 0));  // curved start
  EXPECT_EQ(verbs(pastel), (std::vector<V>{V::move, V::line, V::line, V::line, V::line, V::cubic, V::cubic, V::close}));
  EXPECT_EQ(pastel.segments()[2].p1, Offset(120, 12));  // pointed tip

  const Path tokyo = PullRequestRibbonPainter(kWhite, 10, StatusLineStyle::tokyoNight, false).ribbon(size);
  EXPECT_EQ(tokyo.segments()[0].p1, Offset(0, 0));  // square start
  EXPECT_EQ(verbs(tokyo), (std::vector<V>{V::move, V::line, V::cubic, V::cubic, V::line, V::close}));
  EXPECT_EQ(tokyo.segments()[2].p3, Offset(120, 12));

  // A style without a palette never curves its start.
  const Path plain = PullRequestRibbonPainter(kWhite, 10, StatusLineStyle::standard, true).ribbon(size);
  EXPECT_EQ(plain.segments()[0].p1, Offset(0, 0));

  const PullRequestRibbonPainter a(kWhite, 10, StatusLineStyle::tokyoNight, false);
  EXPECT_FALSE(a.shouldRepaint(PullRequestRibbonPainter(kWhite, 10, StatusLineStyle::tokyoNight, false)));
  EXPECT_TRUE(a.shouldRepaint(PullRequestRibbonPainter(kWhite, 12, StatusLineStyle::tokyoNight, false)));
  EXPECT_TRUE(a.shouldRepaint(PullRequestRibbonPainter(kWhite, 10, StatusLineStyle::tokyoNight, true)));
}

}  // namespace
}  // namespace corvane
