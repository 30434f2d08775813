// corvane-desktop: runs the start-up steps on the UI loop and keeps running
// until Ctrl-C (or SIGTERM), then flushes the logs durably and exits.
// There is no window yet: the steps that exist run headless.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <thread>

#include "app/core/cli_log_bridge.h"
#include "app/core/corvane_file_store.h"
#include "app/core/process_facts.h"
#include "app/logging/app_log.h"
#include "app/logging/install_file_logs.h"
#include "app/settings/config_store.h"
#include "ui/foundation/async.h"
#include "ui/foundation/real_loop.h"

namespace corvane {
namespace {

// Blocks the stop signals in every thread and hands them to the loop.
std::thread watchStopSignals(LoopPoster poster, RealLoop& loop) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  return std::thread([set, poster, &loop] {
    int sig = 0;
    sigwait(&set, &sig);
    poster.post([] { appLog().info("app", "stop requested"); });
    loop.stop();
  });
}

Future<void> startUp(Loop& loop, ConfigStore& config) {
  co_await NativeWebViewRuntime::initialize();
  const std::string stateFolder = CorvaneFileStore::defaultDirectoryPath();
  installFileLogs(stateFolder, loop);
  installCrashLog(stateFolder, kUnderTest(), loop);
  installCliRunLogger();
  appLog().info("app", "launched");
  try {
    AppConfig loaded = co_await withTimeout(config.load(), 5s);
    appLog().info("config", "loaded environment=" + loaded.ombrixEnv);
  } catch (const std::exception& e) {
    appLog().warn("config", "load failed; using defaults", std::string(e.what()));
  }
}

}  // namespace
}  // namespace corvane

int main(int /*argc*/, char** /*argv*/) {
  using namespace corvane;
  RealLoop loop;
  std::thread signals = watchStopSignals(loop.poster(), loop);
  ConfigStore config(CorvaneFileStore::shared());
  Future<void> started = startUp(loop, config);
  std::printf("corvane-desktop running headless; Ctrl-C to quit\n");
  std::fflush(stdout);
  loop.run();
  flushAppLog(true);
  signals.join();
  return started.hasError() ? 1 : 0;
}
