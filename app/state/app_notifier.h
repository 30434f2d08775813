// The single application state object: the one observable hub the screens
// rebuild from. It bootstraps itself (configuration, API client, updates,
// sign-in status, environment) and decides through `status()` what the
// root view shows. Its operations live by family, one source file each:
// bootstrap, environment, updates, sign-in, sign-out, profile; machines,
// agents and workspace are components behind narrow interfaces
// (machines_family.h, agents_family.h, workspace_family.h).
//
//   AppNotifier app(authSession, configStore, paneLayout, [] { return true; }, std::move(deps));
//   app.bootstrap().ignore();                 // not awaited
//   app.addListener([&] { rebuild(app.status()); });
//
// Every asynchronous sequence captures the sign-in epoch when it starts and
// drops its result when a sign-in, sign-out or account change moved it on.
// UI loop only; nothing it starts resumes after dispose().
#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/api/api_client.h"
#include "app/api/api_machines.h"
#include "app/auth/auth_session.h"
#include "app/auth/phone_sign_in_client.h"
#include "app/measurement/product_connections.h"
#include "app/measurement/product_measurement.h"
#include "app/measurement/product_runtime_health.h"
#include "app/core/on_off_preference.h"
#include "app/notify/agent_alert.h"
#include "app/notify/system_notifications.h"
#include "app/settings/config_store.h"
#include "app/state/agents_family.h"
#include "app/state/app_status.h"
#include "app/state/current_user_profile.h"
#include "app/state/desktop_updater.h"
#include "app/state/environment_readiness.h"
#include "app/state/first_arrival.h"
#include "app/state/machines_family.h"
#include "app/state/pane_layout_store.h"
#include "app/state/phone_offers.h"
#include "app/state/product_measurement_hooks.h"
#include "app/state/profile_cache.h"
#include "app/state/screen_hooks.h"
#include "app/state/self_install_outcome.h"
#include "app/state/toolbar_notices.h"
#include "app/state/workspace_family.h"
#include "app/super_tabs/super_tab_transport.h"
#include "ui/foundation/controller.h"
#include "ui/scheduler/platform_dispatcher.h"

namespace corvane {

class BringAgentOffers;
class EssentialCorvaneController;
class ModelManagerController;
class ModelsMenuController;
struct MachineState;
using MachineStateRef = std::shared_ptr<MachineState>;
class SuperTabClient;
class SuperTabController;
struct SuperTabClientHooks;
struct SuperTabHosting;
struct SuperTabListedSwarm;
struct SuperTabLaunchRoad;
class SwarmJoinSeen;
struct NewDeviceNotice;

// What the state object is built with besides its four arguments. Empty
// members take the desktop's defaults where one exists.
struct AppNotifierDeps {
  std::shared_ptr<PhoneSignInClient> signIn;
  // The sign-in client's waiting message; the state re-notifies on change.
  ValueNotifier<std::string>* signInWaiting = nullptr;
  // Makes the API client for a configuration (bootstrap makes it again).
  std::function<std::unique_ptr<ApiClient>(const AppConfig&)> makeApi;
  std::unique_ptr<MachinesFamily> machines;
  std::unique_ptr<AgentsFamily> agents;             // default: does nothing
  std::unique_ptr<WorkspaceFamily> workspace;       // default: WorkspaceState
  std::function<std::unique_ptr<EnvironmentProvisioner>()> makeProvisioner;  // default: PresentToolsProvisioner
  // None: this build has no updater and checks nothing.
  std::function<std::unique_ptr<DesktopUpdater>()> makeUpdater;
  // The take-over of a copy started from elsewhere, asked once at bootstrap
  // before any update check; none: nothing to take over.
  std::function<SelfInstallOutcome()> selfInstall;
  // Starts the git set-up after the first environment check, not awaited;
  // none: nothing to set up.
  std::function<Future<void>()> startGitSetup;
  // Opens a sign-in page in the user's browser; false when it could not.
  std::function<Future<bool>(const std::string& url)> openSignInPage;
  // None: the hooks count into the state object's own product measurement.
  std::shared_ptr<ProductMeasurementHooks> measurement;
  // The folder of setup-sharing.json and product-health-state.json. Empty
  // (tests): measurement keeps nothing on disk, sends nothing by itself,
  // and the run has no runtime health record.
  std::string measurementFolder;
  // Whether the command-line tool was ever installed here, and whether it
  // keeps a signed-in session file here (true when empty).
  std::function<bool()> cliInstalledBefore;
  std::function<bool()> keptSignInFileExists;
  // Ends the process after an update was applied (std::exit by default).
  std::function<void(int code)> exitProcess;
  // Start-up speed marks ("launch step=…"); none writes nothing.
  std::function<void(const std::string& step)> speedMark;
  const Clock* clock = nullptr;  // the loop's clock when null
  // The per-user state document that keeps the phone offer's flags; none:
  // the offers find no storage and are not made.
  LocalKeyValueStore* userState = nullptr;
  // Desktop notifications, offered after an agent finished while the user
  // was away; none: never offered.
  SystemNotifications* notifications = nullptr;
  OnOffPreference* notificationsOn = nullptr;      // the notification switch
  OnOffPreference* notificationOffered = nullptr;  // the offer was made
  // Makes the first arrival's new project folder on this computer (label,
  // time, task) and answers its path; none: a folder under ~/corvanes.
  std::function<Future<std::string>(const std::string& label, WallTime at, const std::string& task)>
      prepareProjectFolder;
  // The folder of the Swarms' saved views; empty: views are not saved.
  std::string swarmViewsFolder;
  // The Swarm client's call; none: through this computer's daemon (the
  // service directly on a viewer device).
  SuperTabCall swarmCall;
};

// A pending request, for the signed-in user, to bring an agent account
// into a Swarm; answered once with true (brought), false (not) or none.
struct SwarmJoinAccountRequest {
  std::string tabId;
  std::string name;
  std::string accountId;
  Completer<std::optional<bool>> answer;
  bool answered() const { return answer.isCompleted(); }
  void complete(std::optional<bool> value) {
    if (!answered()) answer.complete(value);
  }
};

// The team account's join status as this computer's daemon reports it.
struct TeamJoinStatus {
  std::string failure;  // empty: none
  bool hostRunning = false;
  bool operator==(const TeamJoinStatus&) const = default;
};

// An agent-tool account of this computer that the user's Swarms may use.
struct SwarmAccount {
  std::string engine;  // "claude" or "codex"
  std::string path;    // the profile folder on the machine
  std::string label;
  bool offered = false;
  bool operator==(const SwarmAccount&) const = default;
};

// The sentence for the daemon's answer to offering an account; empty: done.
std::string offerAnswerFor(const std::optional<std::string>& code);

// The service environment of every request of a run.
inline constexpr char kRunOmbrixEnv[] = "prod";

class AppNotifier final : public Controller {
 public:
  AppNotifier(AuthSession& authSession, ConfigStore& configStore, PaneLayoutStore& paneLayout,
              std::function<bool()> layoutHook, AppNotifierDeps deps);
  ~AppNotifier() override;
  // Also ends the first arrival's run.
  void dispose() override;

