#include <gtest/gtest.h>

#include "app/screens/account_control.h"
#include "app/screens/screens_picture_test_support.h"
#include "app/shared/app_theme.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/qt_text_shaper.h"

namespace corvane {
namespace {

using namespace ui;

// The bar's right end: search, then the sign-in button, the avatar and a
// disabled avatar.
TEST(AccountControlPicture, SignInButtonAndAvatars) {
  ui::testing::qtTestApp();
  setTextShaper(std::make_shared<QtTextShaper>());
  const Size size{360, 40};
  ViewTester tester(size);
  tester.mount(coloredBox(
      AppPalette::swarmTabBar(),
      make<Builder>({.builder = [](BuildContext& c) -> ViewPtr {
        const double signIn = WorkspaceSignInButton::widthOf(c);
        return make<Row>({.children = {
                              workspaceSearchButton(c, "Open Corvane", [] {}),
                              make<SizedBox>({.width = 8.0}),
                              make<SizedBox>({.width = signIn, .child = make<WorkspaceSignInButton>({.onPressed = [] {}})}),
                              make<SizedBox>({.width = 8.0}),
                              make<SizedBox>({.width = 28.0,
                                              .child = make<WorkspaceAvatarButton>(
                                                  {.initial = "A", .tooltip = "Ada", .onPressed = [] {}})}),
                              make<SizedBox>({.width = 28.0,
                                              .child = make<WorkspaceAvatarButton>({.initial = "Z", .tooltip = "Zed"})}),
                          }});
      }})));
  screens_test::expectCleanPicture(tester, size, "account-control.png");
  setTextShaper(nullptr);
}

}  // namespace
}  // namespace corvane
