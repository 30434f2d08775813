// Test doubles of the state object's neighbours: an in-memory state
// document, a scripted sign-in client, recording families and a fixture
// that builds an AppNotifier on the fake loop.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/auth/secure_store.h"
#include "app/core/memory_store_test_support.h"
#include "app/core/state_error.h"
#include "app/state/app_notifier.h"
#include "ui/foundation/fake_loop.h"

namespace corvane::state_test {

using MemoryStore = test_support::MemoryStore;

// A sign-in client whose answers the test gives.
class ScriptedSignIn final : public PhoneSignInClient {
 public:
  Future<void> login(std::function<void(const std::string&)> onUrl, std::optional<SignInProvider>) override {
    calls.push_back("login");
    active = true;
    onAuthorizeUrl = std::move(onUrl);
    loginDone = Completer<void>();
    return loginDone.future();
  }
  Future<void> loginWithCode(SignInCodeShown onCode, SignInConfirm confirm) override {
    calls.push_back("loginWithCode");
    active = true;
    this->onCode = std::move(onCode);
    onConfirm = std::move(confirm);
    loginDone = Completer<void>();
    return loginDone.future();
  }
  Future<void> loginWithPhone(SignInConfirm confirm, SignInQrShown onQr) override {
    calls.push_back("loginWithPhone");
    active = true;
    this->onQr = std::move(onQr);
    onConfirm = std::move(confirm);
    loginDone = Completer<void>();
    return loginDone.future();
  }
  void cancel() override {
    calls.push_back("cancel");
    if (active && !loginDone.isCompleted()) loginDone.fail(StateErrorLike("Sign-in was cancelled."));
  }
  Future<void> logout() override {
    calls.push_back("logout");
    if (logoutFails) return Future<void>::failed(StateErrorLike("Could not finish signing out. Try again."));
    return readyVoid();
  }
  Future<CliAuthStatus> checkStatus() override {
    calls.push_back("checkStatus");
    if (!statuses.empty()) {
      Future<CliAuthStatus> next = statuses.front();
      statuses.erase(statuses.begin());
      return next;
    }
    return Future<CliAuthStatus>::ready(status);
  }
  int count(const std::string& call) const {
    int n = 0;
    for (const auto& c : calls) n += c == call;
    return n;
  }

  struct StateErrorLike : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  CliAuthStatus status{true, "machine-1"};
  // Answered first, one per call, before `status`.
  std::vector<Future<CliAuthStatus>> statuses;
  bool logoutFails = false;
  bool active = false;
  std::vector<std::string> calls;
  Completer<void> loginDone;
  std::function<void(const std::string&)> onAuthorizeUrl;
  SignInCodeShown onCode;
  SignInQrShown onQr;
  SignInConfirm onConfirm;
};

// Every family call, in order, as "<family>.<operation>".
using CallLog = std::vector<std::string>;

class RecordingMachines final : public MachinesFamily {
 public:
  explicit RecordingMachines(CallLog& log) : log_(log) {}
  void stopRecovery() override { log_.push_back("machines.stopRecovery"); }
  void resetForNewEpoch() override { log_.push_back("machines.resetForNewEpoch"); }
  void clearDeviceNotices() override { log_.push_back("machines.clearDeviceNotices"); }
  void stopRetries() override { log_.push_back("machines.stopRetries"); }
  void stopTimersAndWatches() override { log_.push_back("machines.stopTimersAndWatches"); }
  std::optional<Future<void>> takePoolAndForgetMachines() override {
    log_.push_back("machines.takePoolAndForgetMachines");
    if (!poolOpen) return std::nullopt;
    poolOpen = false;
    return poolClosed.future();
  }
  void stopWakeFollowers() override { log_.push_back("machines.stopWakeFollowers"); }
  void forgetSelections() override { log_.push_back("machines.forgetSelections"); }
  void pauseBackgroundRereads() override { log_.push_back("machines.pauseBackgroundRereads"); }
  void resumeBackgroundRereads() override { log_.push_back("machines.resumeBackgroundRereads"); }
  void returnedToForeground() override { log_.push_back("machines.returnedToForeground"); }
  void ensurePool() override {
    log_.push_back("machines.ensurePool");
    poolOpen = true;
  }
  Future<void> ensureDaemonReady() override {
    log_.push_back("machines.ensureDaemonReady");
    if (daemonFailure) return Future<void>::failed(StateError(*daemonFailure));
    if (holdDaemon) return daemon.future();
    return readyVoid();
  }
  Future<void> refreshMachines() override {
    log_.push_back("machines.refreshMachines");
    if (refreshFailure) return Future<void>::failed(StateError(*refreshFailure));
    return readyVoid();
  }
  std::optional<std::string> localMachineId() const override { return local; }
  const std::vector<Machine>& machines() const override { return machines_; }
  bool hasPool() const override { return poolOpen; }
  Future<std::optional<AccountDevices>> loadAccountDevices() override {
    if (devices) return devices();
    return Future<std::optional<AccountDevices>>::ready(std::nullopt);
  }
  // The account's devices as the test answers them.
  std::function<Future<std::optional<AccountDevices>>()> devices;

