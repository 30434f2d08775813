// corvane-desktop: runs the start-up steps on the UI loop and keeps running
// until Ctrl-C (or SIGTERM), then flushes the logs durably and exits.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <thread>

#include "app/logging/app_log.h"
#include "ui/foundation/real_loop.h"

namespace {

// Blocks the stop signals in every thread and hands them to the loop.
std::thread watchStopSignals(corvane::LoopPoster poster, corvane::RealLoop& loop) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  return std::thread([set, poster, &loop] {
    int sig = 0;
    sigwait(&set, &sig);
    poster.post([] { corvane::appLog().info("app", "stop requested"); });
    loop.stop();
  });
}

}  // namespace

int main(int /*argc*/, char** /*argv*/) {
  corvane::RealLoop loop;
  std::thread signals = watchStopSignals(loop.poster(), loop);
  corvane::appLog().info("app", "launched");
  std::printf("corvane-desktop running headless; Ctrl-C to quit\n");
  std::fflush(stdout);
  loop.run();
  corvane::flushAppLog(true);
  signals.join();
  return 0;
}