  // ---- core (app_notifier.cpp) ----
  AppStatus status() const { return status_; }
  const std::optional<CurrentUserProfile>& currentUser() const { return currentUser_; }
  const std::string& banner() const { return banner_; }
  bool bannerIsError() const { return bannerIsError_; }
  const std::string& bootstrapProgress() const { return bootstrapProgress_; }
  bool inForeground() const { return foreground_.value(); }
  ValueNotifier<bool>& foreground() { return foreground_; }
  ValueNotifier<bool>& visible() { return visible_; }
  bool signedIn() const { return signedIn_; }
  const std::string& ombrixEnv() const { return ombrixEnv_; }
  const AppConfig& config() const { return config_; }
  ApiClient& api() { return *api_; }
  ApiMachines& apiMachines() { return *apiMachines_; }
  PhoneSignInClient& cliLogin() { return *signIn_; }
  MachinesFamily& machinesFamily() { return *machines_; }
  AgentsFamily& agentsFamily() { return *agents_; }
  WorkspaceFamily& workspaceFamily() { return *workspace_; }
  PaneLayoutStore& paneLayout() { return paneLayout_; }
  // Set by the workspace screen while it is shown.
  ScreenHooks& screenHooks() { return screenHooks_; }
  void dismissError();
  // Runs `fn` now when signed in, queues it during start-up, drops it when
  // unauthenticated; the queue runs when the status becomes authenticated.
  void whenSignedIn(std::function<void()> fn);
  // The layout hook of the workspace family (its result is not used).
  void layoutChanged() { layoutHook_(); }
  // Saves the layout unless a kept sign-in is still being confirmed (then
  // the save waits for the confirmation).
  void persistLayout();
  // Writes any pending pane-layout change at once; the pending write.
  Future<void> flushPaneLayout() { return workspace_->flushPaneLayout(); }
  // The families tell the observers, and show a banner (an error or a notice).
  void familyChanged() { notify(); }
  void showFamilyBanner(std::string text, bool isError) {
    banner_ = std::move(text);
    bannerIsError_ = isError;
  }
  // "Could not load machines: <description>" as an error banner.
  void reportMachineLoadError(std::exception_ptr error);
  // The banner as the machines state sets it; an empty text clears it.
  void showBanner(std::string text, bool isError);
  // Tells the observers (for the families' own changes).
  void notifyChanged() { notify(); }

  // ---- bootstrap (app_notifier_bootstrap.cpp) ----
  Future<void> bootstrap();
  // Start-up marks in insertion order: "tools after 812 ms, window after 2100 ms".
  std::string startupLogLine() const;

