#include "app/measurement/product_runtime_health.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <filesystem>
#include <unistd.h>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

class RuntimeHealthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop.setWall(std::chrono::system_clock::from_time_t(1797242400));  // 2026-12-14 10:00 UTC
    dir = (std::filesystem::temp_directory_path() /
           ("health-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name()))
              .string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ProductMeasurement::Params p;
    p.context = ProductUsageContext{"unknown", "linux", true};
    p.autoSend = false;
    measurement = std::make_unique<ProductMeasurement>(std::move(p));
  }
  void TearDown() override {
    health.reset();
    std::filesystem::remove_all(dir);
  }

  std::string recordPath() const { return dir + "/product-health-state.json"; }

  void startHealth(const std::string& version = "1.4.0") {
    ProductRuntimeHealth::Params p;
    p.recordPath = recordPath();
    p.appVersion = [version] { return Future<std::string>::ready(version); };
    p.residentSetSize = [this] { return rss; };
    p.visibility = [this] { return visibility; };
    health = std::make_unique<ProductRuntimeHealth>(*measurement, std::move(p));
    health->account("prod:user-1");
    measurement->account(ProductAccount{this, "user-1"});
    measurement->savedChoice(json::object{{"enabled", true}, {"revision", 2}});
    loop.runUntilIdle();
  }

  int64_t count(const std::string& name) const {
    for (const auto& [n, c] : measurement->bucket("ui:2026-12-14")) {
      if (n == name) return c;
    }
    return 0;
  }

  FakeLoop loop;
  std::string dir;
  std::unique_ptr<ProductMeasurement> measurement;
  std::unique_ptr<ProductRuntimeHealth> health;
  std::optional<int64_t> rss = 300LL * 1024 * 1024;
  AppVisibility visibility = AppVisibility::resumed;
};

