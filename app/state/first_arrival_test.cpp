#include "app/state/first_arrival.h"

#include <gtest/gtest.h>

#include "app/core/memory_store_test_support.h"
#include "app/platform/file_system.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using test_support::MemoryStore;
using Engines = std::set<std::string>;

WallTime arrivalDaysAgo(int days) { return WallTime(std::chrono::hours(24 * (1000 - days))); }

ArrivalSession sessionOf(std::string engine, std::string id, int days) {
  return {std::move(engine), std::move(id), "/home/u/" + id, "", arrivalDaysAgo(days)};
}

FirstArrivalPlan resumes(const ArrivalSession& s) { return {{{s}}, {}}; }
FirstArrivalPlan starts(std::string engine) { return {{}, {std::move(engine)}}; }

TEST(PlanFirstArrival, ResumesTheNewestUsableSessionElseStartsTheBestEngine) {
  const ArrivalSession codexOld = sessionOf("codex", "c-old", 9);
  const ArrivalSession codexNew = sessionOf("codex", "c-new", 2);
  const ArrivalSession claude = sessionOf("claude", "k", 1);
  struct Case {
    const char* name;
    Engines installed;
    bool isNew;
    std::vector<ArrivalSession> recent;
    Engines signedIn, signedOut;
    FirstArrivalPlan plan;
  };
  const Case cases[] = {
      {"a recent codex session, codex not signed out", {"codex"}, false, {codexOld, codexNew}, {}, {}, resumes(codexNew)},
      {"the same session with codex signed out", {"codex"}, false, {codexNew}, {}, {"codex"}, starts("opencode")},
      {"the session of an engine not installed", {"codex"}, false, {claude, codexOld}, {}, {}, resumes(codexOld)},
      {"claude unknown, codex signed in", {"claude", "codex"}, false, {}, {"codex"}, {}, starts("codex")},
      {"neither signed in: claude first", {"claude", "codex"}, false, {}, {}, {}, starts("claude")},
      {"nothing installed, agents", {}, false, {}, {}, {}, FirstArrivalPlan{}},
      {"nothing installed, new", {}, true, {}, {}, {}, starts("opencode")},
      {"only opencode installed", {"opencode"}, false, {}, {}, {}, starts("opencode")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(planFirstArrival(c.installed, c.isNew, c.recent, c.signedIn, c.signedOut), c.plan) << c.name;
  EXPECT_TRUE(planFirstArrival({}, false, {}, {}, {}).isEmpty());
}

TEST(SessionsFromHits, KeepsResumableSessionsOfExistingFoldersNewestFirst) {
  auto hit = [](std::optional<ArrivalSearchHit::External> ext, std::string cwd, std::optional<WallTime> lastAt,
                std::optional<WallTime> at = std::nullopt) {
    return ArrivalSearchHit{std::move(ext), std::move(cwd), "t", lastAt, at};
  };
  using Ext = ArrivalSearchHit::External;
  const std::vector<ArrivalSearchHit> hits = {
      hit(Ext{"claude", "a"}, "/ok/a", arrivalDaysAgo(5)),
      hit(Ext{"codex", "b"}, "/ok/b", std::nullopt, arrivalDaysAgo(1)),  // no lastAt: its at
      hit(Ext{"claude", "a"}, "/ok/a2", arrivalDaysAgo(0)),              // the same session again
      hit(Ext{"codex", "running", true}, "/ok/r", arrivalDaysAgo(0)),    // open now
      hit(Ext{"opencode", "o"}, "/ok/o", arrivalDaysAgo(0)),             // another engine
      hit(std::nullopt, "/ok/n", arrivalDaysAgo(0)),                     // no reference
      hit(Ext{"codex", "untimed"}, "/ok/u", std::nullopt),
      hit(Ext{"codex", "gone"}, "/gone", arrivalDaysAgo(0)),
      hit(Ext{"codex", "broken"}, "/throws", arrivalDaysAgo(0)),
      hit(Ext{"codex", "blank"}, "", arrivalDaysAgo(0)),
  };
  auto accepted = [](const std::string& folder) {
    if (folder == "/throws") throw std::runtime_error("no access");
    return !folder.empty() && folder.rfind("/ok/", 0) == 0;
  };
  const std::vector<ArrivalSession> sessions = sessionsFromHits(hits, accepted);
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0], (ArrivalSession{"codex", "b", "/ok/b", "t", arrivalDaysAgo(1)}));
  EXPECT_EQ(sessions[1], (ArrivalSession{"claude", "a", "/ok/a", "t", arrivalDaysAgo(5)}));
}

