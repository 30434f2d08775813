// Sign-out and the sign-in epoch: the epoch bump with its clean-up steps,
// logout into a guest workspace, a sign-out noticed while running,
// following another program on this computer, the account workspace clear
// and the currentUser setter.
#include "app/logging/app_log.h"
#include "app/platform/failure.h"
#include "app/state/app_notifier.h"
#include "app/super_tabs/super_tab_client.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace {

void noteCleanupFailure() {
  appLog().debug("state", "account connection cleanup failed: " + describeException(std::current_exception()));
}

Future<void> bothSwallowed(std::optional<Future<void>> earlier, Future<void> work) {
  try {
    if (earlier) co_await *earlier;
  } catch (...) {
    noteCleanupFailure();
  }
  try {
    co_await work;
  } catch (...) {
    noteCleanupFailure();
  }
}

}  // namespace

int64_t AppNotifier::invalidateAuthWork() {
  agents_->closeAttachmentSessions();
  forgetPhoneOffers();
  agents_->closeOwnerMemories();
  machines_->stopRecovery();
  apiMachines_->resetAccountCache();
  sessionEnded_ = false;
  machines_->resetForNewEpoch();
  resetLoginBrowser();
  finishingSignIn_ = false;
  profileLoad_.reset();
  agents_->clearPendingOperations();
  return ++authWork_;
}

void AppNotifier::forgetProfile() {
  setCurrentUser(std::nullopt);
  signedInMachineId_.reset();
  keptProfileId_.reset();
  profileRead_ = false;
  profileCache().clear().ignore();
}

Future<void> AppNotifier::logout() {
  if (signOutRun_) return *signOutRun_;
  Completer<void> done;
  signOutRun_ = done.future();
  Future<void> answer = *signOutRun_;
  runSignOut(std::move(done)).ignore();
  return answer;
}

