// What daemon supervision needs of the `corvane` command-line tool: run it
// with arguments and get its result. The application passes its
// CorvaneCliRunner through RunnerCliTool; tests pass a fake.
//
//   co_await runCorvaneStart(RunnerCliTool(cliRunner));
#pragma once

#include <string>
#include <vector>

#include "app/core/corvane_cli_runner.h"
#include "app/platform/process_launcher.h"
#include "ui/foundation/future.h"

namespace corvane {

class CliToolRunner {
 public:
  virtual ~CliToolRunner() = default;
  virtual Future<ProcessResult> run(std::vector<std::string> arguments) = 0;
};

// The application's tool runner (with its time-out and transcript).
class RunnerCliTool final : public CliToolRunner {
 public:
  explicit RunnerCliTool(const CorvaneCliRunner& runner) : runner_(runner) {}
  Future<ProcessResult> run(std::vector<std::string> arguments) override { return runner_.run(std::move(arguments)); }

 private:
  const CorvaneCliRunner& runner_;
};

// Runs `corvane start`; a non-zero exit fails with ProcessFailure whose
// message is the trimmed error output (or standard output when that is
// blank).
Future<void> runCorvaneStart(CliToolRunner& runner);

}  // namespace corvane
