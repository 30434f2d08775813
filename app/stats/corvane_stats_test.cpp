#include "app/stats/corvane_stats.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <filesystem>
#include <unistd.h>

#include "app/platform/file_system.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

class CorvaneStatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = (std::filesystem::temp_directory_path() /
           ("stats-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name()))
              .string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::unique_ptr<CorvaneStats> make() {
    FileSnapshotOptions o;
    o.directory = dir;
    auto stats = std::make_unique<CorvaneStats>(std::make_unique<FileSnapshotStore>("corvane-stats", o));
    stats->addListener([this] { ++notices; });
    return stats;
  }
  std::optional<boost::json::object> file() {
    auto text = LocalFileSystem::instance().readFile(dir + "/corvane-stats.json");
    if (!text) return std::nullopt;
    return boost::json::parse(*text).as_object();
  }
  void settle() { loop.runUntil([] { return false; }, std::chrono::milliseconds(30)); }

  FakeLoop loop;
  std::string dir;
  int notices = 0;
};

TEST_F(CorvaneStatsTest, WritesAtMostFiveSecondsAfterAChange) {
  auto stats = make();
  stats->onAgentSpawned();
  loop.advance(3s);
  stats->onTurnStarted("m1\0a1");
  loop.advance(1900ms);
  settle();
  EXPECT_FALSE(file());
  loop.advance(100ms);  // 5 s after the first change; one write for both
  settle();
  auto f = file();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->at("agentsSpawned"), 1);
  EXPECT_EQ(f->at("turns"), 1);
  EXPECT_FALSE(stats->writePending());
  EXPECT_EQ(std::string(boost::json::serialize(*f)).find("\"version\":1,\"agentsSpawned\""), 1u);
}

TEST_F(CorvaneStatsTest, FlushEndsRunningTurnsAndWritesAtOnce) {
  auto stats = make();
  std::string a = std::string("m1") + '\0' + "a1";
  std::string b = std::string("m1") + '\0' + "a2";
  stats->onTurnStarted(a);
  loop.advance(2s);
  stats->onTurnStarted(b);
  stats->onTurnStarted(b);  // already running: one turn
  loop.advance(1500ms);
  StatsExitObserver exit(*stats);
  auto answer = exit.didRequestAppExit();
  ASSERT_TRUE(loop.runUntil([&] { return answer.isComplete(); }));
  EXPECT_EQ(answer.value(), ui::AppExitResponse::exit);
  EXPECT_FALSE(stats->writePending());
  auto f = file();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->at("turns"), 2);
  EXPECT_EQ(f->at("workedMs"), 3500 + 1500);
  EXPECT_FALSE(stats->turnStartedAt(a));
  // A second exit request does not flush again.
  auto again = exit.didRequestAppExit();
  EXPECT_TRUE(again.isComplete());
}

TEST_F(CorvaneStatsTest, EndingATurnThatNeverStartedChangesNothing) {
  auto stats = make();
  stats->onTurnEnded("nobody");
  EXPECT_EQ(notices, 0);
  EXPECT_FALSE(stats->writePending());
  stats->onAgentSpawned();
  WallTime first = *stats->summary().firstEventAt;
  loop.advance(10s);
  stats->onAgentSpawned();
  EXPECT_EQ(*stats->summary().firstEventAt, first);
}

TEST_F(CorvaneStatsTest, LoadReadsVersionOneOnly) {
  struct Case {
    const char* name;
    std::string text;
    int64_t agents, turns, worked;
    bool notifies;
  };
  const Case cases[] = {
      {"odd values", R"({"version":1,"agentsSpawned":-5,"turns":3.7,"workedMs":"123","firstEventAt":null})", 0, 3, 0,
       true},
      {"good values", R"({"version":1,"agentsSpawned":2,"turns":4,"workedMs":900,"firstEventAt":"2026-12-01T09:00:00.000"})",
       2, 4, 900, true},
      {"version 2", R"({"version":2,"agentsSpawned":9,"turns":9,"workedMs":9})", 0, 0, 0, false},
      {"not JSON", "{", 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalFileSystem::instance().replaceFile(dir + "/corvane-stats.json", c.text);
    notices = 0;
    auto stats = make();
    auto loading = stats->load();
    ASSERT_TRUE(loop.runUntil([&] { return loading.isComplete(); }));
    auto s = stats->summary();
    EXPECT_EQ(s.agentsSpawned, c.agents);
    EXPECT_EQ(s.turns, c.turns);
    EXPECT_EQ(s.worked, std::chrono::milliseconds(c.worked));
    EXPECT_EQ(notices > 0, c.notifies);
  }
}

}  // namespace
}  // namespace corvane
