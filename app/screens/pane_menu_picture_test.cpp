// Pane menus painted by the Qt backend offscreen: a menu whose second row is
// selected, and a right-click menu at the window's right edge with the
// pointer on a row. With CORVANE_SHOT_DIR set the picture is kept there
// as pane-menus.png.
#include <gtest/gtest.h>

#include "app/screens/account_menu.h"
#include "app/screens/pane_menu.h"
#include "app/screens/screens_picture_test_support.h"
#include "app/screens/transient_menus.h"
#include "app/shared/app_theme.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/qt_text_shaper.h"
#include "ui/widgets/text.h"

namespace corvane {
namespace {

using namespace ui;

// An overlay over the workspace's field; `home` follows the context below it.
void mountMenuHost(ViewTester& tester, BuildContext*& home) {
  tester.mount(make<Overlay>({.child = make<Builder>({.builder = [&home](BuildContext& c) -> ViewPtr {
                                home = &c;
                                return coloredBox(AppPalette::swarmField());
                              }})}));
  tester.pump();
}

TEST(PaneMenuPicture, SelectedAndRightClickMenus) {
  ui::testing::qtTestApp();
  setTextShaper(std::make_shared<QtTextShaper>());
  const Size size{560, 300};
  {
    ViewTester tester(size);
    BuildContext* home = nullptr;
    mountMenuHost(tester, home);
    auto row = [](std::string label, bool selected = false) {
      return make<Padding>({.padding = EdgeInsets::symmetric(6, 0),
                            .child = make<PaneMenuAction>(
                                {.onPressed = [] {},
                                 .child = make<Padding>({.padding = EdgeInsets::symmetric(10, 0), .child = text(label)}),
                                 .selected = selected})});
    };
    auto first = showPaneMenu<int>(*home, {.maxWidth = 220,
                                           .minWidth = 200,
                                           .position = {.top = 24, .right = 320},
                                           .children = [&](PaneMenuClose) {
                                             return std::vector<ViewPtr>{row("Copy"), row("Paste", true), row("Clear")};
                                           }});
    auto second = showContextMenuAt(*home, {540, 40}, [&](PaneMenuClose) {
      return std::vector<ViewPtr>{row("Rename Tab…"), row("Pause new work"), row("Leave Tab")};
    });
    tester.pump();
    tester.pump();
    tester.hover(tester.rectOf(tester.one(tester.byText("Pause new work"))).center());
    tester.pump();
    EXPECT_FALSE(screens_test::paintPicture(tester, size, "pane-menus.png"));
    EXPECT_TRUE(tester.diagnostics().empty());
    dismissTransientMenus();
    tester.pump();
    tester.drive(first);
    tester.drive(second);
    tester.mount(make<SizedBox>({}));
    tester.pump();
  }
  setTextShaper(nullptr);
}

TEST(PaneMenuPicture, AccountMenu) {
  ui::testing::qtTestApp();
  setTextShaper(std::make_shared<QtTextShaper>());
  const Size size{420, 420};
  {
    ViewTester tester(size);
    BuildContext* home = nullptr;
    mountMenuHost(tester, home);
    auto shown = showAccountMenu(*home, {.showDevices = true, .email = "ada@example.com", .name = "Ada Lovelace"});
    tester.pump();
    tester.pump();
    EXPECT_FALSE(screens_test::paintPicture(tester, size, "account-menu.png"));
    EXPECT_TRUE(tester.diagnostics().empty());
    dismissTransientMenus();
    tester.pump();
    tester.drive(shown);
    tester.mount(make<SizedBox>({}));
    tester.pump();
  }
  setTextShaper(nullptr);
}

}  // namespace
}  // namespace corvane
