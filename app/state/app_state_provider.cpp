#include "app/state/app_state_provider.h"

#include "app/auth/cli_login.h"
#include "app/core/home_dir.h"
#include "app/core/system_services.h"
#include "app/platform/file_system.h"
#include "app/ws/cli_runner.h"
#include "app/ws/daemon_records.h"
#include "app/ws/local_daemon_transport.h"
#include "app/state/agents_state.h"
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

std::function<void(AppNotifierDeps&)>& platformServicesHook() {
  static std::function<void(AppNotifierDeps&)> hook;
  return hook;
}

bool isDirectory(const std::string& path) { return LocalFileSystem::instance().isDirectory(path); }
bool isFile(const std::string& path) { return LocalFileSystem::instance().isFile(path); }

}  // namespace

void setDesktopPlatformServices(std::function<void(AppNotifierDeps&)> add) { platformServicesHook() = std::move(add); }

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
  machinesDeps.hostName = localHostnameOrNull;
  auto machines = std::make_unique<MachinesState>(std::move(machinesDeps));
  // The agents state works on the machines' state objects and gets their
  // daemon events; the state object ends it before the machines state.
  AgentsNeighbours neighbours;
  neighbours.deviceEvent = [state = machines.get()](const std::string& machineId, const std::string& type,
                                                    const boost::json::object& payload) {
    state->deviceEvent(machineId, type, payload);
  };
  neighbours.deviceKeysChanged = [state = machines.get()] { state->deviceKeysChanged(); };
  neighbours.wylInstallStatus = [state = machines.get()](const std::string& machineId,
                                                         const boost::json::object& payload) {
    state->applyWylInstallStatus(machineId, payload);
  };
  deps.agents = std::make_unique<AgentsState>(*machines, std::move(neighbours));
  deps.machines = std::move(machines);
  deps.makeApi = [transport](const AppConfig& config) {
    return std::make_unique<ApiClient>(nullptr, config, transport);
  };
  deps.openSignInPage = [](const std::string& url) { return openInBrowser(url); };
  deps.cliInstalledBefore = [home] { return !home || isDirectory(*home + "/.corvane/cli"); };
  deps.keptSignInFileExists = [home] { return home && isFile(*home + "/.corvane/auth/session.json"); };
  deps.speedMark = std::move(options.speedMark);
  deps.measurementFolder = CorvaneFileStore::defaultDirectoryPath();
  deps.swarmViewsFolder = CorvaneFileStore::defaultDirectoryPath() + "/swarm-views";
  deps.userState = &doc;
  deps.notifications = &systemNotifications();
  deps.notificationsOn = &desktopNotificationStore();
  deps.notificationOffered = &notificationOfferStore();
  if (auto& add = options.platformServices ? options.platformServices : platformServicesHook()) add(deps);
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
