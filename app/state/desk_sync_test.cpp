#include "app/state/desk_sync.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "app/state/desk_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using desk_test::FakeDeskService;

DeskTab syncTab(std::string id, std::vector<std::string> agents = {}, std::string name = "T") {
  DeskTab t{std::move(id), std::move(name), true, {}, std::nullopt};
  for (auto& a : agents) t.panes.push_back({"m", std::move(a)});
  return t;
}

std::vector<std::string> syncedIdsOf(const std::vector<DeskTab>& tabs) {
  std::vector<std::string> out;
  for (const DeskTab& t : tabs) out.push_back(t.id);
  return out;
}

struct DeskSyncTest : ::testing::Test {
  FakeLoop loop;
  FakeDeskService service;
  int64_t epoch = 1;
  DeskSync desk{service, [this] { return epoch; }};
  std::vector<DeskTab> local;
  std::vector<std::string> log;
  int reconciles = 0;
  std::set<std::string> pending;

  DeskSyncTest() {
    desk.projection = [this] { return local; };
    desk.giveDeskIds = [this] {
      for (DeskTab& t : local) {
        if (!isDeskId(t.id)) t.id = newDeskId();
      }
    };
    desk.reconcile = [this](const std::vector<DeskTab>&, const std::vector<DeskTab>&, bool) { ++reconciles; };
    desk.keepsPendingAgent = [this](const std::string&, const std::string& a) { return pending.count(a) != 0; };
    desk.log = [this](const std::string& line) { log.push_back(line); };
    desk.allowed = true;
  }
  void join() {
    desk.ensure(epoch);
    loop.runUntilIdle();
  }
};

TEST_F(DeskSyncTest, RetryDelaysDoubleUpToAMinute) {
  const int seconds[] = {5, 10, 20, 40, 60, 60, 60};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(DeskSync::retryDelay(i + 1), std::chrono::seconds(seconds[i])) << i + 1;
}

TEST_F(DeskSyncTest, FailedWritesAreRetriedOnTheBackOffSchedule) {
  join();
  ASSERT_TRUE(desk.joined());
  service.writesFail = 6;
  local.push_back(syncTab(newDeskId()));
  const MonoTime start = loop.clock().now();
  desk.queueDiff();
  loop.advance(300s);
  ASSERT_EQ(service.writeTimes.size(), 7u);
  const int expected[] = {0, 5, 15, 35, 75, 135, 195};  // waits of 5, 10, 20, 40, 60, 60
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(service.writeTimes[static_cast<std::size_t>(i)] - start).count(),
              expected[i])
        << i;
  }
  EXPECT_TRUE(desk.state().queue.empty());
  EXPECT_EQ(desk.state().failures, 0);
  // After a success the next failure waits 5 s again.
  service.writesFail = 1;
  local.push_back(syncTab(newDeskId()));
  const MonoTime again = loop.clock().now();
  desk.queueDiff();
  loop.advance(6s);
  ASSERT_EQ(service.writeTimes.size(), 9u);
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(service.writeTimes[8] - again).count(), 5);
}

TEST_F(DeskSyncTest, OneJoinAtATimeAndAFailedReadLeavesTheDeskOff) {
  service.readFails = true;
  desk.ensure(epoch);
  desk.ensure(epoch);
  loop.runUntilIdle();
  EXPECT_EQ(service.reads, 1);
  EXPECT_FALSE(desk.joined());
  EXPECT_EQ(log.back().rfind("first read failed: ", 0), 0u);
  service.readFails = false;
  join();
  EXPECT_EQ(service.reads, 2);
  EXPECT_TRUE(desk.joined());
  service.available = false;
  DeskSync other{service, [this] { return epoch; }};
  other.allowed = true;
  other.log = [this](const std::string& line) { log.push_back(line); };
  other.ensure(epoch);
  loop.runUntilIdle();
  EXPECT_FALSE(other.joined());
  EXPECT_EQ(log.back(), "not available here — tabs stay local");
}

