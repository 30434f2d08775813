// The seam through which every run of the command-line tool is written to
// the tool log: the runner hands its command line and the action that runs or
// starts the process. Until a file log is installed runs pass through
// unlogged.
//
//   setCliRunLogger(std::make_shared<MyRunLogger>());
//   auto result = co_await cliRunLogger().logProcessRun("corvane auth status", action);
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/platform/process_launcher.h"

namespace corvane {

class CliRunLogger {
 public:
  virtual ~CliRunLogger() = default;
  // Runs `action`, logging the line, the output and how it ended; gives its
  // result or passes its failure on.
  virtual Future<ProcessResult> logProcessRun(std::string commandLine,
                                              std::function<Future<ProcessResult>()> action) = 0;
  // Starts through `action` (which may throw ProcessFailure); gives the
  // process as soon as it has started.
  virtual Future<std::shared_ptr<ChildProcess>> logProcessStart(
      std::string commandLine, std::function<std::shared_ptr<ChildProcess>()> action) = 0;
};

// Logs nothing.
class PassThroughCliRunLogger final : public CliRunLogger {
 public:
  Future<ProcessResult> logProcessRun(std::string, std::function<Future<ProcessResult>()> action) override;
  Future<std::shared_ptr<ChildProcess>> logProcessStart(
      std::string, std::function<std::shared_ptr<ChildProcess>()> action) override;
};

// The global run logger (pass-through until replaced). UI thread only.
CliRunLogger& cliRunLogger();
// Installs `t`; null restores the pass-through. Returns the previous one.
std::shared_ptr<CliRunLogger> setCliRunLogger(std::shared_ptr<CliRunLogger> t);

}  // namespace corvane
