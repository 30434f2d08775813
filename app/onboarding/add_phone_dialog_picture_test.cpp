#include <cstdlib>
#include <deque>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/onboarding/add_phone_dialog.h"
#include "app/shortcuts/terminal_prompt.h"
#include "app/state/state_test_support.h"
#include "tools/gallery/gallery.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/qt_text_shaper.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"

namespace corvane {
namespace {

using namespace ui;
using namespace std::chrono_literals;

// Signed out, the code with a status line, and done.
TEST(AddPhoneDialogPicture, TheThreeViews) {
  ui::testing::qtTestApp();
  setTextShaper(std::make_shared<QtTextShaper>());
  const char* kept = std::getenv("CORVANE_SHOT_DIR");
  const std::string dir = kept ? kept : std::filesystem::temp_directory_path().string();
  const Size size(720, 720);
  ViewTester tester(size);
  state_test::StateFixture state{tester.loop()};
  AppNotifier& app = state.make();
  state.machines->local = "mac-1";
  app.setCurrentUser(CurrentUserProfile{.id = "u1", .email = "ann@example.com"});
  AppNotifierTestAccess::show(app, {.status = AppStatus::unauthenticated, .signedIn = false});
  BuildContext* home = nullptr;
  tester.mount(make<Navigator>({.home = make<Builder>({.builder = [&home](BuildContext& c) -> ViewPtr {
                                 home = &c;
                                 return text("home");
                               }})}));
  tester.pump();
  std::deque<Completer<PhonePairAnswer>> pairs;
  AddPhoneDialog::Args a;
  a.app = &app;
  a.signInCode = [] { return Future<std::optional<PhoneSignInCode>>::ready(PhoneSignInCode{"H1", 600s}); };
  a.pair = [&pairs](std::string, std::shared_ptr<HttpCancelToken>) {
    pairs.emplace_back();
    return pairs.back().future();
  };
  auto shown = showTerminalPrompt(*home, [a](BuildContext&) { return make<AddPhoneDialog>(a); });
  tester.pump();
  tester.pump();
  EXPECT_FALSE(gallery::paintScenePng(tester, size, dir + "/add_phone_signed_out.png"));
  AppNotifierTestAccess::show(app, {.status = AppStatus::authenticated});
  tester.pump();
  pairs.front().complete(PhonePairAnswer::failed("TIMEOUT"));
  tester.pump();
  EXPECT_FALSE(gallery::paintScenePng(tester, size, dir + "/add_phone_code.png"));
  tester.pump(1500ms);
  pairs.back().complete(PhonePairAnswer::paired("Pixel 8"));
  tester.pump();
  tester.pump();
  EXPECT_FALSE(gallery::paintScenePng(tester, size, dir + "/add_phone_done.png"));
  EXPECT_TRUE(tester.diagnostics().empty());
  tester.tap(tester.one(tester.byKey(Key("add-phone-done"))));
  tester.pump();
  EXPECT_TRUE(shown.isComplete());
}

}  // namespace
}  // namespace corvane
