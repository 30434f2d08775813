#include "app/notify/system_notifications.h"

#include <gtest/gtest.h>

#include "app/core/memory_store_test_support.h"
#include "ui/testing/fake_messenger.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using test_support::MemoryStore;

class SystemNotificationsTest : public ::testing::Test {
 protected:
  SystemNotificationsTest() {
    answerShowsWith("granted");
    preference.set(true).ignore();
    loop.runUntilIdle();
  }
  void answerShowsWith(std::string reply) {
    runner.replyWith(kNotificationsChannel, "", [this, reply](const ui::MethodCall& call) -> Future<ui::EncodableValue> {
      shown.push_back(call);
      if (call.method == "withdraw") return Future<ui::EncodableValue>::ready(ui::EncodableValue());
      return Future<ui::EncodableValue>::ready(ui::EncodableValue(reply));
    });
  }
  const ui::EncodableValue* arg(std::size_t call, const char* key) const {
    return shown.at(call).arguments.find(ui::EncodableValue(key));
  }

  FakeLoop loop;
  MemoryStore store;
  OnOffPreference preference{"app_desktop_notifications", store};
  ui::PlatformMessenger messenger;
  ui::FakeMessenger runner{messenger};
  SystemNotifications notifications{preference, &messenger};
  std::vector<ui::MethodCall> shown;
  AgentAlert alert{.machineId = "m1", .agentId = "a1", .name = "Atlas", .kind = AlertKind::needsYou};
};

TEST_F(SystemNotificationsTest, AnAlertIsShownWithItsTagLaunchLinkAndBodyByKind) {
  auto answer = notifications.post(alert);
  loop.runUntilIdle();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].method, "show");
  EXPECT_EQ(*arg(0, "id"), ui::EncodableValue("corvane-agent:m1/a1"));
  EXPECT_EQ(*arg(0, "title"), ui::EncodableValue("Atlas"));
  EXPECT_EQ(*arg(0, "body"), ui::EncodableValue("Waiting on you"));
  EXPECT_EQ(*arg(0, "tag"), ui::EncodableValue(windowsToastTag("corvane-agent:m1/a1")));
  EXPECT_EQ(*arg(0, "launch"), ui::EncodableValue("corvane://notification/m1/a1"));
  EXPECT_EQ(answer.value(), NotificationPermission::granted);
  EXPECT_EQ(notifications.permission().value(), NotificationPermission::granted);
}

TEST_F(SystemNotificationsTest, NothingIsSentWhileSwitchedOffOrUnavailable) {
  preference.set(false).ignore();
  notifications.post(alert).ignore();
  loop.runUntilIdle();
  EXPECT_TRUE(shown.empty());

  preference.set(true).ignore();
  runner.noHandler(kNotificationsChannel);  // no native handler: unavailable
  notifications.post(alert).ignore();
  loop.runUntilIdle();
  EXPECT_EQ(notifications.permission().value(), NotificationPermission::unavailable);
  answerShowsWith("granted");
  notifications.post(alert).ignore();
  notifications.postNotice({.id = "n", .title = "t", .body = "b"}).ignore();
  loop.runUntilIdle();
  EXPECT_TRUE(shown.empty());
}

