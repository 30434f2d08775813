#include "app/platform/process_launcher.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include "app/platform/fake_process_launcher.h"
#include "app/platform/file_system.h"
#include "ui/foundation/async.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

template <class T>
T waitFor(FakeLoop& loop, Future<T> f) {
  EXPECT_TRUE(loop.runUntil([&] { return f.isComplete(); }));
  return f.value();
}

ProcessLauncher& real() { return ProcessLauncher::system(); }

TEST(ProcessLauncher, ArgumentsReachTheProgramAsGivenWithoutAShell) {
  FakeLoop loop;
  auto r = waitFor(loop, real().run({"/usr/bin/printf", {"%s|", "a b", "$HOME", "*;echo x"}}));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.stdoutText, "a b|$HOME|*;echo x|\n");
}

TEST(ProcessLauncher, EnvironmentIsLaidOverOursAndWorkingFolderApplies) {
  FakeLoop loop;
  TempDir dir;
  ::setenv("CORVANE_LAUNCHER_TEST_BASE", "kept", 1);
  ProcessCommand command{"/usr/bin/env", {}, {{"CORVANE_LAUNCHER_TEST_EXTRA", "added"}}, std::nullopt};
  auto env = waitFor(loop, real().run(command)).stdoutText;
  EXPECT_NE(env.find("CORVANE_LAUNCHER_TEST_BASE=kept\n"), std::string::npos);
  EXPECT_NE(env.find("CORVANE_LAUNCHER_TEST_EXTRA=added\n"), std::string::npos);
  auto pwd = waitFor(loop, real().run({"/bin/pwd", {}, {}, dir.path()}));
  EXPECT_EQ(pwd.stdoutText, dir.path() + "\n");
}

TEST(ProcessLauncher, OnlyTheStandardStreamsAreInherited) {
  FakeLoop loop;
  int stray = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(stray, 0);
  ASSERT_EQ(::dup2(stray, 100), 100);
  auto r = waitFor(loop, real().run({"/bin/ls", {"/proc/self/fd"}}));
  ::close(100);
  ::close(stray);
  EXPECT_EQ(r.stdoutText.find("100\n"), std::string::npos) << r.stdoutText;
  EXPECT_NE(r.stdoutText.find("2\n"), std::string::npos);
}

TEST(ProcessLauncher, InputIsWrittenInOrderAndClosed) {
  FakeLoop loop;
  auto child = real().start({"/bin/cat", {}});
  child->writeInput("first\n");
  child->writeInput("second\r\nthird");
  waitFor(loop, child->closeInput());
  std::vector<std::string> lines;
  for (;;) {
    auto line = waitFor(loop, child->stdoutLines().next());
    if (!line) break;
    lines.push_back(*line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(waitFor(loop, child->exitCode()), 0);
}

TEST(ProcessLauncher, StoppedChildReportsItsSignalEvenWhenWeBlockIt) {
  FakeLoop loop;
  // The application blocks its stop signals; children must not inherit that.
  sigset_t term, old;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, &old);
  auto child = real().start({"/bin/sleep", {"30"}});
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  EXPECT_TRUE(child->terminate());
  EXPECT_EQ(waitFor(loop, child->exitCode()), -SIGTERM);
  EXPECT_TRUE(child->hasExited());
  EXPECT_FALSE(child->kill());
}

TEST(ProcessLauncher, UnstartableProgramsFail) {
  FakeLoop loop;
  TempDir dir;
  std::string local = dir / "tool";
  LocalFileSystem::instance().writeFile(local, "#!/bin/sh\n");
  LocalFileSystem::instance().setMode(local, 0700);
  struct Case {
    const char* name;
    ProcessCommand command;
  } cases[] = {
      {"missing absolute path", {"/nonexistent/tool", {}}},
      {"relative path", {"./tool", {}}},
      // A bare name never resolves through the current or a relative folder.
      {"bare name only in the current folder", {"tool", {}, {{"PATH", ".:relative:"}}, dir.path()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(real().start(c.command), ProcessFailure);
  }
}

TEST(ProcessLauncher, SearchPathTakesOnlyAbsoluteEntriesInOrder) {
  TempDir a, b;
  auto& fs = LocalFileSystem::instance();
  fs.writeFile(a / "tool", "");  // not executable
  fs.writeFile(b / "tool", "");
  fs.setMode(b / "tool", 0700);
  fs.createDirectories(a / "dir");
  struct Case {
    std::string name;
    std::string path;
    std::optional<std::string> expected;
  } cases[] = {
      {"first executable match", "relative:" + a.path() + "::" + b.path(), b / "tool"},
      {"directory is not a program", a.path(), std::nullopt},
      {"empty path", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(findOnSearchPath(c.name == "directory is not a program" ? "dir" : "tool", c.path), c.expected);
  }
}

TEST(ProcessLauncher, RunThatOutlivesItsTimeoutIsTerminatedThenKilled) {
  FakeLoop loop;
  struct Case {
    const char* name;
    bool exitsOnTerminate;
    int kills;
  } cases[] = {{"exits on terminate", true, 0}, {"ignores terminate", false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProcessLauncher launcher;
    launcher.script = [&](const ProcessCommand&) { return FakeChild::running(c.exitsOnTerminate); };
    auto run = launcher.run({"/bin/tool", {}}, 30s);
    loop.advance(29s);
    EXPECT_FALSE(run.isComplete());
    loop.advance(1s);
    ASSERT_TRUE(run.hasError());
    EXPECT_THROW(std::rethrow_exception(run.error()), TimeoutError);
    auto& child = *launcher.children[0];
    EXPECT_EQ(child.terminations, 1);
    EXPECT_TRUE(child.inputClosed);
    loop.advance(1s);
    EXPECT_EQ(child.kills, c.kills);
    EXPECT_TRUE(child.hasExited());
  }
}

TEST(ProcessLauncher, RunDecodesInvalidUtf8WithReplacement) {
  FakeLoop loop;
  FakeProcessLauncher launcher;
  launcher.script = [](const ProcessCommand&) { return FakeChild::finished(3, {"ok \xff", "line"}, {"bad \xc3"}); };
  auto r = waitFor(loop, launcher.run({"/bin/tool", {}}));
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.stdoutText, "ok \xEF\xBF\xBD\nline\n");
  EXPECT_EQ(r.stderrText, "bad \xEF\xBF\xBD\n");
}

TEST(Utf8, ValidityAndReplacement) {
  struct Case {
    std::string in;
    bool valid;
    std::string replaced;
  } cases[] = {
      {"plain", true, "plain"},
      {"caf\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x98\x80", true, "caf\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x98\x80"},
      {"\xc0\xaf", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},      // overlong
      {"\xed\xa0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"end\xe2\x80", false, "end\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short
      // Long ASCII runs are checked eight bytes at a time: faults after them.
      {"0123456789abcdef\xc3\xa9", true, "0123456789abcdef\xc3\xa9"},
      {"01234567\x80", false, "01234567\xEF\xBF\xBD"},
      {"0123456789abcde\xff", false, "0123456789abcde\xEF\xBF\xBD"},
      {"0123456\xe2\x80\xa6" "89abcdef\xe2\x80", false, "0123456\xe2\x80\xa6" "89abcdef\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(isValidUtf8(c.in), c.valid);
    EXPECT_EQ(replaceInvalidUtf8(c.in), c.replaced);
  }
}

}  // namespace
}  // namespace corvane
