#include "app/core/cli_log_bridge.h"

#include "app/logging/cli_run_record.h"

namespace corvane {

namespace {

Future<std::shared_ptr<ChildProcess>> startNow(std::function<std::shared_ptr<ChildProcess>()> action) {
  co_return action();
}

}  // namespace

Future<ProcessResult> FileCliRunLogger::logProcessRun(std::string commandLine,
                                                       std::function<Future<ProcessResult>()> action) {
  return corvane::logProcessRun(std::move(commandLine), std::move(action));
}

Future<std::shared_ptr<ChildProcess>> FileCliRunLogger::logProcessStart(
    std::string commandLine, std::function<std::shared_ptr<ChildProcess>()> action) {
  return corvane::logProcessStart<ChildProcess>(std::move(commandLine),
                                                [action = std::move(action)] { return startNow(action); });
}

void installCliRunLogger() { setCliRunLogger(std::make_shared<FileCliRunLogger>()); }

CliToolRun cliToolRunOf(const CorvaneCliRunner& runner) {
  return [&runner](std::vector<std::string> args) { return runner.run(std::move(args)); };
}

Future<LogExportResult> exportLogs(const CorvaneCliRunner& runner) {
  return corvane::exportLogs(cliToolRunOf(runner));
}

}  // namespace corvane
