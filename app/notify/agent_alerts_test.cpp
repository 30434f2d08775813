#include "app/notify/agent_alerts.h"

#include <gtest/gtest.h>

#include "app/core/memory_store_test_support.h"
#include "ui/testing/fake_messenger.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using test_support::MemoryStore;

class AgentAlertsTest : public ::testing::Test {
 protected:
  AgentAlertsTest() {
    screenSwitch.set(true).ignore();
    soundSwitch.set(true).ignore();
    loop.runUntilIdle();
  }
  AgentAlert alert(std::string agent, AlertKind kind = AlertKind::done) {
    return {.machineId = "m1", .agentId = std::move(agent), .name = "n", .kind = kind, .at = loop.now()};
  }
  std::vector<std::string> agents() const {
    std::vector<std::string> out;
    for (const AgentAlert& a : alerts.alerts()) out.push_back(a.agentId);
    return out;
  }

  FakeLoop loop;
  MemoryStore store;
  OnOffPreference screenSwitch{"app_screen_alerts", store};
  OnOffPreference soundSwitch{"app_alert_sounds", store};
  AgentAlerts alerts{screenSwitch};
  int notified = 0;
  ListenerSubscription sub{alerts, [this] { ++notified; }};
  ui::PlatformMessenger messenger;
  ui::FakeMessenger runner{messenger};
  AlertSounds sounds{soundSwitch, &messenger};
};

TEST_F(AgentAlertsTest, KeepsTheThreeNewestNewestFirst) {
  for (const char* agent : {"a", "b", "c", "d"}) {
    alerts.post(alert(agent));
    loop.advance(100ms);
  }
  EXPECT_EQ(agents(), (std::vector<std::string>{"d", "c", "b"}));
  EXPECT_EQ(notified, 4);
}

TEST_F(AgentAlertsTest, ASecondAlertForTheSameAgentReplacesTheFirst) {
  alerts.post(alert("a"));
  loop.advance(3s);
  alerts.post(alert("a", AlertKind::failed));
  loop.advance(4s);  // the first would have expired now
  ASSERT_EQ(agents(), std::vector<std::string>{"a"});
  EXPECT_EQ(alerts.alerts()[0].kind, AlertKind::failed);
  loop.advance(3s);
  EXPECT_TRUE(agents().empty());
}

TEST_F(AgentAlertsTest, AlertsExpireAfterSevenSecondsAndListenersHear) {
  alerts.post(alert("a"));
  notified = 0;
  loop.advance(6900ms);
  EXPECT_EQ(agents(), std::vector<std::string>{"a"});
  EXPECT_EQ(notified, 0);
  loop.advance(100ms);
  EXPECT_TRUE(agents().empty());
  EXPECT_EQ(notified, 1);
}

TEST_F(AgentAlertsTest, DismissingNotifiesOnlyWhenTheListChanged) {
  alerts.post(alert("a"));
  notified = 0;
  alerts.dismiss("m1", "other");
  EXPECT_EQ(notified, 0);
  alerts.dismiss("m1", "a");
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(agents().empty());
}

TEST_F(AgentAlertsTest, PostingWhileOffChangesNothing) {
  alerts.post(alert("a"));
  screenSwitch.set(false).ignore();
  loop.runUntilIdle();
  notified = 0;
  loop.advance(6500ms);
  alerts.post(alert("b"));
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(agents(), std::vector<std::string>{"a"});
}

TEST_F(AgentAlertsTest, EachSoundPlaysAtMostOncePerGap) {
  struct Step {
    Duration after;
    AlertKind kind;
    bool plays;
  } steps[] = {
      {0ms, AlertKind::done, true},        {1000ms, AlertKind::done, false},  {0ms, AlertKind::failed, true},
      {499ms, AlertKind::done, false},     {1ms, AlertKind::done, true},      {1499ms, AlertKind::needsYou, true},
      {0ms, AlertKind::needsYou, false},
  };
  std::size_t expected = 0;
  for (const Step& s : steps) {
    loop.advance(s.after);
    sounds.play(s.kind);
    loop.runUntilIdle();
    if (s.plays) ++expected;
    ASSERT_EQ(runner.calls().size(), expected);
    if (s.plays) {
      EXPECT_EQ(runner.calls().back().channel, kSwarmTabsChannel);
      EXPECT_EQ(runner.calls().back().method, "playAlert");
      EXPECT_EQ(*runner.calls().back().arguments.find(ui::EncodableValue("sound")),
                ui::EncodableValue(std::string(alertSoundName(s.kind))));
    }
  }
}

TEST_F(AgentAlertsTest, NoSoundWhileSwitchedOff) {
  soundSwitch.set(false).ignore();
  loop.runUntilIdle();
  sounds.play(AlertKind::done);
  loop.runUntilIdle();
  EXPECT_TRUE(runner.calls().empty());
}

}  // namespace
}  // namespace corvane