TEST_F(SystemNotificationsTest, RepliesMapToThePermissionAndUnknownKeepsTheStoredOne) {
  struct Case {
    std::string reply;
    NotificationPermission after;
  } cases[] = {
      {"denied", NotificationPermission::denied},
      {"granted", NotificationPermission::granted},
      {"maybe", NotificationPermission::granted},
      {"unknown", NotificationPermission::granted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    answerShowsWith(c.reply);
    notifications.post(alert).ignore();
    loop.runUntilIdle();
    EXPECT_EQ(notifications.permission().value(), c.after);
  }
}

TEST_F(SystemNotificationsTest, AWithdrawWaitsForTheShowOfTheSameAgent) {
  Completer<ui::EncodableValue> held;
  runner.replyWith(kNotificationsChannel, "", [&](const ui::MethodCall& call) -> Future<ui::EncodableValue> {
    shown.push_back(call);
    if (call.method == "show" && shown.size() == 1) return held.future();
    return Future<ui::EncodableValue>::ready(ui::EncodableValue());
  });
  notifications.post(alert).ignore();
  notifications.withdraw("m1", "a1").ignore();
  notifications.post({.machineId = "m2", .agentId = "a2", .name = "Nova"}).ignore();
  loop.runUntilIdle();
  // The other agent's show does not wait.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(*arg(1, "id"), ui::EncodableValue("corvane-agent:m2/a2"));
  held.complete(ui::EncodableValue("granted"));
  loop.runUntilIdle();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[2].method, "withdraw");
  EXPECT_EQ(*arg(2, "tag"), ui::EncodableValue(windowsToastTag("corvane-agent:m1/a1")));
}

TEST_F(SystemNotificationsTest, ANoticeFillsTheLaunchSlotsFromItsFirstTarget) {
  using TabItem = NoticeTarget::TabItem;
  struct Case {
    NoticeTarget target;
    std::string launch;
  } cases[] = {
      {{.mention = TabItem{"m7", "t1"}, .chat = TabItem{"c1", "t1"}}, "corvane://notification/%40mention/t1%2Fm7"},
      {{.chat = TabItem{"c1", "t1"}, .devicePub = "k"}, "corvane://notification/%40chat/t1%2Fc1"},
      {{.messageLink = "corvane://swarm/x"}, "corvane://notification/%40message/corvane%3A%2F%2Fswarm%2Fx"},
      {{.devicePub = "PUB"}, "corvane://notification/%40device/PUB"},
      {{}, "corvane://notification"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].launch);
    notifications.postNotice({.id = "notice", .title = "Corvane", .body = "hello", .target = cases[i].target})
        .ignore();
    loop.runUntilIdle();
    ASSERT_EQ(shown.size(), i + 1);
    EXPECT_EQ(*arg(i, "launch"), ui::EncodableValue(cases[i].launch));
    EXPECT_EQ(*arg(i, "id"), ui::EncodableValue("notice"));
  }
}

TEST_F(SystemNotificationsTest, LaunchLinksOpenTheAgentOrJustTheApplication) {
  std::vector<std::string> taps;
  notifications.setOnTap([&](const std::string& m, const std::string& a) { taps.push_back(m + "|" + a); });
  struct Case {
    std::string link;
    bool handled;
    std::vector<std::string> taps;
  } cases[] = {
      {"corvane://notification", true, {}},
      {"corvane://notification/m1", false, {}},
      {"corvane://notification/m1/a1?x", false, {}},
      {"corvane://fork/x", false, {}},
      {"corvane://notification/m%2F1/a1", true, {"m/1|a1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    taps.clear();
    EXPECT_EQ(notifications.openLink(c.link), c.handled);
    EXPECT_EQ(taps, c.taps);
  }
}

TEST_F(SystemNotificationsTest, TurningOnStoresTheSwitchAndAsksForPermission) {
  runner.replyWith(kNotificationsChannel, "", [&](const ui::MethodCall& call) -> Future<ui::EncodableValue> {
    shown.push_back(call);
    return Future<ui::EncodableValue>::ready(ui::EncodableValue("denied"));
  });
  preference.set(false).ignore();
  loop.runUntilIdle();
  store.writes.clear();
  notifications.setEnabled(true).ignore();
  loop.runUntilIdle();
  ASSERT_EQ(store.writes.size(), 1u);
  EXPECT_EQ(store.writes[0].second, "on");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].method, "authorize");
  EXPECT_EQ(notifications.permission().value(), NotificationPermission::denied);
  notifications.setEnabled(false).ignore();
  loop.runUntilIdle();
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(store.writes.back().second, "off");
}

}  // namespace
}  // namespace corvane
