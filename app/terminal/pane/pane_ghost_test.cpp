#include "app/terminal/pane/pane_ghost.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/text.h"

namespace corvane {
namespace {

TEST(PaneGhost, ThePaneSizeWithItsHeaderAndTheNameBelow) {
  ui::ViewTester t{{800, 600}};
  t.mount(ui::make<ui::Center>({.child = ui::make<PaneGhost>(
                                    {.sessionName = "fix-login",
                                     .size = {320, 200},
                                     .header = ui::make<ui::SizedBox>(
                                         {.height = 30.0, .child = ui::text("fix-login started by lead")})})}));
  t.pump();
  const ui::Rect ghost = t.rectOf(t.one(t.byKey(ui::Key("pane-ghost"))));
  EXPECT_DOUBLE_EQ(ghost.width(), 320);
  EXPECT_DOUBLE_EQ(ghost.height(), 200);
  const ui::Rect name = t.rectOf(t.one(t.byKey(ui::Key("pane-ghost-name"))));
  const ui::Rect header = t.rectOf(t.one(t.byText("fix-login started by lead")));
  EXPECT_GT(name.top, header.bottom);
  // Centred in the room under the header and its divider.
  EXPECT_NEAR(name.center().dx, ghost.center().dx, 1);
  EXPECT_NEAR(name.center().dy, (ghost.top + 1.5 + 31 + ghost.bottom - 1.5) / 2, 1);
  bool seeThrough = false;
  for (const ui::PaintOp& op : t.drawOps())
    if (op.opacity > 0.74 && op.opacity < 0.76) seeThrough = true;
  EXPECT_TRUE(seeThrough);
}

}  // namespace
}  // namespace corvane
