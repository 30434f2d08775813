// The workspace's palettes painted by the Qt backend offscreen over a
// workspace: the layout palette of a three-pane tab with its cursor moved
// off the layout in use, and Move Pane over three other tabs with the
// second highlighted. With CORVANE_SHOT_DIR set the pictures are kept there
// as layout-palette.png and move-pane-palette.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/screens/layout_palette.h"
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

// Opens a palette over the restored workspace, presses `key` and keeps the picture as `file`.
void shootPalette(Size size, const std::string& tabs,
                  const std::function<void(BuildContext&, WorkspaceState&)>& open, LogicalKey key,
                  const std::string& file) {
  ui::testing::qtTestApp();
  setTextShaper(std::make_shared<QtTextShaper>());
  {
    screens_test::WorkspaceScene s(size);
    s.restore(tabs, "t1");
    s.workspace.focusPane(s.workspace.activeSwarm().panes[0]->id);
    BuildContext* home = nullptr;
    s.tester.mount(make<Navigator>({.home = make<Builder>({.builder = [&home](BuildContext& c) -> ViewPtr {
                                      home = &c;
                                      return coloredBox(AppPalette::swarmField());
                                    }})}));
    s.tester.pump();
    open(*home, s.workspace);
    s.tester.pump();
    s.tester.pump();
    s.tester.pressKey(key);
    s.tester.pump();
    const char* kept = std::getenv("CORVANE_SHOT_DIR");
    const std::string dir = kept ? kept : std::filesystem::temp_directory_path().string();
    EXPECT_FALSE(gallery::paintScenePng(s.tester, size, dir + "/" + file));
    EXPECT_TRUE(s.tester.diagnostics().empty());
    EXPECT_TRUE(s.tester.buildFailures().empty());
    Navigator::of(*home).pop();
    s.tester.pump();
    s.tester.mount(make<SizedBox>({}));
    s.tester.pump();
  }
  setTextShaper(nullptr);
}

TEST(WorkspacePalettesPicture, LayoutPaletteOfThreePanes) {
  shootPalette({640, 460},
               R"([{"id":"t1","name":"One","panes":[{"machineId":"m","agentId":"a"},{"machineId":"m","agentId":"b"},)"
               R"({"machineId":"m","agentId":"c"}]}])",
               [](BuildContext& c, WorkspaceState& w) { showLayoutPalette(c, w); }, LogicalKey::arrowRight(),
               "layout-palette.png");
}

TEST(WorkspacePalettesPicture, MovePaneOverThreeTabs) {
  shootPalette({640, 560},
               R"([{"id":"t1","name":"One","panes":[{"machineId":"m","agentId":"a"}]},)"
               R"({"id":"t2","name":"Build and release pipeline","panes":[{"machineId":"m","agentId":"b"},)"
               R"({"machineId":"m","agentId":"c"}]},{"id":"t3","name":"Docs","panes":[{"machineId":"m"}]},)"
               R"({"id":"t4","name":"Review","panes":[{"machineId":"m","agentId":"d"}]}])",
               [](BuildContext& c, WorkspaceState& w) { showMovePanePalette(c, w); }, LogicalKey::arrowDown(),
               "move-pane-palette.png");
}

}  // namespace
}  // namespace corvane
