#include "app/logging/crash_log.h"

#include <gtest/gtest.h>

#include "app/logging/app_log.h"
#include "app/logging/cli_log.h"
#include "app/logging/install_file_logs.h"
#include "app/logging/log_test_support.h"
#include "ui/foundation/fake_loop.h"
#include "ui/foundation/future.h"

namespace corvane {
namespace {

using testing::utcTime;

class CrashLogTest : public ::testing::Test {
 protected:
  CrashLogTest() {
    keptAsync_ = setUnhandledAsyncErrorHandler([this](std::exception_ptr e) { previousSaw_.push_back(describeException(e)); });
    installFileLogs(state(), loop_);
  }
  ~CrashLogTest() override {
    CrashLog::uninstall();
    CrashLog::setHealthHook(nullptr);
    setAppLog(nullptr);
    setCliLog(nullptr);
    setUnhandledAsyncErrorHandler(std::move(keptAsync_));
  }

  std::string state() const { return tmp_ / ".corvane/desktop-app-v2"; }
  std::string crashFile() const { return state() + "/errors.log"; }
  std::string crashText() const { return fs().readFile(crashFile()).value_or(""); }
  std::string appText() const { return fs().readFile(tmp_ / ".corvane/logs/app-20250301.log").value_or(""); }
  static LocalFileSystem& fs() { return LocalFileSystem::instance(); }

  testing::PinUtc utc_;
  TempDir tmp_;
  FakeLoop loop_{utcTime(2025, 3, 1, 9, 45, 12, 250)};
  UnhandledAsyncErrorHandler keptAsync_;
  std::vector<std::string> previousSaw_;
};

TEST_F(CrashLogTest, UnobservedAsyncFailureGoesToBothLogsAndThePreviousHandler) {
  installCrashLog(state(), false, loop_);
  std::vector<bool> health;
  CrashLog::setHealthHook([&](bool framework) { health.push_back(framework); });

  Future<void>::failed(std::runtime_error("sync failed password=hunter22"));  // dropped unobserved
  loop_.runUntilIdle();

  EXPECT_EQ(appText(), "[2025-03-01 09:45:12] ERROR async   uncaught  err=sync failed password=<redacted>\n");
  std::string crash = crashText();
  const std::string head = "2025-03-01T09:45:12.250 [async] sync failed password=<redacted>\n";
  EXPECT_EQ(crash.substr(0, head.size()), head);
  EXPECT_GT(crash.size(), head.size() + 2);  // the current stack
  EXPECT_EQ(crash.substr(crash.size() - 2), "\n\n");
  EXPECT_EQ(health, std::vector<bool>{false});
  EXPECT_EQ(previousSaw_, std::vector<std::string>{"sync failed password=hunter22"});
}

TEST_F(CrashLogTest, FrameworkErrorIsRecordedBeforeThePreviousHandlerRuns) {
  installCrashLog(state(), false, loop_);
  std::vector<bool> health;
  CrashLog::setHealthHook([&](bool framework) { health.push_back(framework); });
  std::string seenByPrevious;
  auto handler = CrashLog::installed()->frameworkHandler(
      [&](const std::string& error, const std::optional<std::string>&) { seenByPrevious = error + "|" + crashText(); });

  handler("layout overflow", std::string("#0 paint\n"));

  const std::string record = "2025-03-01T09:45:12.250 [ui] layout overflow\n#0 paint\n\n\n";
  EXPECT_EQ(crashText(), record);
  EXPECT_EQ(seenByPrevious, "layout overflow|" + record);
  EXPECT_EQ(appText(), "[2025-03-01 09:45:12] ERROR ui      uncaught  err=layout overflow\n    #0 paint\n");
  EXPECT_EQ(health, std::vector<bool>{true});
}

TEST_F(CrashLogTest, CrashFileIsEmptiedOnceItExceedsItsCap) {
  struct Case {
    size_t existing;
    bool kept;
  };
  const Case cases[] = {{300000, false}, {262145, false}, {262144, true}, {0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.existing);
    CrashLog log(crashFile(), false, loop_.clock());
    fs().createDirectories(state());
    fs().writeFile(crashFile(), std::string(c.existing, 'o'));
    log.record("boom", std::string("at x"), "renderer");
    const std::string record = "2025-03-01T09:45:12.250 [renderer] boom\nat x\n\n";
    std::string crash = crashText();
    EXPECT_EQ(crash.size(), (c.kept ? c.existing : 0) + record.size());
    EXPECT_TRUE(crash.ends_with(record));
  }
}

TEST_F(CrashLogTest, UnderTestOnlyTheApplicationLogIsWritten) {
  CrashLog log(crashFile(), true, loop_.clock());
  log.record("boom", std::nullopt, "async");
  EXPECT_FALSE(fs().exists(crashFile()));
  EXPECT_EQ(appText(), "[2025-03-01 09:45:12] ERROR async   uncaught  err=boom\n");
}

TEST_F(CrashLogTest, FailuresInsideTheCrashPathAreSwallowed) {
  testing::RecordingFileSystem failing;
  failing.failFolders = true;
  CrashLog log(crashFile(), false, loop_.clock(), failing);
  CrashLog::setHealthHook([](bool) { throw std::runtime_error("hook broke"); });
  auto handler = log.frameworkHandler(nullptr);
  EXPECT_NO_THROW(handler("boom", std::nullopt));
  EXPECT_FALSE(fs().exists(crashFile()));
}

TEST(CrashLogDeathTest, TerminateIsRecordedBeforeTheProcessEnds) {
  testing::PinUtc utc;
  TempDir tmp;
  std::string state = tmp / "desktop-app-v2";
  EXPECT_DEATH(
      {
        FakeLoop loop;
        installCrashLog(state, false, loop);
        try {
          throw std::runtime_error("fatal: token=abcdef123");
        } catch (...) {
          std::terminate();
        }
      },
      "");
  std::string crash = LocalFileSystem::instance().readFile(state + "/errors.log").value_or("");
  EXPECT_NE(crash.find(" [terminate] fatal: token=<redacted>\n"), std::string::npos) << crash;
}

}  // namespace
}  // namespace corvane
