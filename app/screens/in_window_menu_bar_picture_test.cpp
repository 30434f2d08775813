#include <gtest/gtest.h>

#include "app/screens/app_menu.h"
#include "app/screens/screens_picture_test_support.h"
#include "app/screens/swarm_menu_bus.h"
#include "app/shared/app_theme.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/qt_text_shaper.h"
#include "ui/widgets/overlay.h"

namespace corvane::menu_bar_picture_test {

using namespace ui;

TEST(InWindowMenuBarPicture, TheFileSectionOpen) {
  ui::testing::qtTestApp();
  setTextShaper(std::make_shared<QtTextShaper>());
  const Size size{640, 640};
  ViewTester tester(size);
  swarmMenuBus().state().applyUpdate({{"enabled", true}, {"canFind", true}, {"canClosePane", true}});
  swarmMenuBus().state().hints = {{"new", "Ctrl+T"}, {"closeActive", "Ctrl+W"}};
  tester.mount(make<Overlay>({.child = coloredBox(AppPalette::swarmField(),
                                                  make<Align>({.alignment = Alignment::topLeft(),
                                                               .child = make<InWindowMenuBar>({.compact = true})}))}));
  tester.pump();
  tester.tap(tester.one(tester.byKey(Key("app-menu-button"))));
  tester.pump();
  tester.tap(tester.one(tester.byKey(Key("app-menu-section-file"))));
  tester.pump();
  tester.pump();
  EXPECT_FALSE(screens_test::paintPicture(tester, size, "menu_bar_file.png"));
  EXPECT_TRUE(tester.diagnostics().empty());
  swarmMenuBus().state().applyUpdate({});
  swarmMenuBus().state().hints.clear();
  tester.mount(make<SizedBox>({}));
  tester.pump();
}

}  // namespace corvane::menu_bar_picture_test
