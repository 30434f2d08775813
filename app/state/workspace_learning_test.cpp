#include "app/state/workspace_learning.h"

#include <gtest/gtest.h>

#include "app/state/state_test_support.h"

namespace corvane {
namespace {

using state_test::MemoryStore;
using Lesson = WorkspaceLesson;

struct LearningFixture {
  FakeLoop loop;
  MemoryStore store;
  WorkspaceLearning lessons{&store};
  ~LearningFixture() { lessons.dispose(); }
  void load() {
    lessons.load().ignore();
    loop.runUntilIdle();
  }
};

TEST(WorkspaceLearning, LessonsCompleteFromWhatTheWorkspaceShows) {
  struct Case {
    int panes;
    bool zoomed;
    std::vector<Lesson> done;
  } cases[] = {
      {1, false, {Lesson::agent}},
      {2, false, {Lesson::agent, Lesson::pane}},
      {2, true, {Lesson::agent, Lesson::pane, Lesson::zoom}},
  };
  for (const auto& c : cases) {
    LearningFixture f;
    f.load();
    EXPECT_TRUE(f.lessons.offer());
    f.lessons.start();
    f.lessons.observe(c.panes, c.zoomed);
    for (Lesson l : {Lesson::agent, Lesson::pane, Lesson::zoom, Lesson::commands}) {
      EXPECT_EQ(f.lessons.completed(l), std::find(c.done.begin(), c.done.end(), l) != c.done.end()) << c.panes;
    }
  }
}

TEST(WorkspaceLearning, TheCommandSearchCountsOnlyAsTheLastLessonAndStartBeginsAgain) {
  LearningFixture f;
  f.load();
  f.lessons.start();
  f.lessons.commandSearchOpened();
  EXPECT_FALSE(f.lessons.completed(Lesson::commands)) << "not before the other three";
  f.lessons.observe(2, true);
  f.lessons.commandSearchOpened();
  EXPECT_TRUE(f.lessons.finished());
  EXPECT_TRUE(f.lessons.active()) << "still active after the last lesson";
  f.loop.runUntilIdle();
  EXPECT_EQ(f.store.values[kQuickStartKey],
            R"({"active":true,"dismissed":false,"completed":["agent","pane","zoom","commands"]})");
  f.lessons.start();
  EXPECT_EQ(f.lessons.next(), Lesson::agent);
  f.lessons.pause();
  EXPECT_FALSE(f.lessons.offer()) << "paused";
}

TEST(WorkspaceLearning, StoredStateLoadsAndAReadAfterAChangeIsNotApplied) {
  LearningFixture f;
  f.store.values[kQuickStartKey] = R"({"active":true,"dismissed":false,"completed":["agent","boat"]})";
  f.load();
  EXPECT_TRUE(f.lessons.active());
  EXPECT_EQ(f.lessons.next(), Lesson::pane);

  LearningFixture g;
  g.store.values[kQuickStartKey] = R"({"active":true,"completed":["agent"]})";
  g.store.holdReads = true;
  g.lessons.load().ignore();
  g.lessons.pause();
  g.store.releaseReads();
  g.loop.runUntilIdle();
  EXPECT_FALSE(g.lessons.active());
  EXPECT_FALSE(g.lessons.completed(Lesson::agent));
}

}  // namespace
}  // namespace corvane
