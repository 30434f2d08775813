#include "app/notify/windows_status_tray.h"

#include <gtest/gtest.h>

#include "app/core/memory_store_test_support.h"
#include "ui/testing/fake_messenger.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using test_support::MemoryStore;

class WindowsStatusTrayTest : public ::testing::Test {
 protected:
  WindowsStatusTrayTest() {
    runner.replyWith(kStatusMenuChannel, "", [this](const ui::MethodCall& call) -> Future<ui::EncodableValue> {
      menus.push_back(call);
      return Future<ui::EncodableValue>::ready(ui::EncodableValue());
    });
    answerNoticesWith("granted");
    desktopSwitch.set(true).ignore();
    tray.install();
    loop.runUntilIdle();
  }
  void answerNoticesWith(std::string reply) {
    runner.replyWith(kNotificationsChannel, "", [this, reply](const ui::MethodCall& call) -> Future<ui::EncodableValue> {
      notices.push_back(call);
      if (holdNotices) return held.future();
      return Future<ui::EncodableValue>::ready(ui::EncodableValue(reply));
    });
  }
  void hidden() {
    runner.invokeFromPlatform(kStatusMenuChannel, "hidden").ignore();
    loop.runUntilIdle();
  }

  FakeLoop loop;
  MemoryStore store;
  OnOffPreference desktopSwitch{"app_desktop_notifications", store};
  OnOffPreference trayNotice{"app_tray_notice_shown", store};
  ui::PlatformMessenger messenger;
  ui::FakeMessenger runner{messenger};
  SystemNotifications notifications{desktopSwitch, &messenger};
  WindowsStatusTray tray{notifications, trayNotice, &messenger};
  std::vector<ui::MethodCall> menus;
  std::vector<ui::MethodCall> notices;
  bool holdNotices = false;
  Completer<ui::EncodableValue> held;
  ui::EncodableList entries{ui::EncodableMap{{"machineId", "m1"}, {"agentId", "a1"}, {"title", "Atlas"},
                                             {"receivedAt", int64_t{1700000000000}}, {"unread", true}}};
};

TEST_F(WindowsStatusTrayTest, TheSameMenuIsSentOnce) {
  tray.update(entries, {}, true).ignore();
  tray.update(entries, {}, true).ignore();
  loop.runUntilIdle();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].method, "update");
  EXPECT_EQ(*menus[0].arguments.find(ui::EncodableValue("entries")), ui::EncodableValue(entries));
  EXPECT_EQ(*menus[0].arguments.find(ui::EncodableValue("workspaceAvailable")), ui::EncodableValue(true));
  tray.update(entries, {}, false).ignore();
  tray.clear().ignore();
  tray.clear().ignore();
  loop.runUntilIdle();
  EXPECT_EQ(menus.size(), 3u);
}

TEST_F(WindowsStatusTrayTest, WithoutTheChannelCallsDoNothingButOtherFailuresPassOn) {
  runner.noHandler(kStatusMenuChannel);
  auto sent = tray.update(entries, {}, true);
  auto quit = tray.quit();
  loop.runUntilIdle();
  EXPECT_FALSE(sent.hasError());
  EXPECT_FALSE(quit.hasError());

  runner.replyWith(kStatusMenuChannel, "", [](const ui::MethodCall&) -> Future<ui::EncodableValue> {
    return Future<ui::EncodableValue>::failed(ui::PlatformException("BROKEN"));
  });
  auto failed = tray.update(entries, {}, false);
  loop.runUntilIdle();
  EXPECT_TRUE(failed.hasError());
  failed.ignore();
  // Remembered before the send: the failed menu is not sent again.
  std::size_t calls = runner.calls().size();
  tray.update(entries, {}, false).ignore();
  loop.runUntilIdle();
  EXPECT_EQ(runner.calls().size(), calls);
}

TEST_F(WindowsStatusTrayTest, ASelectionReachesTheHandlerOnlyAsAMap) {
  std::vector<ui::EncodableMap> chosen;
  tray.setSelectionHandler([&](const ui::EncodableMap& entry) { chosen.push_back(entry); });
  runner.invokeFromPlatform(kStatusMenuChannel, "selected", ui::EncodableValue("not a map")).ignore();
  runner.invokeFromPlatform(kStatusMenuChannel, "selected", entries[0]).ignore();
  runner.invokeFromPlatform(kStatusMenuChannel, "somethingElse").ignore();
  loop.runUntilIdle();
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(ui::EncodableValue(chosen[0]), entries[0]);
  tray.setSelectionHandler(nullptr);
  runner.invokeFromPlatform(kStatusMenuChannel, "selected", entries[0]).ignore();
  loop.runUntilIdle();
  EXPECT_EQ(chosen.size(), 1u);
}

TEST_F(WindowsStatusTrayTest, OpenAppRevealsTheWindow) {
  int reveals = 0;
  tray.setRevealWindow([&] {
    ++reveals;
    return readyVoid();
  });
  runner.invokeFromPlatform(kStatusMenuChannel, "openApp").ignore();
  loop.runUntilIdle();
  EXPECT_EQ(reveals, 1);
}

TEST_F(WindowsStatusTrayTest, TheTrayNoticeIsShownOnceGranted) {
  hidden();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(*notices[0].arguments.find(ui::EncodableValue("id")), ui::EncodableValue(kTrayNoticeId));
  EXPECT_EQ(*notices[0].arguments.find(ui::EncodableValue("body")),
            ui::EncodableValue("Corvane is still running in the tray."));
  EXPECT_EQ(store.values["app_tray_notice_shown"], "on");
  hidden();
  EXPECT_EQ(notices.size(), 1u);
}

TEST_F(WindowsStatusTrayTest, ADeniedNoticeIsOfferedAgainOnTheNextHide) {
  answerNoticesWith("denied");
  hidden();
  EXPECT_FALSE(trayNotice.value());
  hidden();
  EXPECT_EQ(notices.size(), 2u);
  EXPECT_EQ(store.values.count("app_tray_notice_shown"), 0u);
}

TEST_F(WindowsStatusTrayTest, TwoQuickHidesShowOneNotice) {
  holdNotices = true;
  runner.invokeFromPlatform(kStatusMenuChannel, "hidden").ignore();
  runner.invokeFromPlatform(kStatusMenuChannel, "hidden").ignore();
  loop.runUntilIdle();
  EXPECT_EQ(notices.size(), 1u);
  held.complete(ui::EncodableValue("granted"));
  loop.runUntilIdle();
  hidden();
  EXPECT_EQ(notices.size(), 1u);
}

}  // namespace
}  // namespace corvane
