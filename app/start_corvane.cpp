#include "app/start_corvane.h"

#include "app/app_shell.h"
#include "app/bootstrap/desktop_platform_services.h"
#include "app/logging/speed_marks.h"
#include "app/bootstrap/started_marker.h"
#include "app/core/cli_log_bridge.h"
#include "app/core/corvane_file_store.h"
#include "app/core/home_dir.h"
#include "app/core/process_facts.h"
#include "app/logging/app_log.h"
#include "app/logging/install_file_logs.h"
#include "app/measurement/product_runtime_health.h"
#include "app/shared/appearance_prefs_store.h"
#include "app/shortcuts/app_keymap.h"
#include "app/platform/folder_watcher.h"
#include "app/state/app_state_provider.h"
#include "app/stats/corvane_stats.h"
#include "app/ws/ws_conn.h"
#include "app/terminal/pane/terminal_font_store.h"
#include "app/terminal/pane/terminal_theme.h"
#include "ui/foundation/async.h"
#include "ui/widgets/state_scope.h"

namespace corvane {

using namespace ui;

namespace {

Future<void> markFirstFrame(Future<void> firstFrame) {
  co_await firstFrame;
  SpeedMarks::launch("first frame");
}

// The keymap lives as long as the process. Without a home folder there is
// no file: the defaults apply.
AppKeymap& processKeymap() {
  static InotifyFolderWatcher watcher;
  static std::unique_ptr<KeymapStore> store = [] {
    try {
      return AppKeymap::fileStore(Environment::process(), kHostIsWindows, LocalFileSystem::instance(), watcher);
    } catch (const std::exception& e) {
      appLog().warn("app", "keyboard configuration unavailable", std::string(e.what()));
      return std::unique_ptr<KeymapStore>();
    }
  }();
  static AppKeymap* keymap = new AppKeymap(store.get());
  return *keymap;
}

// Unreadable statistics start from zero.
Future<void> loadStats() {
  try {
    auto loading = corvaneStats().load();
    co_await loading;
  } catch (const std::exception& e) {
    appLog().warn("app", "usage statistics unreadable", std::string(e.what()));
  }
}

// Every load falls back to its defaults by itself.
Future<void> loadPersistedSettings() {
  std::vector<Future<void>> loads;
  loads.push_back(appearancePrefsStore().load());
  setTerminalFontSource(&terminalFontStore());
  loads.push_back(terminalFontStore().load());
  loads.push_back(terminalThemeStore().load());
  loads.push_back(loadStats());
  co_await whenAll(std::move(loads));
}

}  // namespace

Future<void> startCorvane(ViewBinding& binding, StartOptions options) {
  SpeedMarks::start();
  ProductRuntimeHealth::launched();
  co_await NativeWebViewRuntime::initialize();
  rememberAppVersionForSockets();
  const std::string stateFolder =
      options.stateFolder.empty() ? CorvaneFileStore::defaultDirectoryPath() : options.stateFolder;
  installFileLogs(stateFolder);
  installCrashLog(stateFolder, kUnderTest());
  installCliRunLogger();
  appLog().info("app", "launched");
  AppKeymap& keymap = processKeymap();
  {
    std::vector<Future<void>> loading;
    loading.push_back(loadPersistedSettings());
    loading.push_back(keymap.start());
    auto all = whenAll(std::move(loading));
    co_await all;
  }
  SpeedMarks::launch("settings loaded");
  appearancePrefsStore().followSystemBrightness();
  if (options.configureWindow) {
    auto configuring = options.configureWindow();
    co_await configuring;
  }
  SpeedMarks::launch("window configured");
  // The Windows desktop's updater, provisioner, take-over and git set-up;
  // nothing elsewhere.
  setDesktopPlatformServices([](AppNotifierDeps& deps) { addDesktopPlatformServices(deps, {}); });
  binding.runApp(make<StateScope>({.child = make<CorvaneApp>({.keymap = &keymap, .prefs = &appearancePrefsStore(), .stats = &corvaneStats(),
                                                                  .firstFramePresented = options.firstFramePresented})}));
  markFirstFrame(binding.firstFrameRasterized()).ignore();
  const std::string marker = options.startedMarker.empty() ? startedMarkerFile() : options.startedMarker;
  markStartedAfterFirstFrame(binding.firstFrameRasterized(), marker).ignore();
}

}  // namespace corvane
