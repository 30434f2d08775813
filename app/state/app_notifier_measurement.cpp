// The state object's product measurement: made with the object (the set-up
// choice store, the measurement, connection measurement, the runtime health
// record and the error hook), and kept in step with the account after every
// change of the state.
#include "app/api/api_documents.h"
#include "app/api/api_product_usage.h"
#include "app/core/home_dir.h"
#include "app/core/process_facts.h"
#include "app/logging/crash_log.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"

namespace corvane {

namespace {

// Counts into the state object's measurement: the sign-in flow, and the
// reason a sign-in ended while only set-up counts are shared.
class MeasurementSignInHooks final : public ProductMeasurementHooks {
 public:
  explicit MeasurementSignInHooks(ProductMeasurement& m) : m_(m) {}
  std::function<void(ProductOutcome)> beginSignIn() override { return m_.begin(ProductFlow::signIn); }
  void signInEnded(SignInEndReason reason) override { m_.signInEnded(keyOf(reason)); }

 private:
  ProductMeasurement& m_;
};

// A report of an API client that has been replaced is not sent.
Future<json::object> reportOfReplacedClient() {
  throw ProductReportFailure("report_failure_other", false, false);
  co_return json::object();
}

std::string hostPlatform() { return kHostIsWindows ? "windows" : "linux"; }

}  // namespace

void AppNotifier::makeMeasurement() {
  madeAt_ = clock().now();
  const std::string& folder = deps_.measurementFolder;
  const bool desktopRun = !folder.empty();
  if (desktopRun) setupPreferences_ = std::make_unique<SetupPreferenceStore>(folder + "/setup-sharing.json");
  ProductMeasurement::Params params;
  params.surface = "desktop";
  params.context = ProductUsageContext{"unknown", hostPlatform(), ombrixEnv_ == "prod"};
  params.autoSend = desktopRun;
  // Set-up reports go without an account to the configured API address.
  params.setupSender = [this](json::object report) {
    return sendDesktopSetupMeasurement(config_.apiBaseUrl, std::move(report));
  };
  params.store = setupPreferences_.get();
  if (deps_.clock) params.now = [this] { return now(); };
  productMeasurement_ = std::make_unique<ProductMeasurement>(std::move(params));
  productConnections_ = std::make_unique<ProductConnections>(*productMeasurement_);
  measurementChoiceListener_ = ListenerSubscription(*productMeasurement_, [this] { measurementChoiceChanged(); });
  if (desktopRun && productMeasurement_->healthEnabled()) {
    ProductRuntimeHealth::Params health;
    health.recordPath = folder + "/product-health-state.json";
    health.appVersion = [] { return runningAppVersion(); };
    health.residentSetSize = [] { return processResidentSetSize(); };
    health.visibility = [this] {
      if (foreground_.value()) return AppVisibility::resumed;
      return visible_.value() ? AppVisibility::inactive : AppVisibility::hidden;
    };
    runtimeHealth_ = std::make_unique<ProductRuntimeHealth>(*productMeasurement_, std::move(health));
    CrashLog::setHealthHook([this](bool frameworkError) { healthHook(frameworkError); });
  }
  measurement_ = deps_.measurement ? deps_.measurement : std::make_shared<MeasurementSignInHooks>(*productMeasurement_);
  // The first listener of the state object.
  measurementSyncListener_ = ListenerSubscription(*this, [this] { syncProductMeasurement(); });
}

Duration AppNotifier::sinceMade() const { return clock().now() - madeAt_; }

void AppNotifier::healthHook(bool frameworkError) {
  productMeasurement_->health(frameworkError ? "framework_error" : "async_error");
}

void AppNotifier::measurementChoiceChanged() {
  ProductMeasurement& m = *productMeasurement_;
  if (!m.sharing() || m.sharingGeneration() != measurementGeneration_) {
    connectionFlows_.clear();
    agentFlows_.clear();
  }
  measurementGeneration_ = m.sharingGeneration();
}

bool AppNotifier::anyMachineConnected() {
  auto* machines = dynamic_cast<MachinesState*>(machines_.get());
  if (!machines) return false;
  for (const auto& state : machines->table()) {
    if (state && state->status == ConnectionStatus::connected) return true;
  }
  return false;
}

void AppNotifier::syncProductMeasurement() {
  ProductMeasurement& m = *productMeasurement_;
  const bool production = ombrixEnv_ == "prod";
  if (m.context() && m.context()->production != production) {
    ProductUsageContext context = *m.context();
    context.production = production;
    m.setContext(context);
  }
  std::optional<ProductAccount> account;
  if (signedIn_ && !signingIn_ && !signingOut_ && status_ == AppStatus::authenticated && currentUser_ &&
      currentUser_->id && !currentUser_->id->empty()) {
    account = ProductAccount{api_.get(), *currentUser_->id};
  }
  const void* client = api_.get();
  m.account(
      account, [this] { return productUsageSettings(); },
      [this, client](json::object report) -> Future<json::object> {
        if (api_.get() != client) return reportOfReplacedClient();
        return ApiProductUsage(*api_).productUsageReport(
            std::move(report), [this](int level) { productMeasurement_->setVocabularyLevel(level); });
      });
  if (runtimeHealth_) {
    runtimeHealth_->account(account ? std::optional<std::string>(ombrixEnv_ + ":" + account->userId) : std::nullopt);
  }
  if (!account) {
    connectionFlows_.clear();
    productConnections_->clear();
    agentFlows_.clear();
  } else if (anyMachineConnected()) {
    if (runtimeHealth_) runtimeHealth_->ready();
    m.milestone("funnel_workspace_ready");
  }
  if (status_ == AppStatus::unauthenticated) m.milestone("funnel_sign_in_seen");
}

void AppNotifier::measureSetup(const EnvironmentReadiness& r) {
  static constexpr const char* kStatusNames[] = {"pending", "running", "ready", "failed", "needsTerminal", "unavailable",
                                                 "notApplicable"};
  ProductMeasurement::SetupFacts facts;
  facts.emplace_back(ProductFlow::setup, r.phase == EnvironmentSetupPhase::ready    ? "ready"
                                         : r.phase == EnvironmentSetupPhase::failed ? "failed"
                                                                                    : "running");
  for (const auto& [step, status] : r.steps) {
    const ProductFlow flow = step == EnvironmentStep::clipboard ? ProductFlow::setupClipboard
                             : step == EnvironmentStep::corvane ? ProductFlow::setupCorvane
                                                                : ProductFlow::setupTmux;
    const bool missing = status == EnvironmentStepStatus::failed && r.phase != EnvironmentSetupPhase::failed;
    facts.emplace_back(flow, missing ? "missing" : kStatusNames[static_cast<int>(status)]);
  }
  productMeasurement_->setupFacts(std::move(facts));
}

Future<json::object> AppNotifier::productUsageSettings(std::optional<bool> enabled) {
  auto choiceKnown = productMeasurement_->setupChoiceReady();
  co_await lifetime().guard(std::move(choiceKnown));
  const ProductMeasurement& m = *productMeasurement_;
  if (!enabled && m.setupChoiceSaved() && !m.signedOutSharing()) enabled = false;
  ApiDocuments documents(*api_);
  auto asking = documents.productUsageSettings(enabled);
  co_return co_await lifetime().guard(std::move(asking));
}

}  // namespace corvane