TEST(FirstArrival, BeginKeepsADoneOrRecoveryStateAndDecidesTheRest) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    bool downloads;
    const char* state;
    bool written;
  };
  const Case cases[] = {
      {"nothing stored, downloads", std::nullopt, true, "new", true},
      {"nothing stored", std::nullopt, false, "agents", true},
      {"an unknown value", "later", true, "new", true},
      {"agents with downloads", "agents", true, "new", true},
      {"done", "done", true, "done", false},
      {"waiting for a retry", "retry:agents", true, "retry:agents", false},
      {"an unconfirmed start", "check:new", false, "check:new", false},
  };
  for (const Case& c : cases) {
    FakeLoop loop;
    MemoryStore store;
    if (c.stored) store.values[kFirstArrivalKey] = *c.stored;
    FirstArrival arrival(store);
    arrival.begin(c.downloads).ignore();
    arrival.begin(!c.downloads).ignore();  // once only
    loop.runUntilIdle();
    EXPECT_EQ(arrival.state(), c.state) << c.name;
    EXPECT_EQ(store.writes.size(), c.written ? 1u : 0u) << c.name;
    EXPECT_EQ(store.values[kFirstArrivalKey], c.written ? std::string(c.state) : c.stored.value_or("")) << c.name;
  }
}

TEST(FirstArrival, RecoveryStatesAndTheirTexts) {
  struct Case {
    const char* stored;
    bool pending, needsRecovery, canRetry;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"new", true, false, false, std::nullopt},
      {"done", false, false, false, std::nullopt},
      {"retry:new", false, true, true, "Your first corvane could not be opened. Try again or start a new corvane."},
      {"check:agents", false, true, false,
       "The earlier start is not confirmed. Open corvanes to check whether it is running."},
  };
  for (const Case& c : cases) {
    FakeLoop loop;
    MemoryStore store;
    store.values[kFirstArrivalKey] = c.stored;
    FirstArrival arrival(store);
    arrival.restore().ignore();
    loop.runUntilIdle();
    EXPECT_EQ(arrival.pending(), c.pending) << c.stored;
    EXPECT_EQ(arrival.needsRecovery(), c.needsRecovery) << c.stored;
    EXPECT_EQ(arrival.canRetry(), c.canRetry) << c.stored;
    EXPECT_EQ(arrival.error(), c.error) << c.stored;
    EXPECT_TRUE(store.writes.empty()) << "restore only reads";
  }
}

TEST(FirstArrival, AnUnreadableStoreCountsAsNothingStoredAndDismissEndsTheFlow) {
  FakeLoop loop;
  MemoryStore store;
  store.failReads = true;
  store.failWrites = true;
  FirstArrival arrival(store);
  arrival.begin(false).ignore();
  loop.runUntilIdle();
  EXPECT_EQ(arrival.state(), "agents");
  EXPECT_TRUE(arrival.pending());
  arrival.dismiss();
  loop.runUntilIdle();
  EXPECT_EQ(arrival.state(), "done");
  EXPECT_FALSE(arrival.pending());
  store.failWrites = false;
  arrival.dismiss();
  loop.runUntilIdle();
  EXPECT_EQ(store.values[kFirstArrivalKey], "done");
}

TEST(FirstArrival, RestoreWaitsForTheDecisionOfBegin) {
  FakeLoop loop;
  MemoryStore store;
  store.holdReads = true;
  FirstArrival arrival(store);
  arrival.begin(true).ignore();
  Future<void> restored = arrival.restore();
  loop.runUntilIdle();
  EXPECT_FALSE(restored.isComplete());
  store.releaseReads();
  loop.runUntilIdle();
  EXPECT_TRUE(restored.isComplete());
  EXPECT_EQ(arrival.state(), "new");
  EXPECT_EQ(store.heldReads(), 0u) << "restore read nothing of its own";
}

TEST(ReserveCorvaneFolder, NamesTheFolderByLabelAndDayAndNeverTakesOneThatExists) {
  LocalFileSystem& fs = LocalFileSystem::instance();
  TempDir home;
  const WallTime day = WallTime(std::chrono::sys_days(std::chrono::year{2026} / 3 / 7));
  const std::string first = reserveCorvaneFolder(fs, home.path(), "Claude Code", day);
  EXPECT_EQ(first, home.path() + "/corvanes/claude-code-2026-03-07");
  EXPECT_TRUE(fs.isDirectory(first));
  fs.writeFile(home.path() + "/corvanes/claude-code-2026-03-07-2", "in the way");
  EXPECT_EQ(reserveCorvaneFolder(fs, home.path(), "Claude Code", day), home.path() + "/corvanes/claude-code-2026-03-07-3");
  EXPECT_EQ(reserveCorvaneFolder(fs, home.path(), "!!!", day), home.path() + "/corvanes/corvane-2026-03-07");
}

}  // namespace
}  // namespace corvane
