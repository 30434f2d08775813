#include "app/core/cli_run_logger.h"

namespace corvane {

namespace {

std::shared_ptr<CliRunLogger>& slot() {
  static std::shared_ptr<CliRunLogger> current = std::make_shared<PassThroughCliRunLogger>();
  return current;
}

}  // namespace

Future<ProcessResult> PassThroughCliRunLogger::logProcessRun(std::string,
                                                              std::function<Future<ProcessResult>()> action) {
  try {
    return action();
  } catch (...) {
    return Future<ProcessResult>::failedWith(std::current_exception());
  }
}

Future<std::shared_ptr<ChildProcess>> PassThroughCliRunLogger::logProcessStart(
    std::string, std::function<std::shared_ptr<ChildProcess>()> action) {
  try {
    return Future<std::shared_ptr<ChildProcess>>::ready(action());
  } catch (...) {
    return Future<std::shared_ptr<ChildProcess>>::failedWith(std::current_exception());
  }
}

CliRunLogger& cliRunLogger() { return *slot(); }

std::shared_ptr<CliRunLogger> setCliRunLogger(std::shared_ptr<CliRunLogger> t) {
  auto previous = slot();
  slot() = t ? std::move(t) : std::make_shared<PassThroughCliRunLogger>();
  return previous;
}

}  // namespace corvane
