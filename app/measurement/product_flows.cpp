// ProductMeasurement's flows, milestones and start-up measures.
#include "app/measurement/product_measurement.h"

namespace corvane {

namespace {

constexpr size_t kOpenFlowLimit = 64;
constexpr Duration kFlowDeadline = 900s;

}  // namespace

ProductMeasurement::Finisher ProductMeasurement::begin(ProductFlow flow) {
  Finisher idle = [](ProductOutcome) {};
  if (flow == ProductFlow::signIn) milestone("funnel_sign_in_seen");
  int position = productFlowPosition(flow);
  if (position >= 11 && !healthEnabled()) return idle;
  coverage();
  std::string scope;
  if (sharing()) {
    scope = "ui";
  } else if (position <= 4 && setupAllowed()) {
    scope = "setup";
  } else {
    return idle;
  }
  if (openFlows_.size() >= kOpenFlowLimit) {
    health("observation_overflow");
    return idle;
  }
  int64_t generation = generationOf(scope);
  WallTime start = now();
  MonoTime watch = Loop::current().now();
  std::string day = utcDay(start);
  std::string prefix = scope + "_" + p_.surface + "_" + std::string(productFlowInfo(flow).key) + "_";
  uint64_t token = nextFlowToken_++;
  OpenFlow open;
  open.scope = scope;
  openFlows_.emplace(token, std::move(open));
  countIn(scope, day, prefix + "started");
  Finisher finish = lifetime_.guard([this, token, scope, generation, day, prefix, watch](ProductOutcome outcome) {
    auto it = openFlows_.find(token);
    if (it == openFlows_.end()) return;
    openFlows_.erase(it);
    if (scope == "setup") {
      if (setupGeneration_ != generation || !signedOutSharing_ || consent_ == false) return;
    } else if (sharingGeneration_ != generation || !sharing()) {
      return;
    }
    auto ms = std::chrono::duration_cast<milliseconds>(Loop::current().now() - watch).count();
    countIn(scope, day, prefix + std::string(productOutcomeName(outcome)));
    countIn(scope, day, prefix + std::string(shortDurationBucket(ms)));
  });
  if (healthEnabled() && !productFlowInfo(flow).unbounded) {
    auto& entry = openFlows_.at(token);
    entry.deadline = start + kFlowDeadline;
    entry.finisher = finish;
  }
  return finish;
}

void ProductMeasurement::finishExpiredFlows() {
  WallTime t = now();
  std::vector<Finisher> expired;
  for (const auto& [token, flow] : openFlows_) {
    if (flow.deadline && *flow.deadline <= t && flow.finisher) expired.push_back(flow.finisher);
  }
  for (auto& finish : expired) finish(ProductOutcome::unknown);
}

void ProductMeasurement::milestone(const std::string& funnelKey) {
  if (!healthEnabled() || funnelKey.rfind("funnel_", 0) != 0) return;
  std::string scope;
  if (sharing()) {
    scope = "ui";
  } else if (setupAllowed()) {
    scope = "setup";
  } else {
    return;
  }
  if (!milestones_[scope].insert(funnelKey).second) return;
  WallTime t = now();
  auto first = firstMilestoneAt_.emplace(scope, t).first->second;
  if (scope == "ui") coverage();
  std::string prefix = scope == "ui" ? "health_desktop_" : "setup_desktop_";
  std::string today = utcDay(t);
  countIn(scope, today, prefix + funnelKey);
  if (funnelKey == "funnel_first_work" || funnelKey == "funnel_first_response") {
    auto secs = std::chrono::duration_cast<seconds>(t - first).count();
    std::string what = funnelKey == "funnel_first_work" ? "first_work" : "first_response";
    countIn(scope, today, prefix + what + "_" + std::string(longDurationBucket(secs)));
  }
}

void ProductMeasurement::observedStartup(Duration sinceLaunch) {
  if (!healthEnabled() || !sharing()) return;
  coverage();
  std::string today = utcDay(now());
  countIn("ui", today, "ui_desktop_app_start_started");
  countIn("ui", today, "ui_desktop_app_start_ok");
  auto ms = std::chrono::duration_cast<milliseconds>(sinceLaunch).count();
  countIn("ui", today, "ui_desktop_app_start_" + std::string(shortDurationBucket(ms)));
}

void ProductMeasurement::sharedInvites(int64_t sent, int64_t refused) {
  if (!healthEnabled() || !sharing()) return;
  coverage();
  std::string today = utcDay(now());
  for (int64_t i = 0; i < std::clamp<int64_t>(sent, 0, 1000); ++i) countIn("ui", today, "health_desktop_shared_invites_sent");
  for (int64_t i = 0; i < std::clamp<int64_t>(refused, 0, 1000); ++i) {
    countIn("ui", today, "health_desktop_shared_invites_refused");
  }
}

}  // namespace corvane