TEST_F(RuntimeHealthTest, UncleanRestartAndInstallMeasures) {
  // A first run writes the record the next launches read.
  startHealth("1.3.9");
  ASSERT_TRUE(health->active());
  std::string scope(health->record().at("scope").as_string());
  EXPECT_EQ(scope.size(), 64u);
  EXPECT_EQ(count("health_desktop_install_unknown"), 1);
  health.reset();

  struct Case {
    const char* name;
    json::object previous;
    const char* unclean;
    const char* install;
  };
  const Case cases[] = {
      {"unclean, same release", {{"scope", scope}, {"revision", 2}, {"release", "1.4.0"}, {"clean", false}},
       "health_desktop_unclean_restart", "health_desktop_install_unknown"},
      {"clean, upgraded", {{"scope", scope}, {"revision", 2}, {"release", "1.3.9"}, {"clean", true}}, nullptr,
       "health_desktop_install_upgrade"},
      {"unclean, other account", {{"scope", std::string(64, 'a')}, {"revision", 2}, {"release", "1.3.9"}, {"clean", false}},
       nullptr, "health_desktop_install_unknown"},
      {"unclean, other revision", {{"scope", scope}, {"revision", 1}, {"release", "1.4.0"}, {"clean", false}}, nullptr,
       "health_desktop_install_unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    measurement->account(std::nullopt);
    LocalFileSystem::instance().replaceFile(recordPath(), json::serialize(c.previous));
    startHealth("1.4.0");
    EXPECT_EQ(count("health_desktop_unclean_restart"), c.unclean ? 1 : 0);
    EXPECT_EQ(count(c.install), 1);
    auto written = ProductRuntimeHealth::readRecord(LocalFileSystem::instance(), recordPath());
    EXPECT_EQ(written.at("clean"), false);
    EXPECT_EQ(written.at("release"), "1.4.0");
    health->cleanExit();
    EXPECT_EQ(ProductRuntimeHealth::readRecord(LocalFileSystem::instance(), recordPath()).at("clean"), true);
    health.reset();
  }
}

TEST_F(RuntimeHealthTest, SharingOffDeletesTheRecord) {
  startHealth();
  ASSERT_TRUE(std::filesystem::exists(recordPath()));
  measurement->savedChoice(json::object{{"enabled", false}, {"revision", 3}});
  EXPECT_FALSE(health->active());
  EXPECT_FALSE(std::filesystem::exists(recordPath()));
}

TEST_F(RuntimeHealthTest, OneFrameInSixtyIsMeasured) {
  startHealth();
  measurement->setVocabularyLevel(2);
  std::vector<FrameTiming> frames(59, FrameTiming{0, 300'000, 200'000, 50'000, 50'000});
  health->frames(frames);
  EXPECT_EQ(count("health_desktop_frame_over_250ms"), 0);
  health->frames({FrameTiming{0, 300'000, 200'000, 50'000, 50'000}});
  EXPECT_EQ(count("health_desktop_frame_over_250ms"), 1);
  EXPECT_EQ(count("health_desktop_frame_slow_wait"), 1);
  EXPECT_EQ(count("health_desktop_frame_long_collector"), 1);
  // After the window was hidden, its first frame is skipped.
  health->lifecycleChanged(AppVisibility::hidden);
  std::vector<FrameTiming> more(60, FrameTiming{0, 10'000, 0, 5'000, 5'000});
  health->frames(more);
  EXPECT_EQ(count("health_desktop_frame_under_16ms"), 0);
  health->frames({FrameTiming{0, 10'000, 0, 5'000, 5'000}});
  EXPECT_EQ(count("health_desktop_frame_under_16ms"), 1);
}

TEST_F(RuntimeHealthTest, MemoryIsSampledEveryMinuteWhileVisible) {
  startHealth();
  EXPECT_EQ(count("health_desktop_rss_256m_to_1g"), 1);
  loop.advance(60s);
  EXPECT_EQ(count("health_desktop_rss_256m_to_1g"), 2);
  visibility = AppVisibility::hidden;
  loop.advance(60s);
  EXPECT_EQ(count("health_desktop_rss_256m_to_1g"), 2);
}

TEST_F(RuntimeHealthTest, ExpectedUpdateRelaunch) {
  startHealth("1.3.9");
  health->expectUpdate("1.4.0");
  std::string scope(health->record().at("scope").as_string());
  health.reset();
  struct Case {
    const char* running;
    const char* counter;
  };
  const Case cases[] = {{"1.4.0", "ui_desktop_update_relaunch_ok"}, {"1.3.9", "ui_desktop_update_relaunch_unknown"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.running);
    measurement->account(std::nullopt);
    json::object previous{{"scope", scope}, {"revision", 2}, {"release", "1.3.9"}, {"clean", false}, {"pendingUpdate", "1.4.0"}};
    LocalFileSystem::instance().replaceFile(recordPath(), json::serialize(previous));
    startHealth(c.running);
    EXPECT_EQ(count("ui_desktop_update_relaunch_started"), 1);
    EXPECT_EQ(count(c.counter), 1);
    EXPECT_EQ(count("ui_desktop_update_relaunch_under_1s"), 1);
    EXPECT_EQ(count("health_desktop_unclean_restart"), 0);
    health.reset();
  }
}

TEST_F(RuntimeHealthTest, ReadyBeforeTheAccountIsReportedWhenMeasurementStarts) {
  ProductRuntimeHealth::launched();
  ProductRuntimeHealth::Params p;
  p.recordPath = recordPath();
  p.appVersion = [] { return Future<std::string>::ready("1.4.0"); };
  health = std::make_unique<ProductRuntimeHealth>(*measurement, std::move(p));
  health->account("prod:user-1");
  health->ready();  // before the account's consent is known
  EXPECT_FALSE(health->active());
  measurement->account(ProductAccount{this, "user-1"});
  measurement->savedChoice(json::object{{"enabled", true}, {"revision", 2}});
  loop.runUntilIdle();
  EXPECT_EQ(count("ui_desktop_workspace_ready_ok"), 1);
  EXPECT_EQ(count("health_desktop_funnel_workspace_ready"), 1);
  EXPECT_EQ(count("ui_desktop_app_start_ok"), 1);
  health->ready();
  EXPECT_EQ(count("ui_desktop_workspace_ready_ok"), 1);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(ProcessResidentSetSize, IsReadOnThisPlatform) {
  auto rss = processResidentSetSize();
  ASSERT_TRUE(rss);
  EXPECT_GT(*rss, 1 << 20);
}

}  // namespace
}  // namespace corvane
