// The state object's construction and its core: status, banner, the
// signed-in queue and the layout save rule.
#include "app/state/app_notifier.h"

#include <stdexcept>

#include "app/logging/app_log.h"
#include "app/core/state_error.h"
#include "app/platform/failure.h"
#include "app/state/workspace_state.h"

namespace corvane {

AppNotifier::AppNotifier(AuthSession& authSession, ConfigStore& configStore, PaneLayoutStore& paneLayout,
                         std::function<bool()> layoutHook, AppNotifierDeps deps)
    : authSession_(authSession),
      configStore_(configStore),
      paneLayout_(paneLayout),
      layoutHook_(std::move(layoutHook)),
      deps_(std::move(deps)) {
  if (!deps_.signIn) throw std::invalid_argument("AppNotifier needs a sign-in client");
  if (!deps_.machines) throw std::invalid_argument("AppNotifier needs a machines family");
  machines_ = std::move(deps_.machines);
  agents_ = deps_.agents ? std::move(deps_.agents) : std::make_unique<AgentsFamily>();
  workspace_ = deps_.workspace ? std::move(deps_.workspace) : std::make_unique<WorkspaceState>();
  if (!deps_.makeApi) {
    deps_.makeApi = [](const AppConfig& c) { return std::make_unique<ApiClient>(nullptr, c, nullptr); };
  }
  // The configuration before bootstrap loads it: the store's defaults.
  config_ = configStore_.config();
  signIn_ = deps_.signIn;
  if (deps_.signInWaiting) waitingListener_ = ListenerSubscription(*deps_.signInWaiting, [this] { notify(); });
  // The bootstrap sets the service environment to "prod" whatever the
  // configuration says; it is that value from the start, so every request
  // of a run (API client, connections, measurement) carries the same one.
  ombrixEnv_ = kRunOmbrixEnv;
  AppConfig apiConfig = config_;
  apiConfig.ombrixEnv = ombrixEnv_;
  api_ = deps_.makeApi(apiConfig);
  apiMachines_ = std::make_unique<ApiMachines>(*api_);
  makeMeasurement();
  makeFirstArrival();
  machines_->attach(*this);
  agents_->attach(*this);
  workspace_->attach(*this);
  announceFocusOnConnect();
  followDeviceJoins();
}

AppNotifier::~AppNotifier() {
  // The guarded coroutines end before the members they use go.
  dispose();
}

const Clock& AppNotifier::clock() const { return deps_.clock ? *deps_.clock : Loop::current().clock(); }

void AppNotifier::setStatus(AppStatus s) {
  status_ = s;
  if (s == AppStatus::authenticated) {
    std::vector<std::function<void()>> queued = std::move(signedInCallbacks_);
    signedInCallbacks_.clear();
    for (auto& fn : queued) fn();
  } else if (s == AppStatus::unauthenticated) {
    signedInCallbacks_.clear();
  }
}

void AppNotifier::whenSignedIn(std::function<void()> fn) {
  switch (status_) {
    case AppStatus::bootstrapping:
    case AppStatus::checkingEnvironment:
    case AppStatus::preparingEnvironment:
      signedInCallbacks_.push_back(std::move(fn));
      break;
    case AppStatus::authenticated:
      fn();
      break;
    case AppStatus::unauthenticated:
      break;
  }
}

void AppNotifier::dismissError() {
  banner_.clear();
  notify();
}

void AppNotifier::persistLayout() {
  if (keptSignInCheck_) {
    layoutSaveDeferred_ = true;
    return;
  }
  workspace_->saveLayout();
  layoutHook_();
}

void AppNotifier::reportMachineLoadError(std::exception_ptr error) {
  banner_ = "Could not load machines: " + userTextOf(error);
  bannerIsError_ = true;
  notify();
}

void AppNotifier::showBanner(std::string text, bool isError) {
  banner_ = std::move(text);
  bannerIsError_ = isError;
}

// ---- the daemon's sentence and the least workspace family ----

std::string daemonNotReadyText(const LocalCliProbe& probe) {
  std::string text = "Corvane is running";
  if (probe.version) text += " (v" + *probe.version + ")";
  text += " but is not ready yet — " + probe.detail.value_or("") + ". It usually finishes on its own; retry in a moment.";
  return text;
}

void SingleTabWorkspace::startNewTab() {
  active_ = "swarm-" + std::to_string(nextTabNumber_++);
  tabs_ = {SwarmTab{active_}};
}

}  // namespace corvane