  // ---- environment (app_notifier_environment.cpp) ----
  const EnvironmentReadiness& readiness() const { return readiness_; }
  bool environmentBusy() const { return environmentBusy_; }
  bool environmentInstallStarted() const { return environmentInstallStarted_; }
  Future<void> recheckEnvironmentStep();
  Future<void> startEnvironmentSetup();
  Future<void> retryEnvironmentSetup();
  void continueAfterEnvironmentSetup();
  void showEnvironmentMethodChoice();
  void selectEnvironmentSetupMode(EnvironmentSetupMode mode);
  void finishSetupTour();
  bool setupTourShowing();
  bool signInStepShowing();

  // ---- updates (app_notifier_updates.cpp) ----
  const std::optional<UpdateInfo>& availableUpdate() const { return availableUpdate_; }
  const std::optional<DesktopUpdateCheck>& lastUpdateCheck() const { return lastUpdateCheck_; }
  const std::optional<std::string>& updateError() const { return updateError_; }
  bool checkingForUpdates() const { return checkingForUpdates_; }
  bool updateChecksEnabled() const;
  Future<ManualUpdateCheck> checkForUpdates();
  // False whenever the process goes on; after a successful apply it exits.
  Future<bool> installAvailableUpdate(UpdateInfo info);
  bool installingUpdate() const { return installingUpdate_; }
  bool updateLeftPartial() const { return updateLeftPartial_; }
  // 0..100 while downloading, else none.
  std::optional<int> updateDownloadPercent() const;
  Future<void> skipAvailableUpdate(UpdateInfo info);
  void dismissUpdateError();

  // ---- sign-in (app_notifier_sign_in.cpp) ----
  bool signingIn() const { return signingIn_; }
  // The per-user state document; none in tests without one.
  LocalKeyValueStore* userState() const { return deps_.userState; }
  bool finishingSignIn() const { return finishingSignIn_; }
  const std::optional<SignInProvider>& signInProvider() const { return signInProvider_; }
  const std::string& loginUrl() const { return loginUrl_; }
  const std::string& loginBrowserError() const { return loginBrowserError_; }
  const std::optional<ApprovalSignIn>& approvalSignIn() const { return approvalSignIn_; }
  const std::string& approvalCode() const { return approvalCode_; }
  const std::string& approvalQrUrl() const { return approvalQrUrl_; }
  const std::string& approvalEmail() const { return approvalEmail_; }
  const std::string& approvalPreviousEmail() const { return approvalPreviousEmail_; }
  const std::optional<WallTime>& approvalRefreshAt() const { return approvalRefreshAt_; }
  bool approvalConfirmed() const { return approvalConfirmed_; }
  Future<void> login(std::optional<SignInProvider> provider = std::nullopt);
  Future<void> openLoginBrowser();
  Future<void> signInFromStep(std::optional<SignInProvider> provider);
  Future<void> approveFromStep(ApprovalSignIn kind);
  void cancelLogin();
  void confirmPhoneSignIn(bool yes);
  // Code and phone sign-in exist only through the command-line tool.
  bool canSignInWithCode() const { return canSignInWithCode_; }

  // ---- sign-out and the epoch (app_notifier_sign_out.cpp) ----
  int64_t authWork() const { return authWork_; }
  bool signingOut() const { return signingOut_; }
  const std::string& signOutError() const { return signOutError_; }
  bool sessionEnded() const { return sessionEnded_; }
  bool guest() const { return guest_; }
  Future<void> logout();
  // A sign-out noticed while running; `text` becomes the banner.
  void signedOutAtRuntime(const std::string& text);
  // A daemon's status report disagrees with the state: follow the other
  // program (at most once per 30 s; the machines family calls it).
  void daemonReportsSignedIn(bool signedIn);
  void setCurrentUser(std::optional<CurrentUserProfile> profile);

  // ---- lifecycle (app_notifier_lifecycle.cpp) ----
  // Where the last palette task landed.
  struct Landing {
    std::string agentId;
    WallTime at;
    std::string machineId;
    int64_t seq = 0;
    bool operator==(const Landing&) const = default;
  };
  // The toolkit's lifecycle state, none before the binding knows it.
  void appLifecycleChanged(std::optional<ui::AppLifecycleState> state);
  const std::optional<MonoTime>& backgroundSince() const { return backgroundSince_; }
  Landing markLanding(std::string machineId, std::string agentId);
  void endLanding(int64_t seq);
  const std::optional<Landing>& landing() const { return landing_.value(); }
  ValueNotifier<std::optional<Landing>>& landingValue() { return landing_; }

  // ---- first arrival (app_notifier_first_arrival.cpp) ----
  FirstArrival& firstArrival() { return *firstArrival_; }
  // Runs the first arrival with this state object; the main screen passes
  // its own check.
  Future<bool> runFirstArrival(std::function<bool()> stillCurrent = nullptr);
  Future<bool> retryFirstArrival(std::function<bool()> stillCurrent = nullptr);
  // Off: the state object does not start the first arrival by itself.
  void setFirstArrivalEnabled(bool on) { firstArrivalEnabled_ = on; }

