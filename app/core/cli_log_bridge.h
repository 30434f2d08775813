// Connects the command-line tool runner to the logs: the tool log records
// every run and start, and the log export runs through the runner.
//
//   installCliRunLogger();                       // after installFileLogs
//   LogExportResult r = co_await exportLogs(runner);
#pragma once

#include "app/core/cli_run_logger.h"
#include "app/core/corvane_cli_runner.h"
#include "app/logging/log_export.h"

namespace corvane {

// Writes each run of the tool to `cliLog()` (redacted command line, output
// excerpt, end).
class FileCliRunLogger final : public CliRunLogger {
 public:
  Future<ProcessResult> logProcessRun(std::string commandLine,
                                      std::function<Future<ProcessResult>()> action) override;
  Future<std::shared_ptr<ChildProcess>> logProcessStart(
      std::string commandLine, std::function<std::shared_ptr<ChildProcess>()> action) override;
};

// Installs FileCliRunLogger as the global run logger.
void installCliRunLogger();

// The runner as the log export's way of running the tool.
CliToolRun cliToolRunOf(const CorvaneCliRunner& runner);

// Flushes the application log and packs the logs through the tool. Never
// fails: every failure comes back as `error`.
Future<LogExportResult> exportLogs(const CorvaneCliRunner& runner);

}  // namespace corvane
