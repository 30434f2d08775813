#include "app/start_corvane.h"

#include "app/app_shell.h"
#include "app/bootstrap/speed_marks.h"
#include "app/bootstrap/started_marker.h"
#include "app/core/cli_log_bridge.h"
#include "app/core/corvane_file_store.h"
#include "app/core/process_facts.h"
#include "app/logging/app_log.h"
#include "app/logging/install_file_logs.h"
#include "app/ws/ws_conn.h"
#include "ui/widgets/state_scope.h"

namespace corvane {

using namespace ui;

namespace {

Future<void> markFirstFrame(Future<void> firstFrame) {
  co_await firstFrame;
  SpeedMarks::launch("first frame");
}

}  // namespace

Future<void> startCorvane(ViewBinding& binding, StartOptions options) {
  SpeedMarks::start();
  co_await NativeWebViewRuntime::initialize();
  rememberAppVersionForSockets();
  const std::string stateFolder =
      options.stateFolder.empty() ? CorvaneFileStore::defaultDirectoryPath() : options.stateFolder;
  installFileLogs(stateFolder);
  installCrashLog(stateFolder, kUnderTest());
  installCliRunLogger();
  appLog().info("app", "launched");
  SpeedMarks::launch("settings loaded");
  if (options.configureWindow) {
    auto configuring = options.configureWindow();
    co_await configuring;
  }
  SpeedMarks::launch("window configured");
  binding.runApp(make<StateScope>({.child = make<CorvaneApp>({})}));
  markFirstFrame(binding.firstFrameRasterized()).ignore();
  const std::string marker = options.startedMarker.empty() ? startedMarkerFile() : options.startedMarker;
  markStartedAfterFirstFrame(binding.firstFrameRasterized(), marker).ignore();
}

}  // namespace corvane
