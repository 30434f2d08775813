#include "app/core/cli_transcript.h"

namespace corvane {

namespace {

std::shared_ptr<CliTranscript>& slot() {
  static std::shared_ptr<CliTranscript> current = std::make_shared<PassThroughCliTranscript>();
  return current;
}

}  // namespace

Future<ProcessResult> PassThroughCliTranscript::logProcessRun(std::string,
                                                              std::function<Future<ProcessResult>()> action) {
  try {
    return action();
  } catch (...) {
    return Future<ProcessResult>::failedWith(std::current_exception());
  }
}

Future<std::shared_ptr<ChildProcess>> PassThroughCliTranscript::logProcessStart(
    std::string, std::function<std::shared_ptr<ChildProcess>()> action) {
  try {
    return Future<std::shared_ptr<ChildProcess>>::ready(action());
  } catch (...) {
    return Future<std::shared_ptr<ChildProcess>>::failedWith(std::current_exception());
  }
}

CliTranscript& cliTranscript() { return *slot(); }

std::shared_ptr<CliTranscript> setCliTranscript(std::shared_ptr<CliTranscript> t) {
  auto previous = slot();
  slot() = t ? std::move(t) : std::make_shared<PassThroughCliTranscript>();
  return previous;
}

}  // namespace corvane
