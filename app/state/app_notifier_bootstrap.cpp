// Bootstrap: configuration, API client, update checks, the sign-in status,
// the environment, then the workspace (kept sign-ins open it at once and are
// confirmed behind the window).
#include <algorithm>
#include <cstdlib>

#include "app/logging/app_log.h"
#include "app/platform/failure.h"
#include "app/state/app_notifier.h"
#include "ui/foundation/async.h"

namespace corvane {

void AppNotifier::markStartup(const std::string& name) {
  if (deps_.speedMark) deps_.speedMark(name);
  if (!startupWatch_) return;
  const int64_t ms = std::chrono::duration_cast<milliseconds>(clock().now() - *startupWatch_).count();
  auto it = std::find_if(startupMarks_.begin(), startupMarks_.end(), [&](const auto& m) { return m.first == name; });
  if (it != startupMarks_.end()) {
    it->second = ms;
  } else {
    startupMarks_.emplace_back(name, ms);
  }
}

std::string AppNotifier::startupLogLine() const {
  std::string line;
  for (const auto& [name, ms] : startupMarks_) {
    if (!line.empty()) line += ", ";
    line += name + " after " + std::to_string(ms) + " ms";
  }
  return line;
}

void AppNotifier::failBootstrap(const std::string& prefix, std::exception_ptr error) {
  appLog().debug("state", prefix + describeException(error));
  setCurrentUser(std::nullopt);
  setStatus(AppStatus::unauthenticated);
  notify();
}

void AppNotifier::endProcess(int code) {
  if (deps_.exitProcess) {
    deps_.exitProcess(code);
  } else {
    std::exit(code);
  }
}

bool AppNotifier::selfInstallTookOver() {
  if (!deps_.selfInstall) return false;
  const SelfInstallOutcome outcome = deps_.selfInstall();
  switch (outcome.kind) {
    case SelfInstallOutcome::failed:
      updatesOff_ = true;
      appLog().warn("setup", outcome.message);
      return false;
    case SelfInstallOutcome::relaunching:
      appLog().info("setup", "handing over to Corvane.exe --install");
      flushAppLog(true);
      endProcess(0);
      return true;
    case SelfInstallOutcome::alreadyInstalled:
      break;
  }
  return false;
}

Future<void> AppNotifier::bootstrap() {
  startupMarks_.clear();
  startupWatch_ = clock().now();
  installedDuringBootstrap_ = false;
  try {
    auto loading = withTimeout(configStore_.load(), 5s);
    config_ = co_await guard(std::move(loading));
  } catch (const std::exception& e) {
    appLog().debug("state", std::string("bootstrap: config store unavailable, using defaults: ") + e.what());
    config_ = configStore_.config();
  }
  try {
    ombrixEnv_ = kRunOmbrixEnv;
    AppConfig apiConfig = config_;
    apiConfig.ombrixEnv = ombrixEnv_;
    api_ = deps_.makeApi(apiConfig);
    apiMachines_ = std::make_unique<ApiMachines>(*api_);
    skippedUpdateVersion_ = configStore_.skippedDesktopUpdateVersion();
    if (selfInstallTookOver()) co_return;
    if (!updatesOff_) startUpdateChecking();
    const int64_t epoch = authWork_;
    Future<std::optional<CliAuthStatus>> early = earlyStatus();
    auto preparing = prepareEnvironment();
    const bool ready = co_await guard(std::move(preparing));
    markStartup("tools");
    if (!ready) co_return;
    std::optional<Future<std::optional<CliAuthStatus>>> given = early;
    // After an install the early answer predates the tool.
    if (installedDuringBootstrap_ || !current(epoch)) given.reset();
    auto continuing = continueAfterEnvironmentReady(given);
    co_await guard(std::move(continuing));
  } catch (...) {
    failBootstrap("bootstrap: fallback to login after error: ", std::current_exception());
  }
}

Future<std::optional<CliAuthStatus>> AppNotifier::earlyStatus() {
  try {
    auto checking = signIn_->checkStatus();
    CliAuthStatus status = co_await guard(std::move(checking));
    markStartup("signed-in check");
    co_return status;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

Future<std::optional<CliAuthStatus>> AppNotifier::statusAfter(
    std::optional<Future<std::optional<CliAuthStatus>>> early) {
  std::optional<CliAuthStatus> status;
  if (early) {
    auto given = *early;
    status = co_await guard(std::move(given));
  }
  if (!status) {
    auto checking = signIn_->checkStatus();
    status = co_await guard(std::move(checking));
  }
  co_return status;
}

Future<void> AppNotifier::continueAfterEnvironmentReady(std::optional<Future<std::optional<CliAuthStatus>>> early,
                                                        bool fromKept) {
  const int64_t epoch = authWork_;
  try {
    cancelEnvironmentRecheckTimer();
    setStatus(AppStatus::checkingEnvironment);
    notify();
    if (early && fromKept) {
      auto opening = openFromKeptSignIn(early, epoch);
      if (co_await guard(std::move(opening))) co_return;
    }
    auto asking = statusAfter(early);
    std::optional<CliAuthStatus> status = co_await guard(std::move(asking));
    markStartup("signed-in check");
    if (!current(epoch)) co_return;
    signedIn_ = status->loggedIn;
    auto keeping = useKeptProfile(*status, epoch);
    co_await guard(std::move(keeping));
    if (!current(epoch)) co_return;
    if (!signedIn_) {
      setCurrentUser(std::nullopt);
      signInStepWanted_ = true;
    }
    setStatus(AppStatus::bootstrapping);
    notify();
    auto finishing = finishBootstrapSignedIn();
    co_await guard(std::move(finishing));
    offerPhoneAtLaunch(epoch).ignore();
  } catch (...) {
    if (!current(epoch)) co_return;
    failBootstrap("continueAfterEnvironmentReady: fallback to login after error: ", std::current_exception());
  }
}

Future<bool> AppNotifier::openFromKeptSignIn(std::optional<Future<std::optional<CliAuthStatus>>> early, int64_t epoch) {
  if (deps_.keptSignInFileExists && !deps_.keptSignInFileExists()) co_return false;
  auto reading = profileCache().readKept();
  std::optional<KeptSignIn> kept = co_await guard(std::move(reading));
  if (!kept || !current(epoch)) co_return false;
  signedIn_ = true;
  signedInMachineId_.reset();
  keptProfileId_ = kept->profile.id;
  profileRead_ = false;
  setCurrentUser(kept->profile);
  setStatus(AppStatus::bootstrapping);
  notify();
  keptSignInCheck_ = KeptSignInCheck{epoch, Completer<void>()};
  confirmKeptSignIn(early, kept->machineId, epoch).ignore();
  auto finishing = finishBootstrapSignedIn();
  co_await guard(std::move(finishing));
  offerPhoneAtLaunch(epoch).ignore();
  co_return true;
}

Future<void> AppNotifier::confirmKeptSignIn(std::optional<Future<std::optional<CliAuthStatus>>> early,
                                            std::string keptMachineId, int64_t epoch) {
  std::optional<CliAuthStatus> status;
  try {
    auto asking = statusAfter(early);
    status = co_await guard(std::move(asking));
  } catch (const std::exception& e) {
    appLog().debug("state", std::string("bootstrap: signed-in check failed behind the window: ") + e.what());
    status.reset();
  }
  markStartup("signed-in check");
  const bool deferred = layoutSaveDeferred_;
  if (keptSignInCheck_ && keptSignInCheck_->epoch == epoch) {
    Completer<void> done = std::move(keptSignInCheck_->done);
    keptSignInCheck_.reset();
    layoutSaveDeferred_ = false;
    done.complete();
  }
  if (!current(epoch)) co_return;
  if (status && status->loggedIn && status->machineId == keptMachineId) {
    signedInMachineId_ = keptMachineId;
    if (deferred) persistLayout();
    co_return;
  }
  if (status && !status->loggedIn) {
    signedOutAtRuntime(kSignedOutHere);
    co_return;
  }
  // The check failed, or another account is signed in here.
  const int64_t fresh = invalidateAuthWork();
  forgetProfile();
  clearAccountWorkspace();
  setStatus(AppStatus::checkingEnvironment);
  notify();
  profileCache().clear().ignore();
  if (!current(fresh)) co_return;
  if (workspaceCleanup_) {
    auto cleanup = *workspaceCleanup_;
    co_await guard(std::move(cleanup));
    if (!current(fresh)) co_return;
  }
  std::optional<Future<std::optional<CliAuthStatus>>> again;
  if (status) again = Future<std::optional<CliAuthStatus>>::ready(status);
  auto continuing = continueAfterEnvironmentReady(again, false);
  co_await guard(std::move(continuing));
}

Future<std::exception_ptr> AppNotifier::daemonReadiness() {
  try {
    auto ensuring = machines_->ensureDaemonReady();
    co_await guard(std::move(ensuring));
    markStartup("daemon");
    co_return nullptr;
  } catch (...) {
    co_return std::current_exception();
  }
}

Future<void> AppNotifier::finishBootstrapSignedIn() {
  const int64_t epoch = authWork_;
  workspace_->clearDeskStartPermission();
  bootstrapProgress_ = "Starting local service…";
  notify();
  auto identifying = workspace_->identifyBeforeLayout();
  co_await guard(std::move(identifying));
  machines_->ensurePool();
  Future<std::exception_ptr> daemon = daemonReadiness();
  auto restoring = workspace_->restorePaneLayout(true);
  co_await guard(std::move(restoring));
  agents_->armLaunchClaimExpiry();
  if (!current(epoch)) {
    bootstrapProgress_.clear();
    co_return;
  }
  auto savedTabs = workspace_->restoreSavedTabs();
  auto arrival = firstArrival_->restore();
  co_await guard(std::move(savedTabs));
  co_await guard(std::move(arrival));
  markStartup("saved tabs");
  if (!current(epoch)) {
    bootstrapProgress_.clear();
    co_return;
  }
  std::exception_ptr daemonFailure = co_await guard(std::move(daemon));
  bootstrapProgress_.clear();
  if (daemonFailure) {
    if (!current(epoch)) co_return;
    // The workspace opens with the error and without machines.
    setStatus(AppStatus::authenticated);
    banner_ = userTextOf(daemonFailure);
    bannerIsError_ = true;
    notify();
    co_return;
  }
  if (!current(epoch) || status_ == AppStatus::unauthenticated) co_return;
  setStatus(AppStatus::authenticated);
  markStartup("window");
  appLog().info("startup", startupLogLine());
  startupWatch_.reset();
  notify();
  if (keptSignInCheck_ && keptSignInCheck_->epoch == epoch) {
    auto confirmed = keptSignInCheck_->done.future();
    co_await guard(std::move(confirmed));
    if (!current(epoch)) co_return;
  }
  if (signedIn_) {
    loadProfile().ignore();
    machines_->syncPendingDevices();
  }
  try {
    auto refreshing = machines_->refreshMachines();
    co_await guard(std::move(refreshing));
    if (deps_.speedMark) deps_.speedMark("machines listed");
  } catch (...) {
    if (!current(epoch)) co_return;
    reportMachineLoadError(std::current_exception());
  }
  if (!current(epoch)) co_return;
  auto following = machines_->followLocalMachineIdThenDesk();
  co_await guard(std::move(following));
  if (current(epoch)) notify();
}

}  // namespace corvane
