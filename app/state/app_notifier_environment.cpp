// Environment readiness: the first check during bootstrap, unattended
// installs, the 5 s recheck while a terminal finishes an install, and the
// set-up screens' operations.
#include <algorithm>

#include "app/logging/app_log.h"
#include "app/platform/failure.h"
#include "app/state/app_notifier.h"

namespace corvane {

namespace {

bool anyStep(const EnvironmentReadiness& r, EnvironmentStepStatus s) {
  return std::any_of(r.steps.begin(), r.steps.end(), [&](const auto& kv) { return kv.second == s; });
}

// Keeps what the screen shows (phase, mode, steps) and takes the rest of `from`.
void takeDetails(EnvironmentReadiness& into, const EnvironmentReadiness& from) {
  into.output = from.output;
  into.terminalLogPath = from.terminalLogPath;
  into.terminalResultPath = from.terminalResultPath;
  into.terminalSetup = from.terminalSetup;
  into.plan = from.plan;
}

}  // namespace

Future<bool> AppNotifier::prepareEnvironment() {
  if (environmentBusy_) co_return false;
  environmentBusy_ = true;
  environmentInstallStarted_ = false;
  setStatus(AppStatus::checkingEnvironment);
  readiness_ = EnvironmentReadiness::initial();
  notify();
  try {
    auto checking = runProvisioner(false, std::nullopt, false, std::nullopt);
    EnvironmentReadiness r = co_await guard(std::move(checking));
    const bool plansTool = std::find(r.plan.begin(), r.plan.end(), EnvironmentStep::corvane) != r.plan.end();
    const bool firstRun = plansTool && deps_.cliInstalledBefore && !deps_.cliInstalledBefore();
    if (deps_.startGitSetup) deps_.startGitSetup().ignore();
    if (firstRun) {
      firstRunHere_ = true;
      signInStepWanted_ = true;
    }
    if (!r.isReady() && canInstallUnattended(r, std::nullopt)) {
      if (firstRun) setupTourOn_ = true;
      setStatus(AppStatus::preparingEnvironment);
      auto installing = installUnattended(r);
      r = co_await guard(std::move(installing));
    }
    if (firstRun) {
      firstArrival_->begin(false).ignore();
      if (runtimeHealth_) runtimeHealth_->markFreshInstall();
    }
    if (r.isReady()) {
      cancelEnvironmentRecheckTimer();
      environmentBusy_ = false;
      co_return true;
    }
    setStatus(AppStatus::preparingEnvironment);
    notify();
    environmentBusy_ = false;
    co_return false;
  } catch (...) {
    environmentBusy_ = false;
    throw;
  }
}

bool AppNotifier::canInstallUnattended(const EnvironmentReadiness& r, std::optional<EnvironmentSetupMode> mode) const {
  const auto chosen = mode ? mode : r.mode;
  return r.phase == EnvironmentSetupPhase::review && chosen != EnvironmentSetupMode::manual;
}

Future<EnvironmentReadiness> AppNotifier::installUnattended(EnvironmentReadiness r) {
  environmentInstallStarted_ = true;
  for (EnvironmentStep step : r.plan) r.steps[step] = EnvironmentStepStatus::running;
  r.phase = EnvironmentSetupPhase::installing;
  r.mode = EnvironmentSetupMode::automatic;
  r.message = "Installing only the missing required tools.";
  readiness_ = r;
  notify();
  auto installing = runProvisioner(true, EnvironmentSetupMode::automatic, false, readiness_);
  EnvironmentReadiness after = co_await guard(std::move(installing));
  if (!after.isReady()) scheduleEnvironmentRecheck();
  co_return after;
}

Future<EnvironmentReadiness> AppNotifier::runProvisioner(bool install, std::optional<EnvironmentSetupMode> mode,
                                                         bool quiet, std::optional<EnvironmentReadiness> resumeFrom) {
  std::unique_ptr<EnvironmentProvisioner> provisioner =
      deps_.makeProvisioner ? deps_.makeProvisioner() : std::make_unique<PresentToolsProvisioner>();
  if (install) installedDuringBootstrap_ = true;
  ProvisionRequest request{.install = install, .mode = mode, .resumeFrom = std::move(resumeFrom), .onProgress = {}};
  request.onProgress = guard([this, quiet](const EnvironmentReadiness& p) {
    measureSetup(p);
    if (!quiet || p.phase == EnvironmentSetupPhase::ready || p.phase == EnvironmentSetupPhase::failed) {
      readiness_ = p;
    } else {
      takeDetails(readiness_, p);
    }
    if (p.isReady()) setStatus(AppStatus::checkingEnvironment);
    notify();
  });
  auto running = provisioner->ensureReady(std::move(request));
  EnvironmentReadiness r = co_await guard(std::move(running));
  measureSetup(r);
  readiness_ = r;
  co_return r;
}

void AppNotifier::scheduleEnvironmentRecheck() {
  cancelEnvironmentRecheckTimer();
  const EnvironmentReadiness& r = readiness_;
  if (r.phase != EnvironmentSetupPhase::waitingForTerminal || r.mode != EnvironmentSetupMode::automatic) return;
  if (!anyStep(r, EnvironmentStepStatus::needsTerminal) && !anyStep(r, EnvironmentStepStatus::failed) &&
      !r.terminalSetup) {
    return;
  }
  environmentRecheckTimer_ = startTimer(5s, [this] { recheckEnvironmentStep().ignore(); });
}

void AppNotifier::cancelEnvironmentRecheckTimer() { environmentRecheckTimer_.cancel(); }

Future<void> AppNotifier::recheckEnvironmentStep() {
  if (environmentBusy_) co_return;
  cancelEnvironmentRecheckTimer();
  environmentBusy_ = true;
  notify();
  try {
    const EnvironmentReadiness before = readiness_;
    const bool automatic = before.mode == EnvironmentSetupMode::automatic;
    const bool quiet = automatic && before.phase == EnvironmentSetupPhase::waitingForTerminal;
    auto checking = runProvisioner(false, before.mode, quiet, before);
    EnvironmentReadiness r = co_await guard(std::move(checking));
    if (!r.isReady() && environmentInstallStarted_ && automatic && r.phase != EnvironmentSetupPhase::failed &&
        r.phase != EnvironmentSetupPhase::waitingForTerminal && r.hostReady()) {
      auto installing = runProvisioner(true, before.mode, false, r);
      r = co_await guard(std::move(installing));
    }
    if (!r.isReady()) {
      if (automatic && r.phase != EnvironmentSetupPhase::failed) {
        EnvironmentReadiness shown = before;
        shown.phase = EnvironmentSetupPhase::waitingForTerminal;
        takeDetails(shown, r);
        readiness_ = shown;
        scheduleEnvironmentRecheck();
      }
    } else {
      continueAfterEnvironmentReady().ignore();
    }
  } catch (...) {
    appLog().debug("state",
                   "recheckEnvironmentStep: fallback to login after error: " + describeException(std::current_exception()));
    setCurrentUser(std::nullopt);
    setStatus(AppStatus::unauthenticated);
  }
  environmentBusy_ = false;
  notify();
}

Future<void> AppNotifier::startEnvironmentSetup() {
  if (environmentBusy_) co_return;
  cancelEnvironmentRecheckTimer();
  const EnvironmentSetupMode mode = readiness_.mode.value_or(EnvironmentSetupMode::automatic);
  if (mode != EnvironmentSetupMode::manual) {
    environmentInstallStarted_ = true;
    environmentBusy_ = true;
    notify();
    std::exception_ptr failure;
    try {
      auto installing = runProvisioner(true, mode, false, readiness_);
      EnvironmentReadiness r = co_await guard(std::move(installing));
      if (r.isReady()) {
        continueAfterEnvironmentReady().ignore();
      } else {
        scheduleEnvironmentRecheck();
      }
    } catch (...) {
      failure = std::current_exception();
    }
    environmentBusy_ = false;
    if (failure) {
      notify();
      std::rethrow_exception(failure);
    }
  }
  notify();
}

Future<void> AppNotifier::retryEnvironmentSetup() {
  if (environmentBusy_) co_return;
  environmentBusy_ = true;
  notify();
  std::exception_ptr failure;
  try {
    const auto mode = readiness_.mode;
    auto checking = runProvisioner(false, mode, false, std::nullopt);
    EnvironmentReadiness r = co_await guard(std::move(checking));
    if (!r.isReady() && canInstallUnattended(r, mode)) {
      auto installing = installUnattended(r);
      r = co_await guard(std::move(installing));
    }
    if (r.isReady()) continueAfterEnvironmentReady().ignore();
  } catch (...) {
    failure = std::current_exception();
  }
  environmentBusy_ = false;
  notify();
  if (failure) std::rethrow_exception(failure);
}

void AppNotifier::continueAfterEnvironmentSetup() {
  if (readiness_.isReady()) continueAfterEnvironmentReady().ignore();
}

void AppNotifier::showEnvironmentMethodChoice() {
  readiness_.phase = EnvironmentSetupPhase::chooseMethod;
  notify();
}

void AppNotifier::selectEnvironmentSetupMode(EnvironmentSetupMode mode) {
  if (mode == EnvironmentSetupMode::manual) environmentInstallStarted_ = false;
  readiness_.mode = mode;
  notify();
}

bool AppNotifier::setupNeedsPerson(const EnvironmentReadiness& r) {
  return r.mode == EnvironmentSetupMode::manual || r.phase == EnvironmentSetupPhase::chooseMethod || r.needsTerminal();
}

bool AppNotifier::setupTourShowing() {
  if (setupTourOn_ && setupNeedsPerson(readiness_)) setupTourOn_ = false;
  return setupTourOn_;
}

void AppNotifier::finishSetupTour() {
  if (!setupTourOn_) return;
  setupTourOn_ = false;
  notify();
}

bool AppNotifier::signInStepShowing() {
  if (!signInStepWanted_ || setupTourShowing()) return false;
  const bool signInDuringBootstrap = status_ == AppStatus::bootstrapping && signingIn_;
  if (status_ != AppStatus::authenticated && !signInDuringBootstrap) return false;
  if (!signedIn_ || signingIn_) return true;
  signInStepWanted_ = false;
  return false;
}

}  // namespace corvane
