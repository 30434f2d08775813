#include "app/state/workspace_pull_request.h"

#include <gtest/gtest.h>

#include <map>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace json = boost::json;

struct WatcherRig {
  FakeLoop loop;
  ChangeNotifier app;
  ValueNotifier<bool> foreground{true};
  std::optional<PullRequestFocus> focus;
  std::vector<std::pair<std::string, std::string>> asks;
  std::vector<std::shared_ptr<Completer<json::object>>> answers;
  std::unique_ptr<WorkspacePullRequest> watcher;

  void start() {
    watcher = std::make_unique<WorkspacePullRequest>(WorkspacePullRequestDeps{
        app, foreground, [this] { return focus; },
        [this](std::string machineId, std::string agentId) {
          asks.emplace_back(machineId, agentId);
          return answers.emplace_back(std::make_shared<Completer<json::object>>())->future();
        },
        loop.clock()});
    loop.runUntilIdle();
  }
  ~WatcherRig() {
    if (watcher) watcher->dispose();
    loop.runUntilIdle();
  }
  void focusOn(const std::string& agentId, const std::string& branch = "main") {
    AgentProject p;
    p.name = "app";
    p.cwd = "/src/app";
    if (!branch.empty()) p.branch = branch;
    focus = PullRequestFocus{"m", agentId, p, std::nullopt};
    app.notifyListeners();
    loop.runUntilIdle();
  }
  void answer(std::size_t i, int number) {
    answers.at(i)->complete(json::object{{"status", "found"},
                                         {"number", number},
                                         {"state", "Open"},
                                         {"url", "https://github.com/o/r/pull/" + std::to_string(number)}});
    loop.runUntilIdle();
  }
  std::optional<int> shown() const {
    return watcher->status() ? std::optional(watcher->status()->number) : std::nullopt;
  }
};

TEST(WorkspacePullRequest, AsksEachKeyOnceAMinuteAndShowsCachedAnswersAtOnce) {
  WatcherRig rig;
  rig.start();
  EXPECT_TRUE(rig.asks.empty());  // nothing focused

  rig.focusOn("a");
  ASSERT_EQ(rig.asks.size(), 1u);
  rig.answer(0, 7);
  EXPECT_EQ(rig.shown(), 7);

  rig.focusOn("b");
  EXPECT_EQ(rig.shown(), std::nullopt);
  ASSERT_EQ(rig.asks.size(), 2u);
  rig.answer(1, 8);
  rig.loop.advance(20s);
  rig.focusOn("a");  // back within a minute: the cached answer, no lookup
  EXPECT_EQ(rig.shown(), 7);
  EXPECT_EQ(rig.asks.size(), 2u);
  rig.loop.advance(39s);
  EXPECT_EQ(rig.asks.size(), 2u);
  rig.loop.advance(1s);  // a minute after its answer
  ASSERT_EQ(rig.asks.size(), 3u);
  EXPECT_EQ(rig.asks.back().second, "a");
  rig.answer(2, 9);
  EXPECT_EQ(rig.shown(), 9);

  // A new branch is a new key, asked at once.
  rig.focusOn("a", "feature");
  EXPECT_EQ(rig.asks.size(), 4u);
  rig.answer(3, 10);
  // No project or no shown branch: nothing shown, nothing asked.
  rig.focusOn("a", "");
  EXPECT_EQ(rig.shown(), std::nullopt);
  EXPECT_EQ(rig.asks.size(), 4u);
}

TEST(WorkspacePullRequest, ALateAnswerIsDroppedAndAFailureIsCachedAsNone) {
  WatcherRig rig;
  rig.start();
  rig.focusOn("a");
  rig.focusOn("b");
  rig.answer(0, 7);  // for "a", after the focus moved
  EXPECT_EQ(rig.shown(), std::nullopt);
  rig.answers.at(1)->fail(std::make_exception_ptr(std::runtime_error("offline")));
  rig.loop.runUntilIdle();
  EXPECT_EQ(rig.shown(), std::nullopt);
  rig.loop.advance(59s);
  EXPECT_EQ(rig.asks.size(), 2u);
  rig.loop.advance(1s);
  EXPECT_EQ(rig.asks.size(), 3u);
  rig.answer(2, 5);
}

TEST(WorkspacePullRequest, InTheBackgroundNothingIsAskedAndTheForegroundRefreshesAStaleKey) {
  WatcherRig rig;
  rig.start();
  rig.focusOn("a");
  rig.answer(0, 7);
  rig.foreground.setValue(false);
  rig.loop.advance(5min);
  EXPECT_EQ(rig.asks.size(), 1u);
  rig.foreground.setValue(true);
  ASSERT_EQ(rig.asks.size(), 2u);
  rig.answer(1, 7);
}

TEST(WorkspacePullRequest, ACloudAgentShowsItsLinkWithoutAsking) {
  WatcherRig rig;
  rig.start();
  AgentCloud cloud;
  cloud.links = {{"PR", "https://github.com/o/r/pull/12"}};
  rig.focus = PullRequestFocus{"m", "c", std::nullopt, cloud};
  rig.app.notifyListeners();
  EXPECT_EQ(rig.shown(), 12);
  EXPECT_EQ(rig.watcher->status()->state, "Open");
  cloud.links = {{"Run", "https://example.com/run/1"}};
  rig.focus = PullRequestFocus{"m", "c", std::nullopt, cloud};
  rig.app.notifyListeners();
  EXPECT_EQ(rig.shown(), std::nullopt);
  rig.loop.advance(2min);
  EXPECT_TRUE(rig.asks.empty());
}

TEST(WorkspacePullRequest, TheCacheKeepsTheNewest32Keys) {
  WatcherRig rig;
  rig.start();
  for (int i = 0; i < 33; ++i) {
    rig.focusOn("a" + std::to_string(i));
    rig.answer(static_cast<std::size_t>(i), i + 1);
  }
  rig.focusOn("a1");  // still cached
  EXPECT_EQ(rig.shown(), 2);
  EXPECT_EQ(rig.asks.size(), 33u);
  rig.focusOn("a0");  // the oldest went first
  EXPECT_EQ(rig.shown(), std::nullopt);
  EXPECT_EQ(rig.asks.size(), 34u);
  rig.answer(33, 1);
}

TEST(WorkspacePullRequest, NothingRunsAfterDispose) {
  WatcherRig rig;
  rig.start();
  rig.focusOn("a");
  int notes = 0;
  ListenerSubscription sub(*rig.watcher, [&] { ++notes; });
  rig.watcher->dispose();
  rig.answer(0, 7);
  rig.loop.advance(5min);
  EXPECT_EQ(notes, 0);
  EXPECT_EQ(rig.asks.size(), 1u);
}

}  // namespace
}  // namespace corvane
