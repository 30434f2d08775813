#include "app/state/tab_activity_sidebar_state.h"

#include <gtest/gtest.h>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

class TabActivitySidebarTest : public ::testing::Test {
 protected:
  TabActivitySidebarState::Host makeHost() {
    TabActivitySidebarState::Host host;
    host.readActivity = [this](std::string id) {
      asked.push_back(id);
      pending.emplace_back();
      return pending.back().future();
    };
    host.panes = [this](const std::string& tab) {
      return tab == "desk-1" ? std::vector<TabPaneAgent>{{"m1", "a1", 7}, {"m1", "a2", 8}}
                             : std::vector<TabPaneAgent>{};
    };
    host.working = [this](const std::string& m, const std::string& a) { return working.contains(m + "/" + a); };
    host.app = &app;
    host.foreground = &foreground;
    host.sharedTabFor = [this](const std::string&) { return link; };
    host.loadTasks = [this](const std::string& key, std::optional<std::string> desk) {
      tasks.push_back(key + "|" + desk.value_or("-"));
    };
    host.liveActivity = &frames;
    return host;
  }
  ~TabActivitySidebarTest() override {
    for (auto& c : pending) {
      if (!c.isCompleted()) c.complete({});
    }
    loop.runUntilIdle();
    sidebar.dispose();
  }
  void answer(std::vector<TabCorvaneActivity> rows) {
    for (auto& c : pending) {
      if (c.isCompleted()) continue;
      c.complete(std::move(rows));
      break;
    }
    loop.runUntilIdle();
  }
  void refuse(const std::string& code) {
    for (auto& c : pending) {
      if (c.isCompleted()) continue;
      c.fail(SharedTabsFailure(code, "That computer is away. Try again when it's on."));
      break;
    }
    loop.runUntilIdle();
  }
  void started() {
    sidebar.start();
    loop.runUntilIdle();
  }
  void frame(const std::string& tab, const std::string& agent, const std::string& state) {
    frames.setValue(SharedActivityFrame{tab, "m1", agent, state});
    loop.runUntilIdle();
  }

  FakeLoop loop;
  ChangeNotifier app;
  ValueNotifier<bool> foreground{true};
  ValueNotifier<std::optional<SharedActivityFrame>> frames;
  std::optional<SharedTabLink> link;
  std::set<std::string> working;
  std::vector<std::string> asked;
  std::vector<std::string> tasks;
  std::vector<Completer<std::vector<TabCorvaneActivity>>> pending;
  TabActivitySidebarState sidebar{makeHost(), "desk-1"};
};

TEST_F(TabActivitySidebarTest, WhoAsksWithWhichId) {
  struct Case {
    std::optional<SharedTabLink> link;
    std::string activityId;
    std::string tasks;
  };
  const Case cases[] = {
      {std::nullopt, "desk-1", "tab:desk-1|desk-1"},
      {SharedTabLink{"share-9", false}, "desk-1", "share-9|-"},  // the owner
      {SharedTabLink{"share-9", true}, "share-9", "share-9|-"},  // a member
  };
  for (const Case& c : cases) {
    FakeLoop caseLoop;
    link = c.link;
    asked.clear();
    tasks.clear();
    TabActivitySidebarState s(makeHost(), "desk-1");
    s.start();
    caseLoop.runUntilIdle();
    EXPECT_EQ(asked, std::vector<std::string>{c.activityId});
    EXPECT_EQ(tasks, std::vector<std::string>{c.tasks});
    for (auto& p : pending) {
      if (!p.isCompleted()) p.complete({});
    }
    caseLoop.runUntilIdle();
    s.dispose();
  }
}

