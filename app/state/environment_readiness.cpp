#include "app/state/environment_readiness.h"

#include <algorithm>

namespace corvane {

std::string toString(EnvironmentStep s) {
  static const char* const names[] = {"clipboard", "corvane", "tmux"};
  return std::string("EnvironmentStep.") + names[static_cast<int>(s)];
}

std::string toString(EnvironmentStepStatus s) {
  static const char* const names[] = {"pending", "running", "ready", "failed", "needsTerminal", "unavailable",
                                      "notApplicable"};
  return std::string("EnvironmentStepStatus.") + names[static_cast<int>(s)];
}

std::string toString(EnvironmentSetupPhase p) {
  static const char* const names[] = {"preflight", "review", "chooseMethod", "installing", "verifying",
                                      "waitingForTerminal", "ready", "failed"};
  return std::string("EnvironmentSetupPhase.") + names[static_cast<int>(p)];
}

namespace {

bool done(EnvironmentStepStatus s) {
  return s == EnvironmentStepStatus::ready || s == EnvironmentStepStatus::notApplicable;
}

}  // namespace

bool EnvironmentReadiness::isReady() const {
  if (phase != EnvironmentSetupPhase::ready || failure) return false;
  return std::all_of(steps.begin(), steps.end(), [](const auto& kv) { return done(kv.second); });
}

bool EnvironmentReadiness::hostReady() const {
  return std::all_of(steps.begin(), steps.end(),
                     [](const auto& kv) { return kv.first == EnvironmentStep::corvane || done(kv.second); });
}

bool EnvironmentReadiness::needsTerminal() const {
  if (phase == EnvironmentSetupPhase::waitingForTerminal) return true;
  return std::any_of(steps.begin(), steps.end(),
                     [](const auto& kv) { return kv.second == EnvironmentStepStatus::needsTerminal; });
}

Future<EnvironmentReadiness> PresentToolsProvisioner::ensureReady(ProvisionRequest request) {
  EnvironmentReadiness r = request.resumeFrom.value_or(EnvironmentReadiness::initial());
  for (auto& kv : r.steps) kv.second = EnvironmentStepStatus::ready;
  r.phase = EnvironmentSetupPhase::ready;
  r.failure.reset();
  r.plan.clear();
  return Future<EnvironmentReadiness>::ready(std::move(r));
}

}  // namespace corvane
