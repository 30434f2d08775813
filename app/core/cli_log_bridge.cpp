#include "app/core/cli_log_bridge.h"

#include "app/logging/cli_transcript.h"

namespace corvane {

namespace {

ProcessRunResult toRunResult(ProcessResult r) {
  return {r.exitCode, std::move(r.stdoutText), std::move(r.stderrText)};
}

ProcessResult toProcessResult(ProcessRunResult r) {
  return {r.exitCode, std::move(r.standardOutput), std::move(r.errorOutput)};
}

Future<ProcessRunResult> runConverted(std::function<Future<ProcessResult>()> action) {
  co_return toRunResult(co_await action());
}

Future<ProcessResult> logRun(std::string commandLine, std::function<Future<ProcessResult>()> action) {
  ProcessRunResult r = co_await corvane::logProcessRun(
      std::move(commandLine), [action = std::move(action)] { return runConverted(action); });
  co_return toProcessResult(std::move(r));
}

Future<std::shared_ptr<ChildProcess>> startNow(std::function<std::shared_ptr<ChildProcess>()> action) {
  co_return action();
}

}  // namespace

Future<ProcessResult> FileCliTranscript::logProcessRun(std::string commandLine,
                                                       std::function<Future<ProcessResult>()> action) {
  return logRun(std::move(commandLine), std::move(action));
}

Future<std::shared_ptr<ChildProcess>> FileCliTranscript::logProcessStart(
    std::string commandLine, std::function<std::shared_ptr<ChildProcess>()> action) {
  return corvane::logProcessStart<ChildProcess>(std::move(commandLine),
                                                [action = std::move(action)] { return startNow(action); });
}

void installCliTranscript() { setCliTranscript(std::make_shared<FileCliTranscript>()); }

CliToolRun cliToolRunOf(const CorvaneCliRunner& runner) {
  return [&runner](std::vector<std::string> args) -> Future<ProcessRunResult> {
    return runConverted([&runner, args = std::move(args)]() mutable { return runner.run(std::move(args)); });
  };
}

Future<LogExportResult> exportLogs(const CorvaneCliRunner& runner) {
  return corvane::exportLogs(cliToolRunOf(runner));
}

}  // namespace corvane