  // ---- focus announcements (app_notifier_focus.cpp) ----
  // The focused pane's agent goes to its machine ("app_focus"), a machine
  // that lost the focus is told it has none, then the visible agents go out.
  // The workspace calls it whenever focus or panes change; never throws.
  void announceAppFocus();
  // One "app_focus" to the machine, only over its local connection; the
  // visible agents given, else read now.
  void sendAppFocus(const std::string& machineId, const std::optional<std::string>& agentId,
                    const std::vector<std::string>* visible = nullptr);
  // The machine's agents on screen now; empty while the window is hidden.
  std::vector<std::string> visibleAgentIds(const std::string& machineId) const;
  // The same for every machine, from one walk of the tab.
  std::map<std::string, std::vector<std::string>> visibleAgentsByMachine() const;
  // Each machine of the pool whose visible agents changed since the last send.
  void announceVisibleAgents();
  // The window came forward, went inactive or hid.
  void announceWindowForeground();
  // The desk device's view of the workspace ("app_panes", "app_swarms") to
  // this computer's daemon connections.
  void announceOpenPanesToDesk();
  const std::optional<std::string>& focusMachineId() const { return focusMachineId_; }
  const std::optional<std::string>& focusAgentId() const { return focusAgentId_; }

  // ---- measurement (app_notifier_measurement.cpp) ----
  ProductMeasurement& productMeasurement() { return *productMeasurement_; }
  ProductConnections& productConnections() { return *productConnections_; }
  // None without a measurement folder.
  ProductRuntimeHealth* runtimeHealth() { return runtimeHealth_.get(); }
  // Open measured flows of agent operations and of connections (by machine).
  std::map<std::string, ProductMeasurement::Finisher>& agentFlows() { return agentFlows_; }
  std::map<std::string, ProductMeasurement::Finisher>& connectionFlows() { return connectionFlows_; }
  // The service's usage settings: a read when `enabled` is none, else a write.
  Future<json::object> productUsageSettings(std::optional<bool> enabled = std::nullopt);
  // Time since the state object was made.
  Duration sinceMade() const;
  // What the crash log calls for every uncaught error.
  void healthHook(bool frameworkError);

  // ---- accounts of agent tools and team accounts (app_notifier_accounts.cpp) ----
  // Answer {"error": "UNREACHABLE"} on any failure.
  Future<json::object> listClaudeProfiles(std::string machineId, std::vector<std::string> observedPaths = {});
  Future<json::object> listCodexProfiles(std::string machineId, std::vector<std::string> observedPaths);
  Future<json::object> linkCodexProfile(std::string machineId, std::string path);
  // CODEX_HOME, else ~/.codex.
  std::string codexDefaultHome() const;
  // Claude accounts, then Codex ones; fails with "not this computer" or "no list".
  Future<std::vector<SwarmAccount>> swarmAccounts(std::string machineId);
  // Empty when done, else the sentence to show.
  Future<std::string> setAccountOffered(std::string machineId, std::string engine, std::string path, bool offered);
  static bool teamAccountOn() { return true; }
  // This computer's own machine (not one shared with the user), if listed.
  std::optional<std::string> teamAccountHere() const;
  // Starts Claude in the agent's project folder with a new profile folder;
  // empty when started, else the sentence to show.
  Future<std::string> addClaudeAccount(std::string machineId, std::string agentId);
  // None when there is no team machine here or its answer cannot be read.
  Future<std::optional<TeamJoinStatus>> teamJoinStatus();
  // The first unanswered join request, if any.
  std::shared_ptr<SwarmJoinAccountRequest> joinAccountRequest() const;
  // Adds a join request for the user and waits at most 900 s for its answer.
  Future<std::optional<bool>> askJoinAccount(std::string tabId, std::string name, std::string accountId);
  // Offers to bring an agent into a Swarm the user joined as a
  // collaborator, once per check (agents_bring_agent.cpp).
  Future<void> offerBringAgent(std::string swarmId);
  // The opener of a built-in entry ("ombrix/memories", the monitor); null
  // for another id (agents_bring_agent.cpp).
  EssentialCorvaneController* essential(const std::string& entryId);
  // Made on first use; null without the agents state
  // (agents_services_models.cpp).
  ModelsMenuController* modelsMenu();
  ModelManagerController* modelManager();