  std::optional<std::string> daemonFailure;
  std::optional<std::string> refreshFailure;
  bool holdDaemon = false;
  Completer<void> daemon;
  bool poolOpen = false;
  Completer<void> poolClosed;
  std::optional<std::string> local = "machine-1";

 private:
  CallLog& log_;
  std::vector<Machine> machines_;
};

class RecordingAgents final : public AgentsFamily {
 public:
  explicit RecordingAgents(CallLog& log) : log_(log) {}
  void closeAttachmentSessions() override { log_.push_back("agents.closeAttachmentSessions"); }
  void closeOwnerMemories() override { log_.push_back("agents.closeOwnerMemories"); }
  void disposeOrchestrators() override { log_.push_back("agents.disposeOrchestrators"); }
  void clearPendingOperations() override { log_.push_back("agents.clearPendingOperations"); }
  void stopSyncTimers() override { log_.push_back("agents.stopSyncTimers"); }
  void clearTurnActivity() override { log_.push_back("agents.clearTurnActivity"); }
  void clearSessionStores() override { log_.push_back("agents.clearSessionStores"); }

 private:
  CallLog& log_;
};

class RecordingWorkspace final : public WorkspaceFamily {
 public:
  explicit RecordingWorkspace(CallLog& log) : log_(log) {}
  const std::vector<SwarmTab>& tabs() const override { return inner_.tabs(); }
  const std::string& activeSwarmId() const override { return inner_.activeSwarmId(); }
  Future<void> restorePaneLayout(bool) override {
    log_.push_back("workspace.restorePaneLayout");
    return readyVoid();
  }
  void saveLayout() override { log_.push_back("workspace.saveLayout"); }
  Future<void> flushPaneLayout() override { return flush ? *flush : readyVoid(); }
  std::optional<Future<void>> flush;
  void clearClosedWork() override { log_.push_back("workspace.clearClosedWork"); }
  Future<bool> reseatDesk(std::optional<std::string> from, std::string to) override {
    log_.push_back("workspace.reseatDesk " + from.value_or("-") + "->" + to);
    return Future<bool>::ready(reseatSucceeds);
  }
  void unbindFeatureSwitches() override { log_.push_back("workspace.unbindFeatureSwitches"); }
  void forgetSwarmPictures() override { log_.push_back("workspace.forgetSwarmPictures"); }
  void resetSharedTabControllers() override { log_.push_back("workspace.resetSharedTabControllers"); }
  void dropSharedWork() override { log_.push_back("workspace.dropSharedWork"); }
  Future<void> closeAllPanes() override {
    log_.push_back("workspace.closeAllPanes");
    return panesClosed.future();
  }
  void forgetDrafts() override { log_.push_back("workspace.forgetDrafts"); }
  void startNewTab() override {
    log_.push_back("workspace.startNewTab");
    inner_.startNewTab();
  }
  void forgetAccountNames() override { log_.push_back("workspace.forgetAccountNames"); }
  bool storeTabActive() const override { return storeActive; }
  void showStoreTab() override { log_.push_back("workspace.showStoreTab"); }
  void showDevicesTab() override { log_.push_back("workspace.showDevicesTab"); }

  bool reseatSucceeds = true;
  bool storeActive = false;
  Completer<void> panesClosed;

 private:
  CallLog& log_;
  SingleTabWorkspace inner_;
};

struct Measured {
  std::vector<ProductOutcome> outcomes;
  std::vector<SignInEndReason> reasons;
};

class RecordingMeasurement final : public ProductMeasurementHooks {
 public:
  explicit RecordingMeasurement(Measured& m) : m_(m) {}
  std::function<void(ProductOutcome)> beginSignIn() override {
    return [this](ProductOutcome o) { m_.outcomes.push_back(o); };
  }
  void signInEnded(SignInEndReason r) override { m_.reasons.push_back(r); }

