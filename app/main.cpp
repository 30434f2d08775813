// corvane-desktop: starts the application on the UI loop and keeps running
// until Ctrl-C (or SIGTERM), which asks the application to exit; once it
// agrees the loop stops and the logs are flushed durably.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <thread>

#include "app/bootstrap/corvane_widgets_binding.h"
#include "app/logging/app_log.h"
#include "app/start_corvane.h"
#include "ui/foundation/real_loop.h"

namespace corvane {
namespace {

Future<void> exitWhenAgreed(ui::ViewBinding& binding, RealLoop& loop) {
  auto asking = binding.handleRequestAppExit();
  ui::AppExitResponse answer = ui::AppExitResponse::exit;
  try {
    answer = co_await asking;
  } catch (const std::exception& e) {
    appLog().warn("app", "exit request failed", std::string(e.what()));
  }
  if (answer == ui::AppExitResponse::exit) loop.stop();
}

// Blocks the stop signals in every thread and hands them to the loop.
std::thread watchStopSignals(LoopPoster poster, ui::ViewBinding& binding, RealLoop& loop) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  return std::thread([set, poster, &binding, &loop] {
    int sig = 0;
    sigwait(&set, &sig);
    poster.post([&binding, &loop] {
      appLog().info("app", "stop requested");
      exitWhenAgreed(binding, loop).ignore();
    });
  });
}

}  // namespace
}  // namespace corvane

int main(int /*argc*/, char** /*argv*/) {
  using namespace corvane;
  RealLoop loop;
  CorvaneWidgetsBinding binding;
  binding.initInstances();
  std::thread signals = watchStopSignals(loop.poster(), binding, loop);
  Future<void> started = startCorvane(binding);
  std::printf("corvane-desktop running; Ctrl-C to quit\n");
  std::fflush(stdout);
  loop.run();
  flushAppLog(true);
  signals.join();
  return started.hasError() ? 1 : 0;
}
