// The move-pane palette painted by the Qt backend offscreen over three
// other tabs, the second highlighted. With CORVANE_SHOT_DIR set the picture
// is kept there as move-pane-palette.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/screens/move_pane_palette.h"
#include "app/screens/screens_test_support.h"
#include "app/shared/app_theme.h"
#include "tools/gallery/gallery.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/qt_text_shaper.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"

namespace corvane {
namespace {

using namespace ui;

TEST(MovePanePalettePicture, ThreeTabsAndANewOne) {
  ui::testing::qtTestApp();
  setTextShaper(std::make_shared<QtTextShaper>());
  const Size size{640, 560};
  {
    screens_test::WorkspaceScene s(size);
    s.restore(R"([{"id":"t1","name":"One","panes":[{"machineId":"m","agentId":"a"}]},)"
              R"({"id":"t2","name":"Build and release pipeline","panes":[{"machineId":"m","agentId":"b"},)"
              R"({"machineId":"m","agentId":"c"}]},{"id":"t3","name":"Docs","panes":[{"machineId":"m"}]},)"
              R"({"id":"t4","name":"Review","panes":[{"machineId":"m","agentId":"d"}]}])",
              "t1");
    s.workspace.focusPane(s.workspace.activeSwarm().panes[0]->id);
    BuildContext* home = nullptr;
    s.tester.mount(make<Navigator>({.home = make<Builder>({.builder = [&home](BuildContext& c) -> ViewPtr {
                                      home = &c;
                                      return coloredBox(AppPalette::swarmField());
                                    }})}));
    s.tester.pump();
    showMovePanePalette(*home, s.workspace);
    s.tester.pump();
    s.tester.pump();
    s.tester.pressKey(LogicalKey::arrowDown());
    s.tester.pump();
    const char* kept = std::getenv("CORVANE_SHOT_DIR");
    const std::string dir = kept ? kept : std::filesystem::temp_directory_path().string();
    EXPECT_FALSE(gallery::paintScenePng(s.tester, size, dir + "/move-pane-palette.png"));
    EXPECT_TRUE(s.tester.diagnostics().empty());
    EXPECT_TRUE(s.tester.buildFailures().empty());
    Navigator::of(*home).pop();
    s.tester.pump();
    s.tester.mount(make<SizedBox>({}));
    s.tester.pump();
  }
  setTextShaper(nullptr);
}

}  // namespace
}  // namespace corvane
