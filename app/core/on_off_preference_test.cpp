#include "app/core/on_off_preference.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

// A key-value store in memory whose writes finish when the test says so.
class HeldStore final : public LocalKeyValueStore {
 public:
  std::map<std::string, std::string> values;
  std::vector<std::string> started;  // "key=value" in the order writes began
  std::deque<std::pair<Completer<void>, std::string>> held;
  bool failReads = false;

  Future<std::optional<std::string>> read(std::string key) override {
    if (failReads) return Future<std::optional<std::string>>::failed(std::runtime_error("read failed"));
    auto it = values.find(key);
    return Future<std::optional<std::string>>::ready(it == values.end() ? std::nullopt
                                                                        : std::optional<std::string>(it->second));
  }
  Future<void> write(std::string key, std::string value) override {
    started.push_back(key + "=" + value);
    held.emplace_back(Completer<void>(), key + "=" + value);
    return held.back().first.future();
  }
  Future<void> deleteKey(std::string key) override {
    values.erase(key);
    return readyVoid();
  }
  // Finishes the oldest held write, storing it or failing it.
  void finishOne(bool ok = true) {
    auto [c, kv] = std::move(held.front());
    held.pop_front();
    if (ok) {
      auto eq = kv.find('=');
      values[kv.substr(0, eq)] = kv.substr(eq + 1);
      c.complete();
    } else {
      c.fail(std::runtime_error("disk full"));
    }
  }
};

class OnOffPreferenceTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  HeldStore store;
  OnOffPreference pref{"app_alert_sounds", store};
  int notified = 0;
  ListenerSubscription sub{pref, [this] { ++notified; }};
};

TEST_F(OnOffPreferenceTest, LoadsOnOnlyForTheExactText) {
  struct Case {
    std::optional<std::string> stored;
    bool on;
  };
  const Case cases[] = {{"on", true}, {"On", false}, {"ON", false}, {" on", false},
                        {"off", false}, {"", false}, {std::nullopt, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or("<absent>"));
    store.values.clear();
    if (c.stored) store.values["app_alert_sounds"] = *c.stored;
    pref.load();
    loop.runUntilIdle();
    EXPECT_EQ(pref.value(), c.on);
  }
}

TEST_F(OnOffPreferenceTest, AFailedReadCountsAsOffAndListenersHearOnlyChanges) {
  store.values["app_alert_sounds"] = "on";
  pref.load();
  loop.runUntilIdle();
  pref.load();
  loop.runUntilIdle();
  EXPECT_TRUE(pref.value());
  EXPECT_EQ(notified, 1);
  store.failReads = true;
  auto f = pref.load();
  loop.runUntilIdle();
  EXPECT_FALSE(f.hasError());
  EXPECT_FALSE(pref.value());
  EXPECT_EQ(notified, 2);
}

TEST_F(OnOffPreferenceTest, SettingTheCurrentValueWritesNothing) {
  auto idle = pref.set(false);
  EXPECT_TRUE(idle.isComplete());
  auto first = pref.set(true);
  auto again = pref.set(true);
  EXPECT_EQ(again.state(), first.state());  // the pending write itself
  loop.runUntilIdle();
  store.finishOne();
  loop.runUntilIdle();
  EXPECT_EQ(store.started, std::vector<std::string>{"app_alert_sounds=on"});
  EXPECT_EQ(notified, 1);
}

TEST_F(OnOffPreferenceTest, QuickChangesAreWrittenOneAfterAnotherInOrder) {
  auto on = pref.set(true);
  auto off = pref.set(false);
  EXPECT_FALSE(pref.value());
  EXPECT_EQ(notified, 2);
  loop.runUntilIdle();
  EXPECT_EQ(store.started, std::vector<std::string>{"app_alert_sounds=on"});  // off waits
  store.finishOne();
  loop.runUntilIdle();
  EXPECT_TRUE(on.isComplete());
  EXPECT_EQ(store.started, (std::vector<std::string>{"app_alert_sounds=on", "app_alert_sounds=off"}));
  store.finishOne();
  loop.runUntilIdle();
  EXPECT_TRUE(off.isComplete());
  EXPECT_EQ(store.values["app_alert_sounds"], "off");
}

TEST_F(OnOffPreferenceTest, AFailedWriteReachesItsCallerAndDoesNotStopTheNext) {
  auto on = pref.set(true);
  auto off = pref.set(false);
  loop.runUntilIdle();
  store.finishOne(false);
  loop.runUntilIdle();
  EXPECT_TRUE(on.hasError());
  ASSERT_EQ(store.held.size(), 1u);  // the later value is still written
  store.finishOne();
  loop.runUntilIdle();
  EXPECT_TRUE(off.isComplete() && !off.hasError());
  EXPECT_EQ(store.values["app_alert_sounds"], "off");
  EXPECT_FALSE(pref.value());
}

TEST(OnOffPreferenceOnDisk, StoredAsOnOrOffUnderItsKey) {
  FakeLoop loop;
  TempDir tmp;
  CorvaneFileStore disk(tmp.path());
  DesktopNotificationStore notifications(disk);
  notifications.set(true);
  loop.runUntilIdle();
  auto stored = disk.read("app_desktop_notifications");
  loop.runUntilIdle();
  EXPECT_EQ(stored.value(), "on");
  DesktopNotificationStore later(disk);
  later.load();
  loop.runUntilIdle();
  EXPECT_TRUE(later.value());
}

}  // namespace
}  // namespace corvane