Future<void> AppNotifier::runSignOut(Completer<void> done) {
  std::exception_ptr failure;
  try {
    const int64_t epoch = invalidateAuthWork();
    const std::optional<std::string> previousMachineId = machines_->localMachineId();
    signIn_->cancel();
    signingIn_ = false;
    clearPhoneSignIn();
    signingOut_ = true;
    signOutError_.clear();
    banner_.clear();
    loginUrl_.clear();
    workspace_->clearClosedWork();
    forgetOpenedCorvanes();
    machines_->clearDeviceNotices();
    forgetProfile();
    notify();
    Future<void> clearing;
    try {
      clearing = signIn_->logout();
    } catch (...) {
      clearing = Future<void>::failedWith(std::current_exception());
    }
    clearAccountWorkspace(false);
    notify();
    if (workspaceCleanup_) {
      auto cleanup = *workspaceCleanup_;
      co_await guard(std::move(cleanup));
    }
    bool cleared = true;
    try {
      co_await guard(std::move(clearing));
    } catch (const std::exception& e) {
      appLog().warn("auth", "sign-out could not clear the saved sign-in", std::string(e.what()));
      cleared = false;
    }
    if (current(epoch)) {
      signingOut_ = false;
      signOutError_ = cleared ? "" : kSignOutNotCleared;
      if (cleared) {
        signedIn_ = false;
        signInStepWanted_ = true;
      }
      notify();
      if (cleared) becomeGuest(epoch, std::nullopt, previousMachineId).ignore();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  signOutRun_.reset();
  if (failure) {
    done.completeError(failure);
  } else {
    done.complete();
  }
}

Future<void> AppNotifier::becomeGuest(int64_t epoch, std::optional<std::string> banner,
                                      std::optional<std::string> previousMachineId) {
  guest_ = true;
  signedIn_ = false;
  signInStepWanted_ = true;
  forgetProfile();
  if (banner) {
    banner_ = *banner;
    bannerIsError_ = true;
  }
  notify();
  if (workspaceCleanup_) {
    auto cleanup = *workspaceCleanup_;
    co_await guard(std::move(cleanup));
  }
  if (!current(epoch)) co_return;
  if (!previousMachineId) {
    auto loading = paneLayout_.loadLocalMachineId();
    previousMachineId = co_await guard(std::move(loading));
    if (!current(epoch)) co_return;
  }
  machines_->ensurePool();
  notify();
  try {
    auto ensuring = machines_->ensureDaemonReady();
    co_await guard(std::move(ensuring));
  } catch (...) {
    if (!current(epoch)) co_return;
    banner_ = userTextOf(std::current_exception());
    bannerIsError_ = true;
    notify();
    co_return;
  }
  if (!current(epoch)) co_return;
  try {
    auto refreshing = machines_->refreshMachines();
    co_await guard(std::move(refreshing));
  } catch (...) {
    if (!current(epoch)) co_return;
    reportMachineLoadError(std::current_exception());
  }
  if (!current(epoch)) co_return;
  if (std::optional<std::string> local = machines_->localMachineId()) {
    auto reseating = workspace_->reseatDesk(previousMachineId.value_or(*local), *local);
    const bool seated = co_await guard(std::move(reseating));
    if (!current(epoch)) co_return;
    if (!seated) {
      setStatus(AppStatus::authenticated);
      notify();
      co_return;
    }
    auto saving = paneLayout_.saveLocalMachineId(*local);
    co_await guard(std::move(saving));
    if (!current(epoch)) co_return;
    guest_ = false;
  }
  setStatus(AppStatus::authenticated);
  if (banner) {
    banner_ = *banner;
    bannerIsError_ = true;
  }
  notify();
}

void AppNotifier::signedOutAtRuntime(const std::string& text) {
  if (status_ == AppStatus::unauthenticated || !signedIn_) return;
  const int64_t epoch = invalidateAuthWork();
  signIn_->cancel();
  sessionEnded_ = true;
  forgetProfile();
  signingIn_ = false;
  loginUrl_.clear();
  const std::optional<std::string> previousMachineId = machines_->localMachineId();
  clearAccountWorkspace();
  workspace_->clearClosedWork();
  becomeGuest(epoch, text, previousMachineId).ignore();
}

void AppNotifier::daemonReportsSignedIn(bool daemonSignedIn) {
  if (signingIn_ || signingOut_ || followingElsewhere_ || status_ != AppStatus::authenticated) return;
  if (daemonSignedIn == signedIn_) return;
  const MonoTime n = clock().now();
  if (lastFollowAt_ && n - *lastFollowAt_ < 30s) return;
  lastFollowAt_ = n;
  if (daemonSignedIn) {
    adoptSignInFromElsewhere().ignore();
  } else {
    followSignOutFromElsewhere().ignore();
  }
}

Future<void> AppNotifier::followSignOutFromElsewhere() {
  followingElsewhere_ = true;
  try {
    auto checking = signIn_->checkStatus();
    CliAuthStatus status = co_await guard(std::move(checking));
    if (!status.loggedIn && signedIn_ && !signingIn_ && !signingOut_) signedOutAtRuntime(kSignedOutHere);
  } catch (const std::exception& e) {
    appLog().debug("state", std::string("AppNotifier: following a sign-out made elsewhere: ") + e.what());
  }
  followingElsewhere_ = false;
}

Future<void> AppNotifier::adoptSignInFromElsewhere() {
  followingElsewhere_ = true;
  bool begun = false;
  int64_t epoch = -1;
  try {
    auto checking = signIn_->checkStatus();
    CliAuthStatus status = co_await guard(std::move(checking));
    if (status.loggedIn && !signedIn_ && !signingIn_ && !signingOut_) {
      epoch = invalidateAuthWork();
      workspace_->clearClosedWork();
      forgetOpenedCorvanes();
      banner_.clear();
      setStatus(AppStatus::bootstrapping);
      notify();
      begun = true;
      if (workspaceCleanup_) {
        auto cleanup = *workspaceCleanup_;
        co_await guard(std::move(cleanup));
      }
      if (current(epoch)) {
        auto opening = openSignedInWorkspace(epoch);
        co_await guard(std::move(opening));
      }
    }
  } catch (const std::exception& e) {
    appLog().debug("state", std::string("AppNotifier: following a sign-in made elsewhere: ") + e.what());
    if (begun && current(epoch)) setStatus(AppStatus::authenticated);
  }
  followingElsewhere_ = false;
  notify();
}

void AppNotifier::clearAccountWorkspace(bool notices) {
  if (notices) machines_->clearDeviceNotices();
  workspace_->unbindFeatureSwitches();
  workspace_->forgetSwarmPictures();
  workspace_->resetSharedTabControllers();
  workspace_->dropSharedWork();
  machines_->stopRetries();
  agents_->stopSyncTimers();
  machines_->stopTimersAndWatches();
  bootstrapProgress_.clear();
  agents_->clearTurnActivity();
  Future<void> panes = workspace_->closeAllPanes();
  std::optional<Future<void>> pool = machines_->takePoolAndForgetMachines();
  agents_->clearSessionStores();
  machines_->stopWakeFollowers();
  machines_->forgetSelections();
  workspace_->clearClosedWork();
  forgetOpenedCorvanes();
  workspace_->forgetDrafts();
  agents_->disposeOrchestrators();
  workspace_->startNewTab();
  std::vector<Future<void>> waits{panes};
  if (pool) waits.push_back(*pool);
  trackWorkspaceCleanup(whenAll(std::move(waits)));
}

void AppNotifier::trackWorkspaceCleanup(Future<void> work) {
  Future<void> combined = bothSwallowed(workspaceCleanup_, std::move(work));
  workspaceCleanup_ = combined;
  combined.onComplete(guard([this, state = combined.state()] {
    if (workspaceCleanup_ && workspaceCleanup_->state() == state) workspaceCleanup_.reset();
  }));
}

void AppNotifier::setCurrentUser(std::optional<CurrentUserProfile> profile) {
  const auto idOf = [](const std::optional<CurrentUserProfile>& p) { return p ? p->id : std::nullopt; };
  if (idOf(profile) != idOf(currentUser_)) {
    if (idOf(currentUser_)) superTabsEntered_ = false;
    openedInRun_.clear();
    workspace_->forgetAccountNames();
    agents_->closeAttachmentSessions();
    agents_->closeOwnerMemories();
  }
  currentUser_ = std::move(profile);
  if (SuperTabClient* client = swarmClient(); client && client->account() != idOf(currentUser_))
    client->bind(idOf(currentUser_));
}

}  // namespace corvane
