// ProductMeasurement's first-run stages, set-up facts and one-off counters
// (downloads, sign-in ends, phone offers, observers).

#include "app/measurement/product_measurement.h"

namespace corvane {

namespace {

constexpr auto kFirstRunWindow = std::chrono::hours(24);

bool openSetupState(const std::string& s) {
  return s == "pending" || s == "running" || s == "needsTerminal" || s == "missing";
}

std::optional<ProductOutcome> endingSetupState(const std::string& s) {
  if (s == "ready" || s == "notApplicable") return ProductOutcome::ok;
  if (s == "failed" || s == "unavailable") return ProductOutcome::failed;
  return std::nullopt;
}

bool oneOf(const std::string& s, std::initializer_list<const char*> set) {
  for (const char* x : set) {
    if (s == x) return true;
  }
  return false;
}

}  // namespace

// ---- first run --------------------------------------------------------------

void ProductMeasurement::forgetFirstRun() {
  firstRunStart_.reset();
  firstRunDeferred_ = false;
  firstRunAgent_.reset();
  firstRunStages_.clear();
}

void ProductMeasurement::recordFirstRunStage(const std::string& stage) {
  if (!healthEnabled() || !sharing() || !firstRunStart_) return;
  Duration since = now() - *firstRunStart_;
  if (since < Duration::zero() || since > kFirstRunWindow) return;
  if (!firstRunStages_.insert(stage).second) return;
  coverage();
  countIn("ui", utcDay(*firstRunStart_), "health_desktop_first_run_" + stage);
}

void ProductMeasurement::firstRunStarted() {
  if (!healthEnabled() || !account_ || firstRunStart_) return;
  if (p_.surface == "desktop" && accountOptOutPending_) return;
  if (!consent_ && revision_ == -1) {
    firstRunDeferred_ = true;
    return;
  }
  if (!sharing()) return;
  firstRunDeferred_ = false;
  firstRunStart_ = now();
  recordFirstRunStage("started");
}

void ProductMeasurement::firstRunReady(const std::string& machineId, const std::string& agentId) {
  if ((!firstRunStart_ && !firstRunDeferred_) || agentId.empty()) return;
  firstRunAgent_ = std::make_pair(machineId, agentId);
  recordFirstRunStage("ready");
}

void ProductMeasurement::firstRunWork(const std::string& machineId, const std::string& agentId) {
  if (firstRunAgent_ != std::make_pair(machineId, agentId)) return;
  recordFirstRunStage("work");
}

void ProductMeasurement::firstRunResponse(const std::string& machineId, const std::string& agentId) {
  if (firstRunAgent_ != std::make_pair(machineId, agentId)) return;
  if (!firstRunStages_.contains("work") || firstRunStages_.contains("response")) return;
  recordFirstRunStage("response");
  if (firstRunStart_ && firstRunStages_.contains("response")) {
    auto secs = std::chrono::duration_cast<seconds>(now() - *firstRunStart_).count();
    recordFirstRunStage("response_" + std::string(longDurationBucket(secs)));
  }
}

// ---- set-up facts -----------------------------------------------------------

void ProductMeasurement::setupFacts(SetupFacts facts) {
  setupFacts_ = std::move(facts);
  observeSetupFacts();
}

void ProductMeasurement::setupShown() {
  setupShown_ = true;
  milestone("funnel_setup_seen");
}

void ProductMeasurement::setupHidden() { setupShown_ = false; }

void ProductMeasurement::observeSetupFacts() {
  if (setupShown_) milestone("funnel_setup_seen");
  if (!setupAllowed() && !sharing()) return;
  const SetupFacts facts = setupFacts_;
  for (const auto& [flow, state] : facts) {
    if (productFlowPosition(flow) > 3) continue;
    if (openSetupState(state)) {
      if (!openSetupFlows_.contains(flow)) openSetupFlows_.emplace(flow, begin(flow));
      if (state == "missing" && !sharing() && setupAllowed() && p_.surface == "desktop" &&
          missingSetupFlows_.insert(flow).second) {
        countIn("setup", utcDay(now()),
                "setup_" + p_.surface + "_" + std::string(productFlowInfo(flow).key) + "_missing");
      }
    } else if (auto outcome = endingSetupState(state)) {
      missingSetupFlows_.erase(flow);
      auto open = openSetupFlows_.find(flow);
      if (open != openSetupFlows_.end()) {
        Finisher finish = std::move(open->second);
        openSetupFlows_.erase(open);
        finish(*outcome);
      }
    }
  }
}

// ---- one-off counters -------------------------------------------------------

void ProductMeasurement::setupDownload(const std::string& agent, std::optional<bool> ok,
                                       std::optional<Duration> took) {
  if (!setupAllowed() || p_.surface != "desktop" || !oneOf(agent, {"opencode", "codex", "claude"})) return;
  const std::string prefix = "setup_desktop_agent_download_" + agent + "_";
  const std::string today = utcDay(now());
  if (!ok) {
    countIn("setup", today, prefix + "started");
    return;
  }
  countIn("setup", today, prefix + (*ok ? "ok" : "failed"));
  auto secs = std::chrono::duration_cast<seconds>(took.value_or(Duration::zero())).count();
  countIn("setup", today, prefix + std::string(longDurationBucket(secs)));
}

void ProductMeasurement::signInEnded(const std::string& reasonKey) {
  if (sharing() || !setupAllowed() || p_.surface != "desktop") return;
  countIn("setup", utcDay(now()), "setup_" + p_.surface + "_sign_in_reason_" + reasonKey);
}

void ProductMeasurement::phoneOfferSkipped(const std::string& reason) {
  if (!oneOf(reason, {"has_phone", "no_device_list", "already_shown", "stopped", "cap_reached", "not_signed_in",
                      "viewer", "card_showing", "no_storage", "account_changed", "read_limit"}) ||
      !phoneCountsAllowed()) {
    return;
  }
  coverage();
  countIn("ui", utcDay(now()), "ui_desktop_phone_offer_skipped_" + reason);
}

void ProductMeasurement::addPhoneOpened(AddPhoneOpening opening) {
  if (!phoneCountsAllowed()) return;
  coverage();
  countIn("ui", utcDay(now()), "ui_desktop_add_phone_" + std::string(addPhoneOpeningKey(opening)));
}

void ProductMeasurement::addPhonePaired(AddPhoneOpening opening) {
  if (!phoneCountsAllowed()) return;
  coverage();
  countIn("ui", utcDay(now()), "ui_desktop_add_phone_paired_" + std::string(addPhoneOpeningKey(opening)));
}

std::function<void()> ProductMeasurement::observer(std::string measureKey) {
  return lifetime_.guard([this, key = std::move(measureKey), generation = sharingGeneration_] {
    if (sharingGeneration_ == generation) health(key);
  });
}

}  // namespace corvane