 private:
  Measured& m_;
};

class ScriptedProvisioner final : public EnvironmentProvisioner {
 public:
  explicit ScriptedProvisioner(std::vector<EnvironmentReadiness>& answers, std::vector<bool>& installs)
      : answers_(answers), installs_(installs) {}
  Future<EnvironmentReadiness> ensureReady(ProvisionRequest request) override {
    installs_.push_back(request.install);
    EnvironmentReadiness r = answers_.empty() ? readyReadiness() : answers_.front();
    if (!answers_.empty()) answers_.erase(answers_.begin());
    return Future<EnvironmentReadiness>::ready(r);
  }
  static EnvironmentReadiness readyReadiness() {
    EnvironmentReadiness r;
    for (auto& kv : r.steps) kv.second = EnvironmentStepStatus::ready;
    r.phase = EnvironmentSetupPhase::ready;
    return r;
  }

 private:
  std::vector<EnvironmentReadiness>& answers_;
  std::vector<bool>& installs_;
};

// What the scripted updater's downloads and swaps do.
struct UpdateScript {
  std::function<void(int64_t, int64_t)> progress;
  Completer<std::optional<StagedUpdate>> staged;
  std::vector<std::string> downloaded;
  // The swap: applied, not applied, or the exception it throws.
  bool applies = true;
  std::exception_ptr applyFailure;
};

class ScriptedUpdater final : public DesktopUpdater {
 public:
  ScriptedUpdater(std::function<void(DesktopUpdateCheck)>& periodic, std::vector<DesktopUpdateCheck>& checks,
                  UpdateScript& script)
      : periodic_(periodic), checks_(checks), script_(script) {}
  Future<std::optional<StagedUpdate>> downloadAndStage(UpdateInfo info,
                                                       std::function<void(int64_t, int64_t)> onProgress) override {
    script_.downloaded.push_back(info.version);
    script_.progress = std::move(onProgress);
    return script_.staged.future();
  }
  Future<bool> applyStaged(StagedUpdate, int64_t) override {
    if (script_.applyFailure) return Future<bool>::failedWith(script_.applyFailure);
    return Future<bool>::ready(script_.applies);
  }
  Timer startChecking(std::function<void(DesktopUpdateCheck)> onResult) override {
    periodic_ = std::move(onResult);
    return Loop::current().startPeriodic(300s, [](int64_t) {});
  }
  Future<DesktopUpdateCheck> check() override {
    DesktopUpdateCheck c = checks_.empty() ? DesktopUpdateCheck{} : checks_.front();
    if (!checks_.empty()) checks_.erase(checks_.begin());
    return Future<DesktopUpdateCheck>::ready(c);
  }

 private:
  std::function<void(DesktopUpdateCheck)>& periodic_;
  std::vector<DesktopUpdateCheck>& checks_;
  UpdateScript& script_;
};

// The service as the API client reaches it: each path answers its scripted
// JSON body (a success envelope with null data otherwise).
class ScriptedService final : public HttpTransport {
 public:
  Future<HttpResponse> fetch(const HttpRequest& request) override {
    std::string path = request.url.substr(request.url.find('/', request.url.find("//") + 2));
    seen.push_back(path);
    auto it = replies.find(path);
    std::string body = it == replies.end() ? R"({"success":true,"data":null})" : it->second;
    return Future<HttpResponse>::ready(HttpResponse{status, {{"content-type", "application/json"}}, body});
  }
  int status = 200;
  std::map<std::string, std::string> replies;
  std::vector<std::string> seen;
};

inline CurrentUserProfile profile(std::string id, std::string email = "ada@example.test") {
  return CurrentUserProfile{.id = std::move(id), .name = "Ada", .email = std::move(email)};
}

// An AppNotifier over the doubles above; `configure` may change the deps
// before construction. The secure store is the in-memory one.
struct StateFixture {
  StateFixture() : owned_(std::make_unique<FakeLoop>()), loop(*owned_) {}
  // On a loop someone else owns (a view tester's).
  explicit StateFixture(FakeLoop& external) : loop(external) {}
  StateFixture(const StateFixture&) = delete;
  StateFixture& operator=(const StateFixture&) = delete;

