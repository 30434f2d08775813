// The notification inbox painted by the Qt backend offscreen: three rows
// (a question, a failure, an unavailable finish) with the second selected
// from the keyboard. With CORVANE_SHOT_DIR set the picture is kept there as
// notification-inbox.png.
#include <gtest/gtest.h>

#include "app/screens/notification_inbox.h"
#include "app/screens/screens_picture_test_support.h"
#include "app/shared/app_theme.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/qt_text_shaper.h"
#include "ui/widgets/basic.h"

namespace corvane {
namespace {

using namespace ui;

TEST(NotificationInboxPicture, ThreeRowsWithTheKeyboardOnTheSecond) {
  ui::testing::qtTestApp();
  setTextShaper(std::make_shared<QtTextShaper>());
  {
    const Size size{560, 420};
    const std::vector<InboxNotification> rows = {
        {.machineId = "m1", .agentId = "a1", .title = "Atlas", .detail = "Studio  web  main",
         .kind = AlertKind::needsYou, .unavailable = std::nullopt},
        {.machineId = "m1", .agentId = "a2", .title = "Borealis", .detail = "Studio  api  fix/login",
         .kind = AlertKind::failed, .unavailable = std::nullopt},
        {.machineId = "m2", .agentId = "a3", .title = "Unavailable corvane", .detail = "Unavailable machine",
         .kind = AlertKind::done, .unavailable = "Unavailable"},
    };
    ViewTester tester(size);
    tester.mount(coloredBox(
        AppPalette::swarmField(),
        make<Align>({.alignment = Alignment::topRight(),
                               .child = make<Padding>(
                                   {.padding = EdgeInsets{0, 56, 16, 0},
                                    .child = make<NotificationInbox>(
                                        {.inbox = [rows] { return rows; },
                                         .open = [](InboxNotification) { return Future<bool>::ready(false); },
                                         .close = [] {}})})})));
    tester.pump();
    tester.pump();
    tester.pressKey(LogicalKey::arrowDown());
    tester.pressKey(LogicalKey::arrowDown());
    screens_test::expectCleanPicture(tester, size, "notification-inbox.png");
  }
  setTextShaper(nullptr);
}

}  // namespace
}  // namespace corvane