  // ---- the Swarm client's side (app_notifier_swarm.cpp) ----
  // Sets the saved-view store (files under `viewsFolder`) and the chat
  // notices; the stores live as long as this object.
  void fillSwarmHooks(SuperTabClientHooks& hooks, const std::string& viewsFolder, StoreSeams seams = StoreSeams());
  // The client, once made (none before); also wires the join offers.
  void attachSwarmClient(SuperTabClient* client);
  SuperTabClient* swarmClient() const;
  // The Swarm client, made and attached on first use; it lives until dispose.
  SuperTabClient& superTabs();
  // The user entered Swarms: from now on listed Swarms may get tabs.
  bool enterSuperTabs() { return superTabsEntered_ = true; }
  bool superTabsEntered() const { return superTabsEntered_; }
  // Shows or hides the Swarm for the user, not awaited; a failure is logged.
  void rememberSuperTabVisibility(const std::string& swarmId, bool visible);
  // The account's Swarm list was read: names and tabs of listed Swarms.
  void applySwarmList(const std::vector<SuperTabListedSwarm>& listed, const std::set<std::string>& hidden);
  // ---- Swarm launches and the dial (app_notifier_swarm.cpp) ----
  // The dial's scrolls of the Swarm's open view (phase, distance,
  // velocity); the answer unregisters it while it is still the Swarm's.
  std::function<void()> registerSuperTabScroll(const std::string& superTabId,
                                               std::function<void(int, int64_t, int64_t)> handler);
  // A dispatched `dial_scroll`; whether a Swarm view took it.
  bool superTabScrolled(const boost::json::object& payload) const;
  // Wakes the machine's Swarm host, then asks for its share rosters.
  Future<void> wakeSuperTabHost(std::string machineId);
  Future<boost::json::object> cancelSuperTabCreation(std::string machineId, std::string creationId);
  Future<Agent> recoverSuperTabCreation(std::string machineId, std::string creationId, bool cancelIfMissing);
  // A loaded Swarm lists that agent as a person's buddy.
  bool isSwarmBuddy(const std::string& machineId, const std::string& agentId) const;
  // A `super_tabs` request to the machine, and the machine that carries
  // Swarm calls (none: no machine qualifies).
  Future<boost::json::object> superTabMachineRequest(std::string machineId, boost::json::object payload);
  MachineStateRef sharedTabsTarget() const;
  // What the Swarm tabs of the workspace need of the Swarm client (made on
  // first use through it).
  SuperTabHosting superTabHosting();
  // A Swarm's summary changed: its tabs take its name.
  void swarmSummaryChanged(const std::shared_ptr<SuperTabController>& controller);
  // The join record over the current per-user document.
  std::shared_ptr<SwarmJoinSeen> joinRecord();
  // None until a Swarm client is attached.
  BringAgentOffers* bringAgentOffers() const;

  // ---- workspace marks and one-shot requests (app_notifier_marks.cpp) ----
  // Corvanes opened in this run, oldest first, at most 4096.
  void rememberOpenedCorvane(const std::string& machineId, const std::string& agentId);
  bool hasOpenedCorvane(const std::string& machineId, const std::string& agentId) const;
  const std::list<std::pair<std::string, std::string>>& openedCorvanes() const { return openedCorvanes_; }
  // The workspace family changed: tells the observers.
  void workspaceChanged() { notify(); }
  // Clean-up steps of saved browser copies (none are registered yet).
  BrowserCopies& browserCopies() { return browserCopies_; }
  // A tab where the main screen is to start a new corvane; taken once.
  void requestNewCorvane(std::string tabId) { newCorvaneRequest_ = std::move(tabId); }
  std::string takeNewCorvaneRequest();
  // Opens the Store tab, asking it to show the catalog entry `corvane` when given.
  void openStore(std::optional<std::string> corvane = std::nullopt);
  // Opens the Devices tab (an existing one, else an untouched new tab, else a new one).
  void openDevices();
  // The Store's one-shot requests: the entry to show, and whether openStore
  // opened it.
  std::string takePendingStoreCorvane() { return std::exchange(pendingStoreCorvane_, std::string()); }
  bool takeStoreOpened() { return std::exchange(storeOpened_, false); }
  // A Swarm opened or placed as a tab in this run: unless a tab shows it or
  // the user hid it, the Swarm list does not add it as a new tab again.
  void noteOpenedInRun(const std::string& swarmId);
  bool openedInRun(const std::string& swarmId) const { return openedInRun_.count(swarmId) != 0; }
  // The Swarm client's hidden Swarm ids; none: nothing is hidden.
  void useHiddenSwarmIds(std::function<std::set<std::string>()> ids) { hiddenSwarmIds_ = std::move(ids); }
  // The robots screen found the local network blocked; nothing to do here.
  Future<void> localNetworkBlocked() { return readyVoid(); }

