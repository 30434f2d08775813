#include "app/state/app_state_provider.h"

#ifdef _WIN32
#include <cstdlib>
#else
#include <unistd.h>
#endif

#include "app/auth/cli_login.h"
#include "app/core/home_dir.h"
#include "app/platform/file_system.h"
#include "app/platform/process_launcher.h"
#include "app/ws/cli_runner.h"
#include "app/ws/daemon_records.h"
#include "app/ws/local_daemon_transport.h"
#include "app/state/machines_state.h"

namespace corvane {

namespace {

// Everything the desktop state object refers to, kept together.
struct DesktopServices {
  explicit DesktopServices(LocalKeyValueStore& doc)
      : document(doc),
        configStore(doc),
        authSession(doc, makePlatformSecureStore()),
        paneLayout(doc),
        cli(std::make_shared<CliLogin>(runner)),
        tool(runner) {}
  LocalKeyValueStore& document;
  ConfigStore configStore;
  AuthSession authSession;
  PaneLayoutStore paneLayout;
  CorvaneCliRunner runner;
  std::shared_ptr<CliLogin> cli;
  RunnerCliTool tool;
  std::shared_ptr<AppNotifier> app;
};

bool isDirectory(const std::string& path) { return LocalFileSystem::instance().isDirectory(path); }
bool isFile(const std::string& path) { return LocalFileSystem::instance().isFile(path); }

// Hands a sign-in page to the desktop's opener; true once it started.
Future<bool> openInBrowser(const std::string& url) {
  try {
    auto child = ProcessLauncher::system().start(ProcessCommand{.executable = "xdg-open", .arguments = {url}});
    return Future<bool>::ready(child != nullptr);
  } catch (const std::exception&) {
    return Future<bool>::ready(false);
  }
}

// This computer's host name, none when it cannot be read.
std::optional<std::string> localHostName() {
#ifdef _WIN32
  const char* name = std::getenv("COMPUTERNAME");
  if (!name || !*name) return std::nullopt;
  return std::string(name);
#else
  char buffer[256] = {};
  if (gethostname(buffer, sizeof buffer - 1) != 0 || !buffer[0]) return std::nullopt;
  return std::string(buffer);
#endif
}

}  // namespace

std::shared_ptr<AppNotifier> makeDesktopAppState(DesktopStateOptions options) {
  LocalKeyValueStore& doc = options.document ? *options.document : CorvaneFileStore::shared();
  auto services = std::make_shared<DesktopServices>(doc);
  const Environment& env = Environment::process();
  auto transport = LocalDaemonTransport::detect(kLocalServiceUrl, env);
  LocalCliDiscoveryDeps discoveryDeps;
  discoveryDeps.identity = std::make_shared<LocalMachineIdentity>(env);
  discoveryDeps.transport = transport;
  discoveryDeps.spawn = [s = services.get()] { return runCorvaneStart(s->tool); };
  auto discovery = std::make_shared<LocalCliDiscovery>(std::move(discoveryDeps));

  const std::optional<std::string> home = maybeHomeDir(env);
  AppNotifierDeps deps;
  deps.signIn = services->cli;
  deps.signInWaiting = &services->cli->waiting();
  MachinesStateDeps machinesDeps;
  machinesDeps.daemon = std::make_shared<DiscoveryLocalDaemon>(discovery);
  machinesDeps.hostName = localHostName;
  deps.machines = std::make_unique<MachinesState>(std::move(machinesDeps));
  deps.makeApi = [transport](const AppConfig& config) {
    return std::make_unique<ApiClient>(nullptr, config, transport);
  };
  deps.openSignInPage = openInBrowser;
  deps.cliInstalledBefore = [home] { return !home || isDirectory(*home + "/.corvane/cli"); };
  deps.keptSignInFileExists = [home] { return home && isFile(*home + "/.corvane/auth/session.json"); };
  deps.speedMark = std::move(options.speedMark);
  services->app = std::make_shared<AppNotifier>(services->authSession, services->configStore, services->paneLayout,
                                                [] { return true; }, std::move(deps));
  // The object keeps its services alive.
  return std::shared_ptr<AppNotifier>(services, services->app.get());
}

const ui::SharedObject<AppNotifier> appStateProvider{[](ui::StateScopeContainer&) {
  std::shared_ptr<AppNotifier> app = makeDesktopAppState();
  app->bootstrap().ignore();
  return app;
}};

}  // namespace corvane
