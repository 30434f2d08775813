// corvane-desktop: opens the window and runs the start-up steps on the UI
// loop until the window closes or Ctrl-C (or SIGTERM) arrives, then flushes
// the logs durably and exits. Until the root shell exists, the window shows
// the UI layer's demo screen.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <functional>
#include <thread>

#include "app/bootstrap/corvane_widgets_binding.h"
#include "app/bootstrap/window_setup.h"
#include "app/core/cli_log_bridge.h"
#include "app/core/corvane_file_store.h"
#include "app/core/process_facts.h"
#include "app/logging/app_log.h"
#include "app/logging/install_file_logs.h"
#include "app/settings/config_store.h"
#include "ui/foundation/async.h"
#include "ui/qt/qt_program.h"
#include "ui/testing/demo_screen.h"

namespace corvane {
namespace {

// The stop signals, blocked in every thread (so before Qt starts any) and
// taken by one thread that hands them to the loop.
sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

void blockStopSignals() {
  sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::thread watchStopSignals(LoopPoster poster, std::function<void()> stop) {
  return std::thread([poster, stop] {
    sigset_t set = stopSignals();
    int sig = 0;
    sigwait(&set, &sig);
    poster.post([stop] {
      appLog().info("app", "stop requested");
      stop();
    });
  });
}

Future<void> startUp(Loop& loop, ConfigStore& config, ui::WindowControl& window) {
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
  co_await configureDesktopWindow(window);
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  using namespace corvane;
  blockStopSignals();
  ConfigStore config(CorvaneFileStore::shared());
  ui::DemoScreenModel demo;
  Future<void> started;
  std::thread signals;
  int code = ui::runQtProgram(argc, argv, [] { return std::make_unique<CorvaneWidgetsBinding>(); },
                              [&](ui::QtProgram& p) {
                                signals = watchStopSignals(p.loop().poster(), [&p] { p.quit(); });
                                p.onFirstFramePresented = [] {
                                  std::printf("corvane-desktop: first frame shown\n");
                                  std::fflush(stdout);
                                };
                                started = startUp(p.loop(), config, p.windowControl());
                                p.binding().runApp(ui::demoScreen(demo));
                              });
  flushAppLog(true);
  if (signals.joinable()) {
    pthread_kill(signals.native_handle(), SIGTERM);  // ends its wait when the window closed first
    signals.join();
  }
  return code != 0 || started.hasError() ? 1 : 0;
}