  // ---- phone offers (app_notifier_phone_offers.cpp) ----
  bool phoneOfferShowing() const { return phone_.showing; }
  // The away card's details, none for the other offers.
  const std::optional<PhoneOfferAway>& phoneOfferAway() const { return phone_.away; }
  ProductFlow phoneOfferFlow() const { return phone_.flow; }
  bool notificationOfferPending() const { return phone_.notificationOfferPending; }
  // Each either shows the card or counts why it was skipped.
  Future<void> offerPhoneAtLaunch(int64_t epoch);
  Future<void> offerPhoneAfterSignIn(int64_t epoch);
  Future<void> offerPhoneAfterWork();  // an agent finished a turn
  Future<void> offerPhoneAway(MissedWhileAway details);
  // The card became visible; counted once per showing.
  void phoneOfferShown();
  // The card's close button: no more offers.
  void dismissPhoneOffer();
  // The main screen hides the card after the add-phone dialog closed.
  void dropPhoneOffer();
  void addPhoneOpened(AddPhoneOpening opening);
  // The daemon's reply, {"error": "BACKEND_DOWN"} for a machine that cannot pair.
  Future<json::object> pairPhone(std::string machineId, std::string code);
  // Every device that newly joins the account, as the machines state
  // announces it; a listener added later does not see earlier ones.
  using DeviceJoinListener = std::function<void(const NewDeviceNotice&)>;
  int64_t listenDeviceJoins(DeviceJoinListener listener);
  void unlistenDeviceJoins(int64_t id) { deviceJoinListeners_.erase(id); }
  void acceptNotificationOffer();
  // Every raised alert: notes the notification offer and, while the app is
  // in the background, the agent the user missed.
  void noteRaisedAlert(const AgentAlert& alert, bool terminalEngine, bool sharedMachine);

  // ---- profile (app_notifier_profile.cpp) ----
  bool profileRead() const { return profileRead_; }
  const std::optional<std::string>& signedInMachineId() const { return signedInMachineId_; }
  ProfileCache& profileCache();
  // Empty on success, else the text to show.
  Future<std::string> setAccountName(std::string name);

 private:
  friend class AppNotifierTestAccess;
  friend class AppArrivalHost;

  // core
  void setStatus(AppStatus s);
  void notify() { notifyListeners(); }
  bool current(int64_t epoch) const { return epoch == authWork_; }
  const Clock& clock() const;
  WallTime now() const { return clock().wallNow(); }

  // bootstrap
  Future<void> continueAfterEnvironmentReady(std::optional<Future<std::optional<CliAuthStatus>>> early = std::nullopt,
                                             bool fromKept = true);
  Future<bool> openFromKeptSignIn(std::optional<Future<std::optional<CliAuthStatus>>> early, int64_t epoch);
  Future<void> confirmKeptSignIn(std::optional<Future<std::optional<CliAuthStatus>>> early, std::string keptMachineId,
                                 int64_t epoch);
  Future<void> finishBootstrapSignedIn();
  // Daemon readiness; the failure, or null once ready.
  Future<std::exception_ptr> daemonReadiness();
  Future<std::optional<CliAuthStatus>> earlyStatus();
  // The early status when it gives one, else a fresh check.
  Future<std::optional<CliAuthStatus>> statusAfter(std::optional<Future<std::optional<CliAuthStatus>>> early);
  void markStartup(const std::string& name);
  // True when the process is being handed over to the installed copy.
  bool selfInstallTookOver();
  // deps_.exitProcess, else std::exit.
  void endProcess(int code);
  void failBootstrap(const std::string& prefix, std::exception_ptr error);

  // environment
  Future<bool> prepareEnvironment();
  Future<EnvironmentReadiness> installUnattended(EnvironmentReadiness r);
  bool canInstallUnattended(const EnvironmentReadiness& r, std::optional<EnvironmentSetupMode> mode) const;
  Future<EnvironmentReadiness> runProvisioner(bool install, std::optional<EnvironmentSetupMode> mode, bool quiet,
                                              std::optional<EnvironmentReadiness> resumeFrom);
  void scheduleEnvironmentRecheck();
  void cancelEnvironmentRecheckTimer();
  static bool setupNeedsPerson(const EnvironmentReadiness& r);

  // updates
  void startUpdateChecking();
  void recordUpdateCheck(const DesktopUpdateCheck& check, bool manual = false);
  Future<void> runManualCheck(Completer<ManualUpdateCheck> done);
  DesktopUpdater* updater();
  Future<std::optional<UpdateInfo>> freshestUpdate(UpdateInfo info);
  void downloadProgress(int64_t received, int64_t total);

  // sign-in
  Future<void> loginByApproval(ApprovalSignIn kind, bool refreshing = false);
  // The account is signed in: opens its workspace; no longer a guest once open.
  Future<void> openSignedInWorkspace(int64_t epoch);
  void onAuthorizeUrl(int64_t epoch, const std::string& url);
  struct ApprovalRun;
  void approvalShown(ApprovalRun& run, int64_t expiresIn);
  Future<bool> approvalConfirm(int64_t epoch, const std::string& email);
  void refreshApproval(int64_t epoch);
  void clearPhoneSignIn();
  void resetLoginBrowser();
  void measureSignInEnd(const std::function<void(ProductOutcome)>& finish, std::exception_ptr failure, int64_t epoch);
  void failSignIn(bool wasGuest, int64_t epoch, const std::string& text);

