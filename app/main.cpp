// corvane-desktop: opens the window and runs the start-up sequence on the UI
// loop until the window closes, or until Ctrl-C (or SIGTERM) asks the
// application to exit and it agrees; then flushes the logs durably.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/bootstrap/corvane_widgets_binding.h"
#include "app/logging/speed_marks.h"
#include "app/bootstrap/window_setup.h"
#include "app/core/process_facts.h"
#include "app/core/system_services.h"
#include "app/logging/app_log.h"
#include "app/notify/windows_status_tray.h"
#include "app/start_corvane.h"
#include "ui/qt/qt_native_runner.h"
#include "ui/qt/qt_program.h"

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

// Asks every observer (the root shell flushes the pane layout and the log)
// and quits once they agree.
Future<void> exitWhenAgreed(ui::QtProgram& program) {
  auto asking = program.binding().handleRequestAppExit();
  ui::AppExitResponse answer = ui::AppExitResponse::exit;
  try {
    answer = co_await asking;
  } catch (const std::exception& e) {
    appLog().warn("app", "exit request failed", std::string(e.what()));
  }
  if (answer == ui::AppExitResponse::exit) program.quit();
}

// The runner's side of the native channels, in this process on Linux, and
// the application's tray side over it; `links` are the corvane:// links of
// the command line. The runner lasts as long as the
// process: the binding it answers for goes only at exit. Its tray starts
// once the first frame is on the screen.
ui::QtNativeRunner* installNativeChannels(ui::QtProgram& p, std::vector<std::string> links) {
  auto* runner = new ui::QtNativeRunner(p.binding().messenger(),
                                        {.showWindow = [&p] { revealWindow(p.windowControl()).ignore(); },
                                         .quit = [&p] { exitWhenAgreed(p).ignore(); },
                                         .deferTray = true});
  runner->openLinks(links);
  browserOpener() = [&p](std::string url) { return p.urlLauncher().openUrl(std::move(url)); };
  fileRevealer() = [&p](std::string path) { return p.urlLauncher().revealFile(std::move(path)); };
  WindowsStatusTray& tray = windowsStatusTray();
  tray.setRevealWindow([&p] { return revealWindow(p.windowControl()); });
  if (!kUnderTest()) tray.install();
  // Closing the window while the tray icon shows only hides it.
  p.onCloseRequested = [runner] { return runner->hideOnClose(); };
  return runner;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  using namespace corvane;
  blockStopSignals();
  // Taken before Qt removes its own arguments from argv.
  const std::vector<std::string> links(argv + 1, argv + argc);
  Future<void> started;
  Completer<void> firstFrameShown;
  std::thread signals;
  int code = ui::runQtProgram(argc, argv, [] { return std::make_unique<CorvaneWidgetsBinding>(); },
                              [&](ui::QtProgram& p) {
                                signals = watchStopSignals(p.loop().poster(), [&p] { exitWhenAgreed(p).ignore(); });
                                ui::QtNativeRunner* runner = installNativeChannels(p, links);
                                ui::desktopWindowControl() = &p.windowControl();
                                p.onFirstFramePresented = [&p, runner, &firstFrameShown] {
                                  std::printf("corvane-desktop: first frame shown\n");
                                  std::fflush(stdout);
                                  firstFrameShown.complete();
                                  p.loop().post([runner] { runner->startTray(); });
                                };
                                StartOptions options;
                                options.firstFramePresented = firstFrameShown.future();
                                options.configureWindow = [&p] {
                                  return configureDesktopWindow(p.windowControl(),
                                                                [](const std::string& s) { SpeedMarks::launch(s); });
                                };
                                started = startCorvane(p.binding(), std::move(options));
                              });
  flushAppLog(true);
  if (signals.joinable()) {
    pthread_kill(signals.native_handle(), SIGTERM);  // ends its wait when the window closed first
    signals.join();
  }
  return code != 0 || started.hasError() ? 1 : 0;
}
