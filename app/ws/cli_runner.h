// The least of the `corvane` command-line tool runner that daemon
// supervision needs: run the tool with arguments and get its result.
// The full runner (time-outs, transcript) lives with the tool clients.
//
//   ProcessResult r = co_await runner.run({"start"});
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "ui/foundation/future.h"

namespace corvane {

struct ProcessResult {
  int exitCode = 0;
  std::string out;
  std::string err;
};

class ProcessFailure : public std::runtime_error {
 public:
  ProcessFailure(std::string executable, std::vector<std::string> arguments, const std::string& message, int exitCode)
      : std::runtime_error(message),
        executable_(std::move(executable)),
        arguments_(std::move(arguments)),
        exitCode_(exitCode) {}
  const std::string& executable() const { return executable_; }
  const std::vector<std::string>& arguments() const { return arguments_; }
  int exitCode() const { return exitCode_; }

 private:
  std::string executable_;
  std::vector<std::string> arguments_;
  int exitCode_;
};

class CorvaneCliRunner {
 public:
  virtual ~CorvaneCliRunner() = default;
  virtual Future<ProcessResult> run(std::vector<std::string> arguments) = 0;
};

// Runs `corvane start`; a non-zero exit fails with ProcessFailure whose
// message is the trimmed error output (or standard output when that is
// blank).
Future<void> runCorvaneStart(CorvaneCliRunner& runner);

}  // namespace corvane
