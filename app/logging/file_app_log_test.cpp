#include "app/logging/file_app_log.h"

#include <gtest/gtest.h>

#include "app/logging/log_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using testing::AppendCall;
using testing::utcTime;

class FileAppLogTest : public ::testing::Test {
 protected:
  std::string file() const { return tmp_ / "logs/app-20250301.log"; }

  testing::PinUtc utc_;
  TempDir tmp_;
  FakeLoop loop_{utcTime(2025, 3, 1, 9, 45, 12)};
  testing::RecordingFileSystem fs_;
  FileAppLog log_{std::make_unique<DailyLogFile>(tmp_ / "logs", "app", loop_, fs_), ErrorBurstFilter(loop_.clock())};
};

TEST_F(FileAppLogTest, LineFormat) {
  struct Case {
    std::string name;
    std::function<void(AppLog&)> write;
    std::vector<AppendCall> appends;  // paths filled in below
  };
  const std::string stamp = "[2025-03-01 09:45:12] ";
  const Case cases[] = {
      {"info", [](AppLog& l) { l.info("app", "launched"); }, {{"", stamp + "INFO  app     launched\n", false}}},
      {"short category padded to seven", [](AppLog& l) { l.info("api", "GET /x"); },
       {{"", stamp + "INFO  api     GET /x\n", false}}},
      {"long category whole", [](AppLog& l) { l.info("terminal", "ok"); },
       {{"", stamp + "INFO  terminal ok\n", false}}},
      {"warn with error", [](AppLog& l) { l.warn("ws", "dropped", "reset by peer"); },
       {{"", stamp + "WARN  ws      dropped  err=reset by peer\n", false}}},
      {"warn without error", [](AppLog& l) { l.warn("ws", "dropped"); },
       {{"", stamp + "WARN  ws      dropped\n", false}}},
      {"failure: one durable entry with the stack", [](AppLog& l) { l.failure("app", "boom", "#0 a\n#1 b\n\n"); },
       {{"", stamp + "ERROR app     uncaught  err=boom\n    #0 a\n    #1 b\n", true}}},
      {"info with a stack: a second plain entry",
       [](AppLog& l) { l.record(AppLogLevel::Info, "app", "m", std::nullopt, "at x"); },
       {{"", stamp + "INFO  app     m\n", false}, {"", "    at x\n", false}}},
      {"debug is buffered", [](AppLog& l) { l.debug("ui", "frame"); }, {}},
      {"secrets in errors are redacted", [](AppLog& l) { l.warn("api", "GET /x?token=abc", "password=hunter22"); },
       {{"", stamp + "WARN  api     GET /x?token=<redacted>  err=password=<redacted>\n", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs_.appends.clear();
    c.write(log_);
    std::vector<AppendCall> expected = c.appends;
    for (auto& a : expected) a.path = file();
    EXPECT_EQ(fs_.appends, expected);
    log_.flush(false);
  }
}

TEST_F(FileAppLogTest, InfoAfterDebugLinesWritesThemFirstInOneAppend) {
  log_.debug("ui", "one");
  log_.record(AppLogLevel::Debug, "ui", "two", std::nullopt, "at y");
  log_.info("app", "three");
  const std::string stamp = "[2025-03-01 09:45:12] ";
  EXPECT_EQ(fs_.appends, (std::vector<AppendCall>{{file(),
                                                   stamp + "DEBUG ui      one\n" + stamp + "DEBUG ui      two\n" +
                                                       "    at y\n" + stamp + "INFO  app     three\n",
                                                   false}}));
}

TEST_F(FileAppLogTest, DebugLinesReachTheFileAfterOneSecond) {
  log_.debug("ui", "frame");
  loop_.advance(999ms);
  EXPECT_TRUE(fs_.appends.empty());
  loop_.advance(1ms);
  EXPECT_EQ(fs_.appends.size(), 1u);
}

TEST_F(FileAppLogTest, RepeatedErrorsAreFoldedWithACount) {
  log_.failure("app", "boom");
  loop_.advance(4s);
  log_.failure("app", "boom");
  loop_.advance(4s);
  log_.failure("app", "boom");
  loop_.advance(23s);  // 31 s after the first
  log_.failure("app", "boom");
  EXPECT_EQ(fs_.readFile(file()), "[2025-03-01 09:45:12] ERROR app     uncaught  err=boom\n"
                                  "[2025-03-01 09:45:43] ERROR app     uncaught  err=boom"
                                  "  [+2 identical since the last copy]\n");
}

TEST(ErrorBurstFilter, Sequences) {
  struct Step {
    Duration after;  // since the previous step
    std::string body;
    std::optional<std::string> admitted;
  };
  struct Case {
    std::string name;
    std::vector<Step> steps;
  };
  const std::string dropped2 = "  [+2 identical since the last copy]";
  const Case cases[] = {
      {"copies within the window are counted",
       {{0s, "E", "E"}, {5s, "E", {}}, {5s, "E", {}}, {21s, "E", "E" + dropped2}, {1s, "E", {}}}},
      {"exactly 30 s after the last written copy is written again", {{0s, "E", "E"}, {30s, "E", "E"}}},
      {"the window runs from the last written copy",
       {{0s, "E", "E"}, {20s, "E", {}}, {20s, "E", "E  [+1 identical since the last copy]"}, {20s, "E", {}}}},
      {"only the first line decides", {{0s, "E\nat a", "E\nat a"}, {1s, "E\nat b", {}}}},
      {"different errors pass", {{0s, "A", "A"}, {0s, "B", "B"}, {0s, "A", {}}}},
      {"the first 200 characters decide",
       {{0s, std::string(200, 'x') + "1", std::string(200, 'x') + "1"}, {1s, std::string(200, 'x') + "2", {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    ErrorBurstFilter filter(clock);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      clock.advance(c.steps[i].after);
      EXPECT_EQ(filter.admit(c.steps[i].body), c.steps[i].admitted);
    }
  }
}

TEST(ErrorBurstFilter, ForgetsEverythingPast256Signatures) {
  FakeClock clock;
  ErrorBurstFilter filter(clock);
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(filter.admit("E" + std::to_string(i)));
  EXPECT_FALSE(filter.admit("E0"));
  EXPECT_TRUE(filter.admit("new"));  // empties the map first
  EXPECT_TRUE(filter.admit("E0"));
}

TEST(ErrorBurstFilter, AWallClockSetBackDoesNotSilenceErrors) {
  FakeClock clock;
  ErrorBurstFilter filter(clock);
  ASSERT_TRUE(filter.admit("E"));
  clock.setWall(clock.wallNow() - std::chrono::hours(1));
  clock.advance(30s);
  EXPECT_TRUE(filter.admit("E"));
}

}  // namespace
}  // namespace corvane