TEST_F(TabActivitySidebarTest, NothingIsReadInTheBackground) {
  foreground.setValue(false);
  started();
  loop.advance(5min);
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(tasks.empty());
  foreground.setValue(true);
  loop.runUntilIdle();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(tasks.size(), 1u);
  answer({});
  loop.advance(30s);  // the period counts from the read's start
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(TabActivitySidebarTest, FramesDuringAReadGiveOneMoreRead) {
  link = SharedTabLink{"share-9", false};
  started();
  ASSERT_EQ(asked.size(), 1u);
  frame("share-9", "a1", "working");
  frame("share-9", "a1", "working2");
  frame("share-9", "a2", "unknown");
  frame("share-8", "a2", "working");  // another shared tab
  EXPECT_EQ(asked.size(), 1u);
  answer({});
  EXPECT_EQ(asked.size(), 2u);
  answer({});
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(tasks.size(), 1u);
}

TEST_F(TabActivitySidebarTest, AnIdleFrameAfterWorkReadsTheTasks) {
  link = SharedTabLink{"share-9", false};
  started();
  answer({{"m1", "a2", TabCorvaneState::working, std::nullopt, false}});
  const std::size_t before = tasks.size();
  frame("share-9", "a1", "idle");  // never seen working
  answer({});
  EXPECT_EQ(tasks.size(), before);
  frame("share-9", "a1", "working");
  answer({});
  frame("share-9", "a1", "idle");
  answer({});
  EXPECT_EQ(tasks.size(), before + 1);
}

TEST_F(TabActivitySidebarTest, ACorvaneThatStopsWorkingReadsBoth) {
  working = {"m1/a1"};
  started();
  answer({});
  const std::size_t reads = asked.size(), loads = tasks.size();
  working.insert("m1/a2");  // starts: nothing
  app.notifyListeners();
  loop.runUntilIdle();
  EXPECT_EQ(asked.size(), reads);
  working.erase("m1/a1");
  app.notifyListeners();
  loop.runUntilIdle();
  EXPECT_EQ(asked.size(), reads + 1);
  EXPECT_EQ(tasks.size(), loads + 1);
}

TEST_F(TabActivitySidebarTest, FailuresAndTheFallback) {
  started();
  EXPECT_EQ(sidebar.rows(), std::nullopt);
  EXPECT_FALSE(sidebar.fallback());
  refuse("UNKNOWN_ACTION");
  EXPECT_TRUE(sidebar.fallback());
  EXPECT_EQ(sidebar.error(), std::nullopt);
  EXPECT_EQ(sidebar.paneOf("m1", "a2"), 8);

  sidebar.readActivity().ignore();
  refuse("MACHINE_AWAY");
  EXPECT_TRUE(sidebar.fallback());
  EXPECT_EQ(sidebar.error(), "That computer is away. Try again when it's on.");
  sidebar.readActivity().ignore();
  answer({{"m1", "a1", TabCorvaneState::idle, "Tests pass", false}});
  EXPECT_FALSE(sidebar.fallback());
  EXPECT_EQ(sidebar.error(), std::nullopt);
  ASSERT_TRUE(sidebar.rows());
  // After a success a failure keeps the rows under the note.
  sidebar.readActivity().ignore();
  refuse("MACHINE_AWAY");
  EXPECT_FALSE(sidebar.fallback());
  EXPECT_TRUE(sidebar.error());
  EXPECT_EQ(sidebar.rows()->size(), 1u);
}

TEST_F(TabActivitySidebarTest, AnAnswerForThePreviousTabIsDropped) {
  started();
  sidebar.corvanesOpen = false;
  sidebar.moveTo("desk-2");
  loop.runUntilIdle();
  answer({{"m1", "a1", TabCorvaneState::idle, std::nullopt, false}});
  EXPECT_EQ(sidebar.rows(), std::nullopt);
  EXPECT_EQ(asked, (std::vector<std::string>{"desk-1", "desk-2"}));
  answer({});
  ASSERT_TRUE(sidebar.rows());
  EXPECT_FALSE(sidebar.corvanesOpen);  // the sections keep their state
}

}  // namespace
}  // namespace corvane
