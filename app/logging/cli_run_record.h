// Wraps runs and starts of the command-line tool with their record in the
// tool log: the redacted command line, an excerpt of the output (at most 40
// lines, standard output first, lines cut to 500 characters) and the end.
//
//   ProcessResult r = co_await logProcessRun("corvane auth status", [&] { return run(args); });
//   auto p = co_await logProcessStart<Proc>("corvane link connect", [&] { return start(args); });
//
// Loop thread only. Failures reach the caller unchanged after being logged.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/logging/app_log.h"
#include "app/logging/cli_log.h"
#include "app/logging/log_redaction.h"
#include "app/platform/process_launcher.h"
#include "ui/foundation/future.h"

namespace corvane {

Future<ProcessResult> logProcessRun(std::string commandLine,
                                       std::function<Future<ProcessResult>()> run);

// Writes the output excerpt of `result` to `entry`.
void writeProcessOutput(CliLogEntry& entry, const ProcessResult& result);

// `P` is a started process with `Future<int> exitCode()`. Gives the process
// as soon as it has started; its end is logged when it exits. Its output is
// not logged.
template <class P>
Future<std::shared_ptr<P>> logProcessStart(std::string commandLine,
                                           std::function<Future<std::shared_ptr<P>>()> start) {
  std::shared_ptr<CliLogEntry> entry = cliLog().begin(redactSecretsInText(commandLine));
  MonoTime began = Loop::current().now();
  std::shared_ptr<P> process;
  try {
    process = co_await start();
  } catch (...) {
    entry->end(Loop::current().now() - began, {.error = describeException(std::current_exception())});
    throw;
  }
  Future<int> exited = process->exitCode();
  exited.onComplete([exited, entry, began] {
    Duration took = Loop::current().now() - began;
    if (exited.hasError()) {
      entry->end(took, {.error = describeException(exited.error())});
    } else {
      entry->end(took, {.exitCode = exited.value()});
    }
  });
  co_return process;
}

}  // namespace corvane