  std::unique_ptr<FakeLoop> owned_;
  FakeLoop& loop;
  MemoryStore document;
  ConfigStore configStore{document};
  AuthSession authSession{document, std::make_shared<MemorySecureStore>()};
  PaneLayoutStore paneLayout{document};
  std::shared_ptr<ScriptedSignIn> signIn = std::make_shared<ScriptedSignIn>();
  CallLog log;
  RecordingMachines* machines = nullptr;
  RecordingWorkspace* workspace = nullptr;
  Measured measured;
  std::vector<EnvironmentReadiness> environment;
  std::vector<bool> installs;
  std::function<void(DesktopUpdateCheck)> periodicUpdate;
  std::vector<DesktopUpdateCheck> updateChecks;
  UpdateScript updates;
  std::vector<int> exits;
  std::vector<std::string> browserOpened;
  bool keptFile = true;
  // False: the command-line tool was never installed here (a first run).
  bool cliInstalledBefore = true;
  bool withUpdater = false;
  // Given: the take-over answers this.
  std::optional<SelfInstallOutcome> selfInstall;
  // Given: the git set-up is started through `gitSetup` (never finishing);
  // each start records how many provisioner runs came before it.
  bool withGitSetup = false;
  std::vector<size_t> gitSetups;
  Completer<void> gitSetup;
  std::vector<AppConfig> apiConfigs;
  std::shared_ptr<ScriptedService> service = std::make_shared<ScriptedService>();
  std::shared_ptr<AppNotifier> app;
  LocalKeyValueStore* userState = nullptr;
  SystemNotifications* notifications = nullptr;
  std::string swarmViewsFolder;
  SuperTabCall swarmCall;

  AppNotifier& make() {
    AppNotifierDeps deps;
    deps.signIn = signIn;
    deps.userState = userState;
    deps.notifications = notifications;
    deps.swarmViewsFolder = swarmViewsFolder;
    deps.swarmCall = swarmCall;
    auto m = std::make_unique<RecordingMachines>(log);
    machines = m.get();
    deps.machines = std::move(m);
    deps.agents = std::make_unique<RecordingAgents>(log);
    auto w = std::make_unique<RecordingWorkspace>(log);
    workspace = w.get();
    workspace->panesClosed.complete();
    machines->poolClosed.complete();
    deps.workspace = std::move(w);
    deps.measurement = std::make_shared<RecordingMeasurement>(measured);
    deps.makeProvisioner = [this] { return std::make_unique<ScriptedProvisioner>(environment, installs); };
    if (withUpdater) {
      deps.makeUpdater = [this] { return std::make_unique<ScriptedUpdater>(periodicUpdate, updateChecks, updates); };
    }
    deps.exitProcess = [this](int code) { exits.push_back(code); };
    if (selfInstall) deps.selfInstall = [this] { return *selfInstall; };
    if (withGitSetup) {
      deps.startGitSetup = [this] {
        gitSetups.push_back(installs.size());
        return gitSetup.future();
      };
    }
    deps.makeApi = [this](const AppConfig& c) {
      apiConfigs.push_back(c);
      return std::make_unique<ApiClient>(nullptr, c, nullptr, service);
    };
    deps.openSignInPage = [this](const std::string& url) {
      browserOpened.push_back(url);
      return Future<bool>::ready(true);
    };
    deps.keptSignInFileExists = [this] { return keptFile; };
    deps.cliInstalledBefore = [this] { return cliInstalledBefore; };
    app = std::make_shared<AppNotifier>(authSession, configStore, paneLayout, [] { return true; }, std::move(deps));
    return *app;
  }

  // Bootstraps and runs until nothing is left to do now.
  AppNotifier& started() {
    make();
    app->bootstrap().ignore();
    loop.runUntilIdle();
    return *app;
  }

  void keep(const std::string& machineId, const CurrentUserProfile& p) {
    ProfileCache cache(document);
    cache.write(machineId, p).ignore();
    loop.runUntilIdle();
  }

  ~StateFixture() {
    if (app) app->dispose();
    app.reset();
  }
};

}  // namespace corvane::state_test

namespace corvane {

// Puts the state object into a state directly, as the root view sees it.
class AppNotifierTestAccess {
 public:
  struct Shown {
    AppStatus status = AppStatus::bootstrapping;
    bool signingIn = false;
    bool signedIn = true;
    bool signInStepWanted = false;
    bool setupTour = false;
    std::optional<UpdateInfo> update{};
  };
  static void setUser(AppNotifier& app, std::optional<CurrentUserProfile> user) {
    app.currentUser_ = std::move(user);
    app.notify();
  }
  static void show(AppNotifier& app, const Shown& s) {
    app.setStatus(s.status);
    app.signingIn_ = s.signingIn;
    app.signedIn_ = s.signedIn;
    app.signInStepWanted_ = s.signInStepWanted;
    app.setupTourOn_ = s.setupTour;
    app.availableUpdate_ = s.update;
    app.notify();
  }
};

}  // namespace corvane