TEST_F(DeskSyncTest, TheJoinGivesDeskIdsAndSeedsWhatTheDeskLacks) {
  const std::string onDesk = newDeskId();
  service.tabs = {syncTab(onDesk, {"x"})};
  local = {syncTab("swarm-1", {"a"}), syncTab(onDesk, {"x"})};
  join();
  ASSERT_TRUE(isDeskId(local[0].id));
  EXPECT_EQ(syncedIdsOf(service.tabs), (std::vector<std::string>{onDesk, local[0].id}));
  EXPECT_EQ(log[0], "joined at rev 1 · 1 on the desk · 1 of ours to seed");
  EXPECT_TRUE(desk.state().queue.empty());
  EXPECT_EQ(desk.state().revision, 2);
}

TEST_F(DeskSyncTest, OlderDocumentsAreIgnoredAndEqualOnesApplied) {
  join();
  desk.apply(DeskDoc{8, {}});
  int seen = reconciles;
  desk.apply(DeskDoc{7, {syncTab(newDeskId())}});
  EXPECT_EQ(reconciles, seen);
  EXPECT_EQ(desk.state().revision, 8);
  desk.apply(DeskDoc{8, {}});
  EXPECT_EQ(reconciles, seen + 1);
}

TEST_F(DeskSyncTest, OperationsQueuedDuringASendGoInTheNextBatch) {
  join();
  service.holdWrites = true;
  local = {syncTab(newDeskId()), syncTab(newDeskId()), syncTab(newDeskId())};
  desk.queueDiff();
  loop.runUntilIdle();
  ASSERT_EQ(service.batches.size(), 1u);
  EXPECT_EQ(service.batches[0].size(), 3u);
  local.push_back(syncTab(newDeskId()));
  desk.queueDiff();  // a send is in flight: queued only
  loop.runUntilIdle();
  EXPECT_EQ(service.batches.size(), 1u);
  EXPECT_EQ(desk.state().queue.size(), 4u);
  service.holdWrites = false;
  auto held = std::move(*service.heldWrite);
  service.heldWrite.reset();
  held.complete(service.document());
  loop.runUntilIdle();
  ASSERT_EQ(service.batches.size(), 2u);
  EXPECT_EQ(service.batches[1].size(), 1u);
  EXPECT_TRUE(desk.state().queue.empty());
  EXPECT_EQ(syncedIdsOf(service.tabs), syncedIdsOf(local));
}

TEST_F(DeskSyncTest, AWriteWithoutADocumentTurnsSyncingOff) {
  join();
  service.refuseWrites = true;
  local = {syncTab(newDeskId())};
  desk.queueDiff();
  loop.runUntilIdle();
  EXPECT_FALSE(desk.joined());
  EXPECT_TRUE(desk.state().queue.empty());
  EXPECT_EQ(log.back(), "write not accepted — tabs stay local until the next sign-in");
  local.push_back(syncTab(newDeskId()));
  desk.queueDiff();
  loop.runUntilIdle();
  EXPECT_EQ(service.batches.size(), 1u);
}

TEST_F(DeskSyncTest, AgentsStillStartingAreHeldBack) {
  join();
  const std::string known = newDeskId();
  DeskTab laidOut = syncTab(known, {"a"});
  laidOut.layout = DeskLayout{{{"1", "x"}}, {}};
  local = {laidOut};
  desk.queueDiff();
  loop.runUntilIdle();
  pending = {"new", "b"};
  DeskTab grown = syncTab(known, {"a", "b"});
  grown.layout = DeskLayout{{{"2", "rows"}}, {}};
  local = {grown, syncTab(newDeskId(), {"new"})};
  desk.queueDiff();
  loop.runUntilIdle();
  ASSERT_EQ(service.tabs.size(), 1u);  // the tab of only a starting agent is not created
  EXPECT_EQ(service.tabs[0].panes.size(), 1u);
  EXPECT_EQ(layoutFingerprint(service.tabs[0].layout), "{presets:{1:x}}");
  pending.clear();
  desk.queueDiff();
  loop.runUntilIdle();
  ASSERT_EQ(service.tabs.size(), 2u);
  EXPECT_EQ(service.tabs[0].panes.size(), 2u);
}

TEST_F(DeskSyncTest, ResultsAfterASignOutAreDropped) {
  service.holdReads = true;
  desk.ensure(epoch);
  loop.runUntilIdle();
  epoch = 2;
  auto held = std::move(*service.heldRead);
  held.complete(service.document());
  loop.runUntilIdle();
  EXPECT_FALSE(desk.joined());
}

}  // namespace
}  // namespace corvane
