#include "app/state/corvane_monitor.h"

#include <gtest/gtest.h>

#include "app/state/session_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

TEST(EssentialCorvanesTest, TheTableInItsOrder) {
  ASSERT_EQ(essentialCorvanes().size(), 2u);
  EXPECT_EQ(essentialCorvanes()[0].label, "Memories");
  EXPECT_EQ(essentialCorvanes()[0].prompt, "Build my About You.");
  const EssentialCorvane* monitor = essentialFor("ombrix/corvane-monitor");
  ASSERT_NE(monitor, nullptr);
  EXPECT_EQ(monitor->label, "Corvane Monitor");
  EXPECT_EQ(monitor->folder, "corvane-monitor");
  EXPECT_EQ(monitor->prompt, std::nullopt);
  EXPECT_EQ(essentialFor("ombrix/other"), nullptr);
}

class CorvaneMonitorTest : public ::testing::Test {
 protected:
  CorvaneMonitorTest() {
    SessionMachine own = testing::sessionMachine("own", {testing::sessionAgent("a1"), testing::sessionAgent("a2")});
    Agent stopped = testing::sessionAgent("a3");
    stopped.status = "stopped";
    SessionMachine other = testing::sessionMachine("other", {stopped});
    SessionMachine shared = testing::sessionMachine("shared", {testing::sessionAgent("b1")}, "Friend's box");
    shared.facts.shared = true;
    table = {own, other, shared};
  }
  ~CorvaneMonitorTest() override { monitor.dispose(); }

  FakeLoop loop;
  ChangeNotifier app;
  ValueNotifier<bool> foreground{true};
  std::vector<SessionMachine> table;
  std::set<SessionPair> panes{{"shared", "b1"}};
  CorvaneMonitor monitor{app, foreground,
                         CorvaneMonitorSource{.machines = [this] { return table; }, .panes = [this] { return panes; }}};
};

TEST_F(CorvaneMonitorTest, CountsLiveSessionsNotSharedWithTheUser) {
  EXPECT_EQ(monitor.sessions().size(), 3u);  // two live own ones and the shared one a pane shows
  EXPECT_EQ(monitor.live().size(), 2u);
  EXPECT_EQ(monitor.label(), "Corvanes 2");
  EXPECT_EQ(monitor.detail(), "2 open across connected machines. Click to open Corvane Monitor.");
}

TEST_F(CorvaneMonitorTest, ListensOnceStartedAndNotAfterDispose) {
  int told = 0;
  monitor.addListener([&] { ++told; });
  app.notifyListeners();
  EXPECT_EQ(told, 0);  // not started
  monitor.start();
  monitor.start();
  EXPECT_EQ(told, 1);
  EXPECT_EQ(monitor.generation(), 1);
  app.notifyListeners();
  EXPECT_EQ(told, 2);
  foreground.setValue(false);
  EXPECT_EQ(monitor.generation(), 2);
  EXPECT_EQ(told, 3);
  monitor.dispose();
  app.notifyListeners();
  foreground.setValue(true);
  monitor.start();
  EXPECT_EQ(told, 3);
}

}  // namespace
}  // namespace corvane