  // sign-out
  int64_t invalidateAuthWork();
  Future<void> runSignOut(Completer<void> done);
  Future<void> becomeGuest(int64_t epoch, std::optional<std::string> banner = std::nullopt,
                           std::optional<std::string> previousMachineId = std::nullopt);
  void clearAccountWorkspace(bool notices = true);
  void trackWorkspaceCleanup(Future<void> work);
  Future<void> followSignOutFromElsewhere();
  Future<void> adoptSignInFromElsewhere();
  void forgetProfile();

  // accounts
  Future<json::object> accountRequest(std::string machineId, std::string type, json::object payload,
                                      bool unreachableOnFailure);
  bool isThisComputer(const std::string& machineId) const;

  // measurement
  void makeMeasurement();
  void syncProductMeasurement();
  // The set-up steps of a readiness, as measured facts.
  void measureSetup(const EnvironmentReadiness& r);
  void measurementChoiceChanged();
  bool anyMachineConnected();

  // phone offers
  std::optional<std::string> phoneOfferGate(bool withViewerTest = true) const;
  void skipPhoneOffer(const std::string& place, const std::string& reason);
  // "stopped", "cap_reached", "no_storage", or none.
  Future<std::optional<std::string>> phoneOfferStopReason(bool cap);
  // A flag that cannot be read counts as set.
  Future<bool> phoneOfferFlag(const char* key, std::optional<bool>& cache);
  Future<bool> phoneOfferDone() { return phoneOfferFlag(kPhoneOfferDoneKey, phone_.doneCache); }
  Future<bool> phoneOfferSeen() { return phoneOfferFlag(kPhoneOfferSeenKey, phone_.seenCache); }
  void markPhoneOfferFlag(const char* key, std::optional<bool>& cache);
  void writePhoneOfferKey(const std::string& key, const std::string& value);
  void stopPhoneOffers();
  Future<void> countPhoneOfferShown();
  void endPhoneOffer(ProductOutcome outcome);
  void showPhoneOffer(ProductFlow flow, std::optional<PhoneOfferAway> away = std::nullopt);
  void forgetPhoneOffers();
  // None when the list is empty or could not be read.
  Future<std::optional<AccountDevices>> readAccountDevices();
  void phoneOffersLeftForeground();
  void phoneOffersReturned(std::optional<MonoTime> awaySince);
  void followDeviceJoins();

  // profile
  Future<void> loadProfile();
  Future<void> readProfile(int64_t epoch);
  Future<void> keepProfile(CurrentUserProfile profile, int64_t epoch);
  Future<void> useKeptProfile(CliAuthStatus status, int64_t epoch);

  // Arguments.
  AuthSession& authSession_;
  ConfigStore& configStore_;
  PaneLayoutStore& paneLayout_;
  std::function<bool()> layoutHook_;
  AppNotifierDeps deps_;

  // Core.
  AppConfig config_;
  std::unique_ptr<ApiClient> api_;
  std::unique_ptr<ApiMachines> apiMachines_;
  std::shared_ptr<PhoneSignInClient> signIn_;
  std::shared_ptr<ProductMeasurementHooks> measurement_;
  std::unique_ptr<MachinesFamily> machines_;
  std::unique_ptr<AgentsFamily> agents_;
  std::unique_ptr<WorkspaceFamily> workspace_;
  ScreenHooks screenHooks_;
  ValueNotifier<bool> foreground_{true};
  ValueNotifier<bool> visible_{true};
  int64_t authWork_ = 0;
  std::string ombrixEnv_;
  std::string banner_;
  bool bannerIsError_ = true;
  std::string bootstrapProgress_;
  AppStatus status_ = AppStatus::bootstrapping;
  std::optional<CurrentUserProfile> currentUser_;
  bool signedIn_ = true;
  std::vector<std::function<void()>> signedInCallbacks_;

  // Bootstrap.
  std::vector<std::pair<std::string, int64_t>> startupMarks_;
  std::optional<MonoTime> startupWatch_;
  bool installedDuringBootstrap_ = false;
  struct KeptSignInCheck {
    int64_t epoch;
    Completer<void> done;
  };
  std::optional<KeptSignInCheck> keptSignInCheck_;
  bool layoutSaveDeferred_ = false;

  // Environment.
  EnvironmentReadiness readiness_;
  bool environmentBusy_ = false;
  bool environmentInstallStarted_ = false;
  Timer environmentRecheckTimer_;
  bool setupTourOn_ = false;
  bool signInStepWanted_ = false;
  bool firstRunHere_ = false;

  // Updates.
  std::unique_ptr<DesktopUpdater> updater_;
  bool updaterMade_ = false;
  Timer updateTimer_;
  bool updatesOff_ = false;
  std::optional<Future<ManualUpdateCheck>> manualCheck_;
  std::optional<DesktopUpdateCheck> lastUpdateCheck_;
  std::optional<std::string> skippedUpdateVersion_;
  std::optional<UpdateInfo> availableUpdate_;
  bool checkingForUpdates_ = false;
  bool installingUpdate_ = false;
  std::optional<std::string> updateError_;
  bool updateLeftPartial_ = false;
  std::optional<double> updateDownloadFraction_;
  int lastDownloadPercent_ = -1;

