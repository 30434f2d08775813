#include "app/bootstrap/setup_progress_tracker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace corvane {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr Duration kHandOver = seconds(6);

Duration expected(EnvironmentStep s) {
  switch (s) {
    case EnvironmentStep::tmux:
      return seconds(12);
    case EnvironmentStep::clipboard:
      return seconds(6);
    case EnvironmentStep::corvane:
      return seconds(35);
  }
  return seconds(10);
}

int64_t wholeMs(Duration d) { return std::chrono::duration_cast<milliseconds>(d).count(); }

}  // namespace

std::string toString(const SetupProgress& p) {
  char percent[32];
  std::snprintf(percent, sizeof percent, "%.1f", p.fraction * 100);
  std::string left = p.left ? std::to_string(wholeMs(*p.left)) + " ms" : "null";
  return std::string("SetupProgress(") + percent + "%, left: " + left + ", done: " + (p.done ? "true" : "false") +
         ", failed: " + (p.failed ? "true" : "false") + (p.message ? ", " + *p.message : "") + ")";
}

SetupProgressTracker::SetupProgressTracker(SetupProgressInputs inputs)
    : inputs_(std::move(inputs)), start_(Loop::current().now()), segmentStart_(start_) {
  if (inputs_.observed) observedId_ = inputs_.observed->addListener([this] { update(); });
  if (inputs_.downloadsObserved) downloadsId_ = inputs_.downloadsObserved->addListener([this] { update(); });
  ticker_ = Loop::current().startPeriodic(seconds(1), [this](int64_t) { update(); });
  update();
}

SetupProgressTracker::~SetupProgressTracker() { dispose(); }

void SetupProgressTracker::dispose() {
  ticker_.cancel();
  if (observedId_) inputs_.observed->removeListener(*observedId_);
  if (downloadsId_) inputs_.downloadsObserved->removeListener(*downloadsId_);
  observedId_.reset();
  downloadsId_.reset();
  ChangeNotifier::dispose();
}

void SetupProgressTracker::update() {
  SetupProgress next = compute();
  if (next == value_) return;
  value_ = std::move(next);
  notifyListeners();
}

SetupProgress SetupProgressTracker::compute() {
  const MonoTime now = Loop::current().now();
  const EnvironmentReadiness r = inputs_.readiness();
  if (r.phase == EnvironmentSetupPhase::failed) {
    sawFailure_ = true;
    std::string message = r.failure ? *r.failure : (!r.message.empty() ? r.message : "Setup could not finish");
    return {lastFraction_, std::nullopt, false, true, message};
  }
  if (sawFailure_) {
    sawFailure_ = false;
    start_ = segmentStart_ = now;
  }
  for (const auto& [step, status] : r.steps) {
    const bool finished = status == EnvironmentStepStatus::ready || status == EnvironmentStepStatus::notApplicable;
    auto it = finished_.find(step);
    if (!finished) {
      finished_[step] = std::nullopt;
    } else if (it != finished_.end() && !it->second) {
      it->second = now;
      segmentStart_ = now;
    }
  }
  const bool past = r.isReady() && inputs_.pastSetup && inputs_.pastSetup();
  if (past && !pastAt_) {
    pastAt_ = now;
    segmentStart_ = now;
  }
  const SetupDownloadState downloads = inputs_.downloads();
  if (past && downloads.done) {
    lastFraction_ = 1;
    return {1, Duration::zero(), true, false, std::nullopt};
  }
  Duration total = kHandOver, remaining = past ? Duration::zero() : kHandOver;
  for (const auto& [step, at] : finished_) {
    total += expected(step);
    if (!at) remaining += expected(step);
  }
  std::optional<Duration> left;
  if (!past) {
    Duration l = remaining - (now - segmentStart_);
    if (l > Duration::zero()) left = l;
  }
  if (!downloads.done && downloads.left) left = left ? std::max(*left, *downloads.left) : *downloads.left;
  const int64_t elapsed = wholeMs(now - start_);
  double raw;
  if (left) {
    raw = static_cast<double>(elapsed) * 0.9 / static_cast<double>(elapsed + wholeMs(*left));
  } else {
    const int64_t over = std::max<int64_t>(0, elapsed - wholeMs(total));
    raw = 0.9 + 0.09 * (1 - std::exp(-static_cast<double>(over) / static_cast<double>(std::max<int64_t>(1, wholeMs(total)))));
  }
  lastFraction_ = std::max(std::clamp(raw, 0.0, 0.99), lastFraction_);
  return {lastFraction_, left, false, false, std::nullopt};
}

}  // namespace corvane
