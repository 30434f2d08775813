#include "app/logging/cli_log.h"

#include <gtest/gtest.h>

#include "app/logging/cli_run_record.h"
#include "app/logging/log_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using testing::utcTime;

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string numbered(const std::string& prefix, int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += prefix + std::to_string(i) + "\n";
  return out;
}

class CliLogTest : public ::testing::Test {
 protected:
  CliLogTest() { previous_ = setCliLog(std::make_shared<FileCliLog>(file_)); }
  ~CliLogTest() override { setCliLog(previous_); }

  std::vector<std::string> lines() const {
    return splitLines(LocalFileSystem::instance().readFile(tmp_ / "logs/cli-20250301.log").value_or(""));
  }

  testing::PinUtc utc_;
  TempDir tmp_;
  FakeLoop loop_{utcTime(2025, 3, 1, 9, 45, 12)};
  std::shared_ptr<DailyLogFile> file_ = std::make_shared<DailyLogFile>(tmp_ / "logs", "cli", loop_);
  std::shared_ptr<CliLog> previous_;
};

TEST_F(CliLogTest, LineFormat) {
  auto first = cliLog().begin("corvane auth status");
  first->output("signed in", false);
  first->output("warning: slow", true);
  loop_.advance(75s);
  first->end(75s, {.exitCode = 2});
  first->end(1s, {.exitCode = 0});
  first->output("late", false);
  auto second = cliLog().begin("corvane login");
  second->end(3500ms, {.error = "not found"});
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "[09:45:12] #1 $ corvane auth status",
                         "[09:45:12] #1 | signed in",
                         "[09:45:12] #1 ! warning: slow",
                         "[09:46:27] #1 ← done exit=2 (1m15s)",
                         "[09:46:27] #2 $ corvane login",
                         "[09:46:27] #2 ← done (3s) error: not found",
                     }));
}

TEST_F(CliLogTest, OutputExcerpt) {
  struct Case {
    std::string name;
    std::string out, err;
    std::vector<std::string> expected;  // after the start line, before the end line
  };
  auto expect = [](const std::string& mark, int from, int to, const std::string& prefix) {
    std::vector<std::string> v;
    for (int i = from; i <= to; ++i) v.push_back("[09:45:12] #1 " + mark + " " + prefix + std::to_string(i));
    return v;
  };
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"45 output lines: 40 and the rest counted, no error output", numbered("o", 1, 45), numbered("e", 1, 3),
       join(expect("|", 1, 40, "o"), {"[09:45:12] #1 | … 5 more lines not kept"})},
      {"the error output gets the budget left", numbered("o", 1, 10), numbered("e", 1, 50),
       join(join(expect("|", 1, 10, "o"), expect("!", 1, 30, "e")), {"[09:45:12] #1 ! … 20 more lines not kept"})},
      {"blank lines are neither written nor counted", "\n  \no1\r\n\t\r\ro2\r", "",
       {"[09:45:12] #1 | o1", "[09:45:12] #1 | o2"}},
      {"long lines are cut to 500 characters", std::string(600, 'x'), "",
       {"[09:45:12] #1 | " + std::string(500, 'x') + "…"}},
      {"output is redacted", "token=abcdef123 ok", "", {"[09:45:12] #1 | token=<redacted> ok"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto file = std::make_shared<DailyLogFile>(dir / "logs", "cli", loop_);
    FileCliLog log(file);
    auto entry = log.begin("t");
    writeProcessOutput(*entry, {0, c.out, c.err});
    auto written = splitLines(LocalFileSystem::instance().readFile(dir / "logs/cli-20250301.log").value_or(""));
    ASSERT_FALSE(written.empty());
    written.erase(written.begin());
    EXPECT_EQ(written, c.expected);
  }
}

TEST_F(CliLogTest, RunIsLoggedWithItsRedactedCommandLineAndEnd) {
  Completer<ProcessResult> done;
  Future<ProcessResult> run =
      logProcessRun("corvane link connect --password=hunter22 --token abc", [&] { return done.future(); });
  loop_.advance(75s);
  done.complete(ProcessResult{2, "linked\n", ""});
  loop_.runUntilIdle();
  ASSERT_TRUE(run.isComplete());
  EXPECT_EQ(run.value().exitCode, 2);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "[09:45:12] #1 $ corvane link connect --password=<redacted> --token <redacted>",
                         "[09:46:27] #1 | linked",
                         "[09:46:27] #1 ← done exit=2 (1m15s)",
                     }));
}

TEST_F(CliLogTest, FailedRunIsLoggedAndPassedOn) {
  Future<ProcessResult> run = logProcessRun("corvane auth status", []() -> Future<ProcessResult> {
    throw std::runtime_error("corvane not found");
  });
  loop_.runUntilIdle();
  ASSERT_TRUE(run.hasError());
  EXPECT_EQ(describeException(run.error()), "corvane not found");
  EXPECT_EQ(lines().back(), "[09:45:12] #1 ← done (0s) error: corvane not found");
}

struct FakeProcess {
  Completer<int> exit;
  Future<int> exitCode() { return exit.future(); }
};

TEST_F(CliLogTest, StartedProcessIsGivenAtOnceAndItsExitLoggedLater) {
  auto process = std::make_shared<FakeProcess>();
  auto started = logProcessStart<FakeProcess>("corvane pair", [&] { return Future<std::shared_ptr<FakeProcess>>::ready(process); });
  loop_.runUntilIdle();
  ASSERT_TRUE(started.isComplete());
  EXPECT_EQ(lines().size(), 1u);
  loop_.advance(5s);
  process->exit.complete(0);
  loop_.runUntilIdle();
  EXPECT_EQ(lines().back(), "[09:45:17] #1 ← done exit=0 (5s)");

  auto failing = logProcessStart<FakeProcess>("corvane pair", [] {
    return Future<std::shared_ptr<FakeProcess>>::failed(std::runtime_error("spawn failed"));
  });
  loop_.runUntilIdle();
  EXPECT_TRUE(failing.hasError());
  failing.ignore();
  EXPECT_EQ(lines().back(), "[09:45:17] #2 ← done (0s) error: spawn failed");
}

TEST(NoopCliLog, DropsEverything) {
  NoopCliLog log;
  auto entry = log.begin("x");
  entry->output("y", false);
  entry->end(1s);
  EXPECT_EQ(log.begin("z"), entry);
}

}  // namespace
}  // namespace corvane