  // Sign-in.
  bool signingIn_ = false;
  bool finishingSignIn_ = false;
  std::optional<SignInProvider> signInProvider_;
  std::string loginUrl_;
  bool openingLoginBrowser_ = false;
  std::string loginBrowserError_;
  int64_t loginBrowserRun_ = 0;
  std::optional<ApprovalSignIn> approvalSignIn_;
  std::string approvalCode_;
  std::string approvalQrUrl_;
  std::string approvalEmail_;
  std::string approvalPreviousEmail_;
  std::optional<WallTime> approvalRefreshAt_;
  bool approvalConfirmed_ = false;
  std::optional<Completer<bool>> approvalConfirm_;
  Timer approvalRefreshTimer_;
  int approvalRefreshes_ = 0;
  std::optional<int64_t> approvalExpiredEpoch_;
  bool canSignInWithCode_ = true;

  // Sign-out.
  bool signingOut_ = false;
  std::string signOutError_;
  std::optional<Future<void>> signOutRun_;
  bool sessionEnded_ = false;
  bool guest_ = false;
  bool followingElsewhere_ = false;
  std::optional<MonoTime> lastFollowAt_;
  std::optional<Future<void>> workspaceCleanup_;

  // Profile.
  std::unique_ptr<ProfileCache> profileCache_;
  std::optional<Future<void>> profileLoad_;
  std::optional<std::string> signedInMachineId_;
  std::optional<std::string> keptProfileId_;
  bool profileRead_ = false;

  // Workspace marks.
  void forgetOpenedCorvanes();
  std::list<std::pair<std::string, std::string>> openedCorvanes_;
  std::map<std::pair<std::string, std::string>, std::list<std::pair<std::string, std::string>>::iterator>
      openedCorvaneIndex_;
  std::set<std::string> openedInRun_;
  std::function<std::set<std::string>()> hiddenSwarmIds_;
  std::string newCorvaneRequest_;
  std::string pendingStoreCorvane_;
  bool storeOpened_ = false;
  BrowserCopies browserCopies_;

  // Accounts of agent tools.
  std::set<std::string> addingClaudeAccount_;
  std::vector<std::shared_ptr<SwarmJoinAccountRequest>> joinAccountRequests_;
  struct SwarmSide;
  SuperTabCall swarmTransport();
  // Launch requests; nothing of this notifier is touched once disposed.
  SuperTabLaunchRoad launchRoad();
  void disposeSwarmClient();
  std::shared_ptr<SwarmSide> swarm_;
  bool superTabsEntered_ = false;

  // Phone offers.
  PhoneOfferState phone_;

  // Lifecycle.
  std::optional<MonoTime> backgroundSince_;
  ValueNotifier<std::optional<Landing>> landing_;
  int64_t landingSeq_ = 0;

  // First arrival.
  void makeFirstArrival();
  void firstArrivalBehindTour();
  std::unique_ptr<FirstArrival> firstArrival_;
  std::unique_ptr<FirstArrivalHost> arrivalHost_;
  bool firstArrivalEnabled_ = true;
  ListenerSubscription arrivalListener_;

  // Focus announcements.
  void announceFocusOnConnect();
  std::optional<std::string> focusMachineId_;
  std::optional<std::string> focusAgentId_;
  // The visible agents last sent, comma-joined, by machine id.
  std::map<std::string, std::string> sentVisibleAgents_;
  std::map<int64_t, DeviceJoinListener> deviceJoinListeners_;
  int64_t nextDeviceJoinListener_ = 0;

  // Measurement (the health record and connections refer to the measurement).
  MonoTime madeAt_{};
  std::unique_ptr<SetupPreferenceStore> setupPreferences_;
  std::unique_ptr<ProductMeasurement> productMeasurement_;
  std::unique_ptr<ProductConnections> productConnections_;
  std::unique_ptr<ProductRuntimeHealth> runtimeHealth_;
  std::map<std::string, ProductMeasurement::Finisher> agentFlows_;
  std::map<std::string, ProductMeasurement::Finisher> connectionFlows_;
  int64_t measurementGeneration_ = -1;
  ListenerSubscription measurementChoiceListener_;
  ListenerSubscription measurementSyncListener_;

  ListenerSubscription waitingListener_;
};

// The sentence "Could not complete sign-in. Please sign in again." of the
// viewer build is not used on the desktop; these are the desktop's texts.
inline constexpr char kSignedOutHere[] =
    "You were signed out on this computer. This computer's agents keep running; sign in again to continue.";
inline constexpr char kSignOutNotCleared[] = "Your saved sign-in could not be cleared. Try signing out again.";
inline constexpr char kCodeRanOut[] = "The code ran out. Choose a way to sign in when you are ready.";
inline constexpr char kBrowserNotOpened[] = "Couldn’t open your browser. Open it again or copy the sign-in link.";

}  // namespace corvane
