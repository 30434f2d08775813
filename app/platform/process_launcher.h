// Child processes through one seam: started directly (posix_spawn, no shell,
// arguments as a vector), output read on background threads and handed to
// the UI loop line by line, input written in order, stopped by terminate
// then kill.
//
//   auto child = ProcessLauncher::system().start({"/usr/bin/git", {"status"}});
//   while (auto line = co_await child->stdoutLines().next()) { ... }
//   int code = co_await child->exitCode();
//
// Tests inject their own launcher (or a fake ChildProcess) instead.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/platform/failure.h"
#include "ui/foundation/future.h"

namespace corvane {

// A program that could not be started, or a run that failed as a whole.
class ProcessFailure : public Failure {
 public:
  ProcessFailure(std::string executable, std::vector<std::string> arguments, const std::string& message,
                 std::optional<int> exitCode = std::nullopt)
      : Failure(message),
        executable_(std::move(executable)),
        arguments_(std::move(arguments)),
        exitCode_(exitCode) {}
  const std::string& executable() const { return executable_; }
  const std::vector<std::string>& arguments() const { return arguments_; }
  // The exit code when the program ran and failed; none when it never ran.
  std::optional<int> exitCode() const { return exitCode_; }

 private:
  std::string executable_;
  std::vector<std::string> arguments_;
  std::optional<int> exitCode_;
};

struct ProcessCommand {
  // An absolute path, or a bare name looked up along the absolute entries of
  // the child's PATH (never the current folder).
  std::string executable;
  std::vector<std::string> arguments;
  // Laid over this process's environment, or the child's whole environment
  // when `inheritEnvironment` is false.
  std::map<std::string, std::string> environment{};
  std::optional<std::string> workingDirectory{};
  bool inheritEnvironment = true;
};

struct ProcessResult {
  int exitCode = 0;
  std::string stdoutText;
  std::string stderrText;
};

// The lines of one output stream, delivered on the UI loop in order, without
// their line ending (LF or CR LF). Bytes are passed on as read; decoding is
// the reader's choice. UI thread only.
class LineQueue {
 public:
  // The next line, or none once the stream has ended. One caller at a time.
  Future<std::optional<std::string>> next();
  // Drops buffered and later lines; next() then answers the end at once.
  void discard();
  // True once the stream has ended and every line has been taken.
  bool ended() const { return ended_ && lines_.empty(); }
  // True once the stream has ended (lines may still be buffered).
  bool closed() const { return ended_; }

  // Producer side.
  void push(std::string line);
  void finish();

 private:
  std::deque<std::string> lines_;
  bool ended_ = false;
  bool discarded_ = false;
  std::optional<Completer<std::optional<std::string>>> waiting_;
};

// A started child process. UI thread only. Dropping the handle does not stop
// the process.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  virtual LineQueue& stdoutLines() = 0;
  virtual LineQueue& stderrLines() = 0;
  // The exit code, or minus the signal number when a signal ended it.
  virtual Future<int> exitCode() = 0;
  // Queues bytes for the child's input, written in call order.
  virtual void writeInput(std::string data) = 0;
  // Completes once everything queued is written and the input is closed.
  virtual Future<void> closeInput() = 0;
  // Sends the termination signal (15); false when the child has exited.
  virtual bool terminate() = 0;
  // Kills the child forcibly; false when it has exited.
  virtual bool kill() = 0;
  virtual bool hasExited() const = 0;
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts the program (UI thread: its output is handed to the current
  // loop); throws ProcessFailure when it cannot be started.
  virtual std::shared_ptr<ChildProcess> start(const ProcessCommand& command) = 0;

  // Runs to completion: both outputs (invalid UTF-8 replaced by U+FFFD) and
  // the exit code. With a time-out the child is terminated, then killed 1 s
  // later if still running, and the run fails with TimeoutError.
  Future<ProcessResult> run(ProcessCommand command, std::optional<Duration> timeout = std::nullopt);

  // Processes of this computer.
  static ProcessLauncher& system();
};

// Ends a child: the termination signal, then a forced kill when it has not
// exited within `grace` (on the current loop's clock). Completes at its exit.
Future<int> stopChild(std::shared_ptr<ChildProcess> child, Duration grace = std::chrono::seconds(1));

// Collects a stream's lines, each ended by LF, as UTF-8 with invalid
// sequences replaced by U+FFFD.
Future<std::string> readAllLines(LineQueue& lines);

// UTF-8 helpers for tool output.
bool isValidUtf8(std::string_view bytes);
std::string replaceInvalidUtf8(std::string_view bytes);

// The executable a bare name resolves to along `pathValue` (entries split at
// ':'; empty and relative entries skipped); none when nothing matches.
std::optional<std::string> findOnSearchPath(const std::string& name, const std::string& pathValue);

}  // namespace corvane
